// One user's outline in the reduced grid, as the free-space term reads it: where the user's cells
// are, how far (in cells) every other cell lies from the nearest of them, and where on the grid a
// point of the world falls.
#pragma once

#include "tracker/src/body_model.h"
#include "tracker/src/depth_grid.h"

#include <cstdint>
#include <vector>

namespace tracker {

struct Silhouette {
  const DepthGrid* grid = nullptr;
  std::vector<uint8_t> isUser;  // per cell
  std::vector<float> distance;  // per cell: to the nearest user cell, cells (chamfer 1, √2)

  void build(const DepthGrid& depth, const std::vector<uint32_t>& userCells, uint32_t user);

  // The grid position (cells, fractional) a world point falls on, and its derivative by the point.
  struct Projection {
    double gx = 0, gy = 0;
    Eigen::Matrix<double, 2, 3> derivative;
  };
  Projection project(const Vec3& p) const;
  bool inside(double gx, double gy) const;
};

}  // namespace tracker
