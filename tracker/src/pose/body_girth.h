// How thick the person is. Calibration gives the bone lengths, and the capsules' radii follow from
// the height alone, yet people of one height range from slim to broad. One factor (the girth)
// scales every capsule but the head's. It is learned over a fit's first frames: each frame, with
// the pose held but free to move as one piece, the girth so far and one step either side are
// tried and the lowest cost is kept, so the girth climbs to the body's over the frames and is then
// kept.
#pragma once

#include "tracker/src/pose/pose_solver.h"

namespace tracker {

struct GirthSettings {
  double min = 0.8, max = 1.8;      // times the radii the height gives
  double step = 0.1;                // between the factors tried
  PoseSolverSettings rootSteps{2};  // the body moved as one piece at each factor
  int framesToLearn = 45;           // frames, then the girth is kept (1.5 s at 30 fps)
};

class BodyGirth {
 public:
  explicit BodyGirth(const BodyCapsules& byHeight, GirthSettings settings = {})
      : settings_(settings), byHeight_(byHeight) {}

  bool learning() const { return frames_ < settings_.framesToLearn; }
  // One step of learning at this frame's `pose`; gives `objective` the capsules of the girth
  // learned so far.
  void learn(PoseObjective& objective, const Pose& pose);
  double girth() const { return girth_; }

 private:
  BodyCapsules scaled(double girth) const;

  GirthSettings settings_;
  BodyCapsules byHeight_;
  int frames_ = 0;
  double girth_ = 1;
};

}  // namespace tracker
