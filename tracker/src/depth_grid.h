// A depth frame, its camera, and the reduced grid every later stage works on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tracker {

// Depths above this are treated as no depth: no structured-light sensor measures that far, so such a
// value is a fault in the stream, not a surface.
constexpr uint16_t kMaxUsableDepth = 10000;  // mm
// The grid is about this wide whatever the input: 640 and 320 pixel frames both reduce to it.
constexpr int kGridTargetWidth = 160;  // cells

// A depth map as the sensor gives it: row by row from the top left, millimetres, 0 = no depth.
struct DepthView {
  int width = 0;
  int height = 0;
  const uint16_t* mm = nullptr;
};

// Pinhole camera of a depth map: principal point at (width / 2, height / 2), the pixel index itself
// as the coordinate, X right, Y up, Z the depth (OpenNI's projective-to-real-world convention).
struct Camera {
  int width = 0;
  int height = 0;
  double fx = 0;  // px
  double fy = 0;  // px
  // The ray through a pixel position: X / Z of its column and Y / Z of its row.
  double rayX(double px) const { return (px - width / 2.0) / fx; }
  double rayY(double py) const { return (height / 2.0 - py) / fy; }
};

Camera cameraFromFieldOfView(int width, int height, double horizontalFov, double verticalFov);  // rad

struct Point3 {
  float x = 0, y = 0, z = 0;  // mm
};

// The frame reduced by `step` in both directions: each cell holds its block's centre depth, or the
// block's nearest valid depth where the centre has none (0 if the block has none).
struct DepthGrid {
  int width = 0;
  int height = 0;
  int step = 1;  // input pixels per cell side
  std::vector<uint16_t> mm;
  // Real-world position of a cell's depth: X = colFactor[gx] * z, Y = rowFactor[gy] * z.
  std::vector<float> colFactor;
  std::vector<float> rowFactor;

  // The cell column (or row) a ray's X / Z (or Y / Z) falls on, fractional: the factors are linear
  // in the cell index.
  float columnStep() const { return colFactor[1] - colFactor[0]; }
  float rowStep() const { return rowFactor[1] - rowFactor[0]; }
  double columnAt(double xOverZ) const { return (xOverZ - colFactor[0]) / columnStep(); }
  double rowAt(double yOverZ) const { return (yOverZ - rowFactor[0]) / rowStep(); }

  Point3 point(int gx, int gy) const {
    const float z = mm[static_cast<size_t>(gy) * width + gx];
    return {colFactor[gx] * z, rowFactor[gy] * z, z};
  }
  // Side of a cell's footprint at depth z, in mm.
  float cellSize(float z) const { return cellSizePerMm * z; }
  float cellSizePerMm = 0;
};

// Sensor noise at depth z (mm): the depth step of a structured-light sensor grows with z².
inline double depthStep(double z) { return 2.9e-6 * z * z; }

// How far two depths may differ and still count as one surface: a fixed part and a number of the
// sensor's depth steps at the depth, so the tolerance grows with the noise. Every stage that compares
// depths owns one of these per comparison, so tuning one leaves the others alone.
struct DepthTolerance {
  double base = 0;   // mm
  double steps = 0;  // depth steps (depthStep(z))
  // The tolerance at depth z, in mm.
  double at(double z) const { return base + steps * depthStep(z); }
};

int gridStepFor(int width);
// Fills `grid` (reusing its storage) from `depth`. Depth above kMaxUsableDepth counts as none.
void reduceDepth(const DepthView& depth, const Camera& camera, DepthGrid& grid);

}  // namespace tracker
