// How thick the person is. Calibration gives the bone lengths, and the capsules' radii follow from
// the height alone, yet people of one height range from slim to broad. One factor (the girth)
// scales every capsule but the head's. It is learned over a fit's first frames: each frame, with
// the pose held, the girth that lowers the objective most is found on a grid of factors; the
// median of the frames so far is used from the next frame on, and kept once enough frames are in.
#pragma once

#include "tracker/src/pose/pose_solver.h"

#include <vector>

namespace tracker {

struct GirthSettings {
  double min = 0.8, max = 1.8;      // times the radii the height gives
  double step = 0.1;                // between the factors tried
  PoseSolverSettings rootSteps{3};  // the body moved as one piece at each factor
  int framesToLearn = 45;           // frames measured, then the girth is kept (1.5 s at 30 fps)
};

class BodyGirth {
 public:
  explicit BodyGirth(const BodyCapsules& byHeight, GirthSettings settings = {})
      : settings_(settings), byHeight_(byHeight) {}

  bool learning() const { return static_cast<int>(seen_.size()) < settings_.framesToLearn; }
  // Measures this frame's girth at `pose`, then gives `objective` the capsules of the girth learned
  // so far.
  void learn(PoseObjective& objective, const Pose& pose);
  double girth() const { return girth_; }

 private:
  BodyCapsules scaled(double girth) const;

  GirthSettings settings_;
  BodyCapsules byHeight_;
  std::vector<double> seen_;
  double girth_ = 1;
};

}  // namespace tracker
