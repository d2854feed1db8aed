#include "tracker/src/depth_grid.h"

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
  const double half = step / 2;
  for (int gx = 0; gx < grid.width; ++gx)
    grid.colFactor[gx] = static_cast<float>(camera.rayX(gx * step + half));
  for (int gy = 0; gy < grid.height; ++gy)
    grid.rowFactor[gy] = static_cast<float>(camera.rayY(gy * step + half));
  grid.cellSizePerMm = static_cast<float>(step / camera.fx);

  // Each cell takes its block's centre pixel, so its position is exact (a block's nearest depth
  // would lift a far floor by centimetres); where that pixel has no depth, the block's nearest, so
  // thin parts and ragged outlines survive.
  const int centre = step / 2;
  for (int gy = 0; gy < grid.height; ++gy) {
    uint16_t* out = &grid.mm[static_cast<size_t>(gy) * grid.width];
    const uint16_t* middle = depth.mm + static_cast<size_t>(gy * step + centre) * depth.width;
    for (int gx = 0; gx < grid.width; ++gx) {
      const uint16_t z = middle[gx * step + centre];
      if (z != 0 && z <= kMaxUsableDepth) {
        out[gx] = z;
        continue;
      }
      uint16_t nearest = UINT16_MAX;
      for (int row = gy * step; row < (gy + 1) * step; ++row) {
        const uint16_t* block = depth.mm + static_cast<size_t>(row) * depth.width + gx * step;
        for (int i = 0; i < step; ++i)
          if (block[i] != 0 && block[i] <= kMaxUsableDepth && block[i] < nearest) nearest = block[i];
      }
      out[gx] = nearest == UINT16_MAX ? 0 : nearest;
    }
  }
}

}  // namespace tracker
