// Depth frames from files: raw 16-bit little-endian millimetre frames, optionally gzip-compressed,
// and the depth stream of an OpenNI recording (.oni), played through OpenNI's own player.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tracker {

// Field of view of the PrimeSense-type sensors the real recordings come from.
constexpr double kRecordedHorizontalFov = 1.0144686707507438;  // rad
constexpr double kRecordedVerticalFov = 0.78980943449644714;   // rad

struct DepthFrame {
  int width = 0;
  int height = 0;
  std::vector<uint16_t> mm;
  double horizontalFov = kRecordedHorizontalFov;  // rad
  double verticalFov = kRecordedVerticalFov;      // rad
};

// A raw 640 × 480 frame (gzip or plain, told apart by content). Throws std::runtime_error if the file
// cannot be read or has another size.
DepthFrame readRawDepth(const std::string& path);

}  // namespace tracker
