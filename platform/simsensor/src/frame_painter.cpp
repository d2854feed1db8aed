#include "frame_painter.h"

#include "sensor_noise.h"

#include <algorithm>

namespace simsensor {

FramePainter::FramePainter(std::shared_ptr<const Scene> scene,
                           std::shared_ptr<const SceneRecordings> recordings)
    : scene_(std::move(scene)),
      recordings_(recordings ? std::move(recordings) : std::make_shared<const SceneRecordings>()) {}

bool FramePainter::changesEveryFrame() const {
  // Noise is keyed by the stream position; recorded and constant frames get none, but whether a
  // given frame is drawn is not known here: any noise at all means painting every frame.
  return scene_->noiseOn();
}

void FramePainter::paint(const SceneFrame* frame, uint64_t seq, uint32_t width, uint32_t height,
                         std::vector<uint16_t>& depth, std::vector<uint16_t>& labels, bool withNoise) {
  const size_t pixels = static_cast<size_t>(width) * height;
  if (frame != nullptr && frame->extras().depthFill) {
    depth.assign(pixels, *frame->extras().depthFill);
    labels.assign(pixels, 0);
    return;
  }
  const size_t index = frame == nullptr ? 0 : static_cast<size_t>(frame - scene_->frames.data());
  const DepthPicture* recorded = frame == nullptr && !scene_->recording.empty() ? recordings_->backdrop(0)
                                 : frame == nullptr                             ? nullptr
                                                    : recordings_->backdrop(index);
  const uint16_t* backdrop = nullptr;
  if (recorded != nullptr) {
    if (recorded->width == width && recorded->height == height) {
      backdrop = recorded->depth.data();
    } else {  // a smaller output mode: every n-th pixel, as the sensor's own scaled modes do
      scaled_.resize(pixels);
      for (uint32_t y = 0; y < height; ++y) {
        const size_t sy = static_cast<size_t>(y) * recorded->height / height;
        for (uint32_t x = 0; x < width; ++x)
          scaled_[static_cast<size_t>(y) * width + x] =
              recorded->depth[sy * recorded->width + static_cast<size_t>(x) * recorded->width / width];
      }
      backdrop = scaled_.data();
    }
  }
  renderer_.render(*scene_, frame, width, height, depth, labels, backdrop);
  if (withNoise && backdrop == nullptr && scene_->noiseOn())
    addSensorNoise(depth, width, height, scene_->noiseSeed, seq);
}

}  // namespace simsensor
