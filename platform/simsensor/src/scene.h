// Scene files: the script the simulated sensor plays back. docs/scenes.md describes the format;
// scene_parse.cpp lists what a new statement touches.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace simsensor {

constexpr int kJointCount = 24;      // joint numbers 1..24, as OpenNI numbers them
constexpr uint32_t kMaxUserId = 65535;  // ids double as depth-map labels, which are 16 bits
constexpr size_t kMaxSceneBytes = 64u << 20;

struct Position {
  float x = 0, y = 0, z = 0;  // mm; X right, Y up, Z away from the sensor
};

struct SceneUser {
  uint32_t id = 0;
  std::array<Position, kJointCount> joints{};  // index = joint number - 1
};

struct SceneFrame {
  std::vector<SceneUser> users;  // in the order the file lists them
  bool failUpdate = false;
  bool failUsers = false;
  uint32_t stallMs = 0;

  const SceneUser* find(uint32_t id) const;
};

struct Scene {
  bool lockstep = false;
  uint32_t rate = 30;                // frames per second when not in lockstep
  bool loop = false;
  uint32_t jointMask = 0x1FFFFFEu;   // bit n set: joint number n is delivered
  uint32_t calibrationFrames = 1;
  std::map<uint32_t, std::vector<bool>> calibration;  // user -> successive outcomes (true = ok)
  bool poseNeeded = false;
  std::vector<SceneFrame> frames;

  bool deliversJoint(int joint) const {
    return joint >= 1 && joint <= kJointCount && (jointMask >> joint & 1u);
  }
  // Outcome of user's calibration number `attempt` (from 0): the last listed repeats, default ok.
  bool calibrationSucceeds(uint32_t user, size_t attempt) const;
};

struct SceneError {
  std::string file;
  size_t line = 0;  // 0 when the problem is with the file as a whole
  std::string problem;

  std::string message() const;  // "file:line: problem"
};

// Parses scene text; `name` is used in errors. Returns false and fills `error` on any problem.
bool parseScene(std::string_view text, const std::string& name, Scene& scene, SceneError& error);

// Reads and parses a scene file (at most kMaxSceneBytes).
bool loadSceneFile(const std::string& path, Scene& scene, SceneError& error);

// Every statement word the reader knows, "scene" first.
std::vector<std::string_view> sceneStatementWords();

// Writes a scene in the file format; parsing the result gives back the same scene, bit for bit.
std::string formatScene(const Scene& scene);

}  // namespace simsensor
