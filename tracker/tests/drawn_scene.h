// Depth frames drawn by ray casting a few solids, with exact truth: which pixels show which person.
// World: X right, Y up from the floor (y = 0), Z away from the sensor; the sensor stands at
// (0, sensorHeight, 0) and may be pitched down or rolled.
#pragma once

#include "tracker/src/depth_grid.h"

#include <cstdint>
#include <vector>

namespace tracker::testing {

struct Solid {
  enum Kind { Box, Cylinder, Sphere } kind;
  double a[3];     // Box: min corner; Cylinder: centre of the base (x, y, z); Sphere: centre
  double b[3];     // Box: max corner; Cylinder: radius, height, unused; Sphere: radius
  uint16_t owner;  // person number (1, 2, …) or 0 for things
};

struct DrawnScene {
  double sensorHeight = 1000;  // mm
  double pitch = 0;            // rad, positive looks down
  double roll = 0;             // rad
  bool floor = true;
  double backWall = 0;  // mm: z of a wall facing the sensor; 0 for none
  std::vector<Solid> solids;

  // A standing person of `height` mm with feet at (x, z); arms hang unless `armsOut`.
  void person(uint16_t owner, double x, double z, double height = 1750, bool armsOut = false);
  void box(double x0, double y0, double z0, double x1, double y1, double z1) {
    solids.push_back({Solid::Box, {x0, y0, z0}, {x1, y1, z1}, 0});
  }
  void chair(double x, double z);
  void table(double x, double z);
  void dog(double x, double z);
  void curtain(double x0, double x1, double z);

  // Depth (mm) and truth (owner per pixel) for a width × height frame with the recordings' field
  // of view.
  void draw(int width, int height, std::vector<uint16_t>& depth, std::vector<uint16_t>& truth) const;
  Camera camera(int width, int height) const;
};

}  // namespace tracker::testing
