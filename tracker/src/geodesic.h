// The geodesic extremities of a body: the points farthest from its centre along its surface (head,
// hands and feet, usually).
#pragma once

#include "tracker/src/body_points.h"
#include "tracker/src/depth_grid.h"

#include <utility>
#include <vector>

namespace tracker {

struct GeodesicSettings {
  // Neighbouring cells are joined when their depths differ by no more than this: a hand held in
  // front of the chest is reached along the arm, not across the gap.
  DepthTolerance jump{50, 2};
  int maxExtremities = 6;
  // An extremity lies at least this far from the centre and from every earlier extremity.
  double minDistance = 200;  // mm, along the surface
  // The points within this distance (mm, straight) of an extremity's tip, and no nearer the centre
  // along the surface than the tip less twice this, make its end blob.
  double blobRadius = 70;  // mm
};

struct Extremity {
  Vec3 tip;         // the farthest point
  Vec3 blob;        // centroid of the end blob around it
  double distance;  // mm along the surface from the centre
  bool onEdge;      // the tip lies on the picture's edge: the body goes on beyond it
};

class Geodesic {
 public:
  explicit Geodesic(GeodesicSettings settings = {}) : settings_(settings) {}
  // Extremities of the body seen from the point `source`, farthest first.
  void extremities(const BodyPoints& body, int source, std::vector<Extremity>& out);
  // Distance along the surface of each point from the centre (last call's), -1 where unreached.
  const std::vector<double>& fromCentre() const { return fromCentre_; }

 private:
  void spread(const BodyPoints& body);
  GeodesicSettings settings_;
  std::vector<double> distance_, fromCentre_;
  std::vector<std::pair<double, int>> heap_;
};

}  // namespace tracker
