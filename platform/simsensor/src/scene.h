// Scene files: the script the simulated sensor plays back. docs/scenes.md describes the format;
// scene_parse.cpp lists what a new statement touches.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace simsensor {

constexpr int kJointCount = 24;         // joint numbers 1..24, as OpenNI numbers them
constexpr uint32_t kMaxUserId = 65535;  // ids double as depth-map labels, which are 16 bits
constexpr size_t kMaxSceneBytes = 64u << 20;
constexpr size_t kMaxUsersPerFrame = 15;  // what OpenNI's user trackers handle at most

struct Position {
  float x = 0, y = 0, z = 0;  // mm; X right, Y up, Z away from the sensor
};

struct SceneUser {
  uint32_t id = 0;
  std::array<Position, kJointCount> joints{};  // index = joint number - 1
};

// Something that is not a person, drawn into the depth and never labelled as a user. Positions in
// mm in the room's frame (X right, Y up, Z away from the sensor; the same as the sensor's unless the
// scene tilts it).
struct SceneObject {
  enum class Kind { kBox, kCylinder };
  Kind kind = Kind::kBox;
  // Box: two opposite corners, (a) and (b), faces parallel to the room's axes.
  // Cylinder: upright, base centre (a), radius b.x, height b.y (upward).
  Position a, b;

  bool operator==(const SceneObject& o) const;
};

// What a frame may hold besides its users; most frames hold none of it.
struct FrameExtras {
  bool failUpdate = false;
  bool failUsers = false;
  uint32_t stallMs = 0;
  std::vector<SceneObject> objects;   // drawn in this frame only, besides the scene's own
  std::string depthFile;              // raw depth frame to play instead of the drawn room, as written
  size_t depthFileLine = 0;           // where depthFile was named, for errors when it is read
  std::optional<uint16_t> depthFill;  // every pixel this value (mm; 0 = no reading)
};

// One frame. Its extras live apart, made on first change, so that a long scene of plain frames
// takes 32 bytes a frame (a scene near the size limit may hold ten million frames).
struct SceneFrame {
  std::vector<SceneUser> users;  // in the order the file lists them

  SceneFrame() = default;
  SceneFrame(const SceneFrame& other) : users(other.users), extras_(copy(other.extras_)) {}
  SceneFrame(SceneFrame&&) noexcept = default;
  SceneFrame& operator=(const SceneFrame& other) {
    if (this != &other) users = other.users, extras_ = copy(other.extras_);
    return *this;
  }
  SceneFrame& operator=(SceneFrame&&) noexcept = default;

  // The frame's extras, the defaults when it has none.
  const FrameExtras& extras() const { return extras_ ? *extras_ : kNoExtras; }
  // The frame's extras to change.
  FrameExtras& more() {
    if (!extras_) extras_ = std::make_unique<FrameExtras>();
    return *extras_;
  }
  bool hasExtras() const { return extras_ != nullptr; }
  const SceneUser* find(uint32_t id) const;

 private:
  static inline const FrameExtras kNoExtras{};
  static std::unique_ptr<FrameExtras> copy(const std::unique_ptr<FrameExtras>& p) {
    return p ? std::make_unique<FrameExtras>(*p) : nullptr;
  }
  std::unique_ptr<FrameExtras> extras_;
};
static_assert(sizeof(SceneFrame) <= 32, "a frame of a plain scene stays small");

struct Scene {
  bool lockstep = false;
  uint32_t rate = 30;  // frames per second when not in lockstep
  bool loop = false;
  uint32_t jointMask = 0x1FFFFFEu;  // bit n set: joint number n is delivered
  uint32_t calibrationFrames = 1;
  std::map<uint32_t, std::vector<bool>> calibration;  // user -> successive outcomes (true = ok)
  bool poseNeeded = false;

  // What the depth shows besides the people.
  bool depthOnly = false;     // offer no user generator: another module finds the people
  std::optional<bool> noise;  // sensor noise on drawn depth; unset: on in depth-only mode
  uint32_t noiseSeed = 1;
  std::optional<float> floorY = -1000;  // mm, the floor's height (the sensor is at 0); none: no floor
  std::optional<float> wallZ = 4500;    // mm, the back wall's distance; none: no back wall
  std::optional<float> sideWallX;       // mm, side walls at X = -x and +x; none by default
  float tiltDeg = 0;                    // the sensor looks this far down (negative: up), degrees
  std::vector<SceneObject> objects;     // in every frame
  std::string recording;                // .oni file whose depth frames replace the drawn room
  size_t recordingLine = 0;
  std::string baseDir;  // relative file names are taken from here ("" = working folder)

  std::vector<SceneFrame> frames;

  bool noiseOn() const { return noise.value_or(depthOnly); }
  // A file named in the scene, relative to the scene file's folder unless absolute.
  std::string resolvePath(const std::string& name) const;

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
bool parseScene(std::string_view text, const std::string& name, Scene& scene, SceneError& error,
                bool headerOnly = false);

// Reads and parses a scene file (at most kMaxSceneBytes). Its folder becomes scene.baseDir.
// headerOnly stops at the first 'frame' (and does not ask for one): the settings alone, quickly.
bool loadSceneFile(const std::string& path, Scene& scene, SceneError& error, bool headerOnly = false);

// Opens `path` for reading only if it is a regular file, and without waiting: opening a FIFO would
// wait for a writer, and a device may feed data for ever. Returns the descriptor, or -1 with
// `problem` saying why: "cannot open <what>: <reason>" or "not a regular file (a FIFO)".
int openRegularFile(const std::string& path, const std::string& what, std::string& problem);

// Every statement word the reader knows, "scene" first.
std::vector<std::string_view> sceneStatementWords();

// Writes a scene in the file format; parsing the result gives back the same scene, bit for bit.
std::string formatScene(const Scene& scene);

}  // namespace simsensor
