// The depth picture of one scene frame, as the sensor delivers it: recorded depth when the scene
// plays a file (scaled to the output size), a constant picture for 'depth-fill', otherwise the
// drawn room; objects and people drawn over it; sensor noise on drawn pictures when the scene asks
// for it. Also the label map, which is the drawn truth (before noise).
#pragma once

#include "recorded_depth.h"
#include "render.h"
#include "scene.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace simsensor {

class FramePainter {
 public:
  FramePainter(std::shared_ptr<const Scene> scene, std::shared_ptr<const SceneRecordings> recordings);

  // frame: one of the scene's frames, or null (the empty room before the first frame). seq numbers
  // the picture in the stream: the noise differs from one to the next. withNoise false gives the
  // clean picture whatever the scene says.
  void paint(const SceneFrame* frame, uint64_t seq, uint32_t width, uint32_t height,
             std::vector<uint16_t>& depth, std::vector<uint16_t>& labels, bool withNoise = true);

  // Whether the picture of a frame changes with seq alone (noise), so that a repeated frame must be
  // painted again.
  bool changesEveryFrame() const;

  const Scene& scene() const { return *scene_; }
  const SceneRecordings& recordings() const { return *recordings_; }

 private:
  const std::shared_ptr<const Scene> scene_;
  const std::shared_ptr<const SceneRecordings> recordings_;
  Renderer renderer_;
  std::vector<uint16_t> scaled_;
};

}  // namespace simsensor
