// Depth pictures that come from files instead of being drawn: raw frames (640 x 480 little-endian
// 16-bit mm, plain or gzip-compressed) and the depth frames of OpenNI .oni recordings, and the set a
// scene names, read once when its node is created.
#pragma once

#include "scene.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace simsensor {

constexpr uint32_t kRawDepthWidth = 640, kRawDepthHeight = 480;
constexpr size_t kMaxRecordedBytes = 512u << 20;  // all the depth a scene may hold in memory

struct DepthPicture {
  uint32_t width = 0, height = 0;
  std::vector<uint16_t> depth;  // mm, row by row from the top left, 0 = no reading
};

// A raw frame: exactly 640 * 480 * 2 bytes once decompressed (gzip is recognised by its magic
// bytes). On failure, error says why (without the file name).
bool readRawDepth(const std::string& path, DepthPicture& out, std::string& error);

struct DepthRecording {
  double hfov = 0, vfov = 0;  // rad, as the recording reports them
  std::vector<DepthPicture> frames;
};

// Every depth frame of an .oni file, in order, through OpenNI's own player in a context of its own.
// Playback needs Debian's recorder, codec and mock-node modules in the registry
// ($OPEN_NI_INSTALL_PATH/var/lib/ni/modules.xml).
bool readOniDepth(const std::string& path, DepthRecording& out, std::string& error);

// What a scene plays from files, by frame.
struct SceneRecordings {
  std::shared_ptr<const DepthRecording> recording;              // the scene's 'recording', or null
  std::vector<std::shared_ptr<const DepthPicture>> depthFiles;  // per scene frame, null when drawn

  // The recorded picture behind scene frame `index`, or null when the frame is drawn.
  const DepthPicture* backdrop(size_t index) const;
  // The field of view of what is played (the recording's, else the drawn sensor's), rad.
  double hfov() const;
  double vfov() const;
  // Size of what is played at full resolution.
  uint32_t width() const;
  uint32_t height() const;
};

// Reads every file the scene names. Errors name the scene file, the line and the problem.
bool loadSceneRecordings(const Scene& scene, const std::string& sceneName, SceneRecordings& out,
                         SceneError& error);

}  // namespace simsensor
