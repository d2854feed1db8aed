// The floor, found in the depth itself: the sensor may be tilted or rolled, so nothing assumes it is
// level. RANSAC over the lower part of the picture, refined by least squares on the inliers.
#pragma once

#include "tracker/src/depth_grid.h"

#include <cstdint>
#include <optional>

namespace tracker {

struct FloorSettings {
  // Only surfaces tilted less than this from the sensor's own horizontal count as floor.
  double maxTilt = 0.70;  // rad (40°)
  // The floor lies this far below the sensor, at most and at least.
  double minSensorHeight = 300;   // mm
  double maxSensorHeight = 3500;  // mm
  // A point belongs to the plane within this distance of it.
  DepthTolerance inlier{25, 1};
  // The plane must hold this share of the lower picture's valid cells, and at least minInliers.
  double minInlierShare = 0.10;
  int minInliers = 150;  // cells of the grid (fewer are scored when the grid is thinned)
  // Nothing is seen through a floor: a plane with more than this share of the picture's valid
  // cells farther than `below` beneath it is a cut through something standing, not the floor.
  double maxShareBelow = 0.02;
  DepthTolerance below{25, 3};
  int iterations = 60;
  // With last frame's plane still fitting, fewer fresh guesses are needed.
  int iterationsWithPrevious = 8;
  // At most this many cells score a guess (an even spread of the searched part).
  int maxScoredCells = 1500;
  // Lower part of the picture searched for the floor, as a share of its height from the bottom.
  double searchedShare = 0.6;
};

// Points p on the floor have normal·p + offset = 0; the normal points up into the room, so
// normal·p + offset is a point's height above the floor (mm).
struct FloorPlane {
  double nx = 0, ny = 1, nz = 0;
  double offset = 0;  // mm: the sensor's height above the floor
  double height(const Point3& p) const { return nx * p.x + ny * p.y + nz * p.z + offset; }
};

// Deterministic for a given grid and previous plane (a fixed-seed generator), so runs repeat.
std::optional<FloorPlane> estimateFloor(const DepthGrid& grid, const std::optional<FloorPlane>& previous,
                                        const FloorSettings& settings = {});

}  // namespace tracker
