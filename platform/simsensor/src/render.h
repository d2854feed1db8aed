// Draws the users of a frame as a depth map with its user label map: every user is a body made of
// capsules along the bones between its joints, seen through a Kinect-like projection, in front of
// a floor and a back wall.
#pragma once

#include "scene.h"

#include <cstdint>
#include <vector>

namespace simsensor {

// Kinect field of view, rad. OpenNI's projective conversions use these through the depth node.
constexpr double kHorizontalFov = 1.0144686707507438;
constexpr double kVerticalFov = 0.78980943449644714;
constexpr uint16_t kMaxDepthMm = 10000;

class Renderer {
 public:
  // Fills depth (mm, 0 = no reading) and labels (user id, 0 = background), width * height each.
  // jointMask (bit n: joint n) names the joints whose positions mean something.
  void render(const SceneFrame* frame, uint32_t jointMask, uint32_t width, uint32_t height, std::vector<uint16_t>& depth,
              std::vector<uint16_t>& labels);

 private:
  void makeBackground(uint32_t width, uint32_t height);

  uint32_t bgWidth_ = 0, bgHeight_ = 0;
  std::vector<uint16_t> background_;
};

}  // namespace simsensor
