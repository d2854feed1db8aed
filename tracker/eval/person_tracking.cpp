/*
 * Follows one person through a stream of depth frames and keeps that person's calibration and
 * skeleton going. Each call segments the frame, updates the skeletons, answers the resulting
 * events for the person chosen on the previous frame, and only then chooses this frame's person. A
 * calibration requested here is therefore taken up on a later call, so frames must be passed in
 * sequence.
 */
#include "tracker/eval/person_tracking.h"

#include <cmath>
#include <limits>

namespace tracker::eval {

namespace {

double distance(const Point3& a, const Point3& b) {
  const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

PersonTracking::PersonTracking(CalibrationSettings calibration, float smoothing,
                               std::shared_ptr<const PartForest> parts)
    : users_(calibration, std::move(parts)) {
  users_.setSmoothing(smoothing);
}

void PersonTracking::process(const DepthView& depth, const Camera& camera,
                             const std::optional<Point3>& near) {
  changes_.clear();
  segmenter_.process(depth, camera, labels_, changes_);
  const SegmentedFrame frame{segmenter_.grid(), segmenter_.userCells(),
                             segmenter_.floor() ? &*segmenter_.floor() : nullptr, segmenter_.users()};
  events_.clear();
  users_.update(frame, events_);
  for (const SkeletonEvent& e : events_) {
    // Events of other users are ignored and do not enter the calibration counts.
    if (e.user != user_) continue;
    if (e.kind == SkeletonEvent::Kind::CalibrationStart) {
      ++calibrationsStarted_;
    } else if (e.outcome == CalibrationOutcome::Ok) {
      users_.startTracking(user_, frame);
    } else {
      ++calibrationsFailed_;
      users_.requestCalibration(user_, false);  // as posewire's worker asks again
    }
  }

  // Id 0 stands for nobody, and stays when no user is visible or close enough to the given point.
  uint32_t pick = 0;
  double best = std::numeric_limits<double>::infinity();
  for (const TrackedUser& u : segmenter_.users()) {
    if (u.missedFrames > 0) continue;
    const double d = near ? distance(u.centreOfMass, *near) : u.centreOfMass.z;
    if (near && d > kPickDistanceMm) continue;
    if (d < best) best = d, pick = u.id;
  }
  if (pick != user_) {
    user_ = pick;
    if (user_ != 0 && users_.known(user_) && !users_.isCalibrating(user_)) {
      // A person picked again after an absence resumes tracking at once if their calibration still
      // stands.
      if (users_.isCalibrated(user_)) users_.startTracking(user_, frame);
      else users_.requestCalibration(user_, false);  // starts with the next frame
    }
  }
  // skeleton() dereferences this same pointer, so callers must check tracked() first.
  tracked_ = user_ != 0 && users_.skeleton(user_) != nullptr;
}

}  // namespace tracker::eval
