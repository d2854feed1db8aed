#include "person_tracking.h"

#include <cmath>
#include <limits>

namespace tracker::eval {

namespace {

double distance(const Point3& a, const Point3& b) {
  const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

void PersonTracking::process(const DepthView& depth, const Camera& camera, const std::optional<Point3>& near) {
  changes_.clear();
  segmenter_.process(depth, camera, labels_, changes_);
  tracked_ = false;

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
    calibration_.reset();
    fit_.reset();
  }
  if (user_ == 0) return;

  const PersonView view{segmenter_.grid(), segmenter_.userCells(), user_,
                        segmenter_.floor() ? &*segmenter_.floor() : nullptr};
  if (!fit_) {
    if (!calibration_) {
      calibration_.emplace(calibrationSettings_);
      ++calibrationsStarted_;
    }
    const CalibrationStep step = calibration_->add(view);
    if (step == CalibrationStep::Failed) {
      ++calibrationsFailed_;
      calibration_.reset();  // asked again with the next frame
      return;
    }
    if (step != CalibrationStep::Done) return;
    fit_.emplace(calibration_->proportions());
  }
  tracked_ = fit_->update(view);
}

}  // namespace tracker::eval
