#include "depth_grid.h"

#include <algorithm>
#include <cmath>

namespace tracker {

Camera cameraFromFieldOfView(int width, int height, double horizontalFov, double verticalFov) {
  Camera c;
  c.width = width;
  c.height = height;
  c.fx = width / (2.0 * std::tan(horizontalFov / 2.0));
  c.fy = height / (2.0 * std::tan(verticalFov / 2.0));
  return c;
}

int gridStepFor(int width) { return std::max(1, width / kGridTargetWidth); }

void reduceDepth(const DepthView& depth, const Camera& camera, DepthGrid& grid) {
  const int step = gridStepFor(depth.width);
  grid.step = step;
  grid.width = depth.width / step;
  grid.height = depth.height / step;
  grid.mm.assign(static_cast<size_t>(grid.width) * grid.height, 0);
  grid.colFactor.resize(grid.width);
  grid.rowFactor.resize(grid.height);
  // A cell stands for its block's centre pixel.
  const double half = (step - 1) / 2.0;
  for (int gx = 0; gx < grid.width; ++gx)
    grid.colFactor[gx] = static_cast<float>((gx * step + half - camera.width / 2.0) / camera.fx);
  for (int gy = 0; gy < grid.height; ++gy)
    grid.rowFactor[gy] = static_cast<float>((camera.height / 2.0 - (gy * step + half)) / camera.fy);
  grid.cellSizePerMm = static_cast<float>(step / camera.fx);

  for (int gy = 0; gy < grid.height; ++gy) {
    uint16_t* out = &grid.mm[static_cast<size_t>(gy) * grid.width];
    for (int row = gy * step; row < (gy + 1) * step; ++row) {
      const uint16_t* in = depth.mm + static_cast<size_t>(row) * depth.width;
      for (int gx = 0; gx < grid.width; ++gx) {
        uint16_t nearest = out[gx] ? out[gx] : UINT16_MAX;
        const uint16_t* block = in + gx * step;
        for (int i = 0; i < step; ++i) {
          const uint16_t z = block[i];
          if (z != 0 && z <= kMaxUsableDepth && z < nearest) nearest = z;
        }
        out[gx] = nearest == UINT16_MAX ? 0 : nearest;
      }
    }
  }
}

}  // namespace tracker
