// The open tracker's stages run for one person over a stream of depth frames, as the module runs
// them: segmentation, a calibration requested as soon as the person is a user (asked again after a
// failure), then the skeleton fitted frame to frame.
#pragma once

#include "calibration.h"
#include "segmenter.h"
#include "skeleton_fit.h"

#include <optional>
#include <vector>

namespace tracker::eval {

// A user whose centre of mass lies farther than this from the point given is not the person.
constexpr double kPickDistanceMm = 700;

class PersonTracking {
 public:
  explicit PersonTracking(CalibrationSettings calibration = {}) : calibrationSettings_(calibration) {}

  // One frame. The person is the user whose centre of mass is nearest to `near` (mm), within
  // kPickDistanceMm; a different user than last frame's starts calibration afresh (a new id is a
  // new person to OpenNI's hosts too). Without `near`, the user nearest the sensor.
  void process(const DepthView& depth, const Camera& camera, const std::optional<Point3>& near);

  // This frame gave a skeleton (calibrated, and the fit found the person).
  bool tracked() const { return tracked_; }
  const Skeleton& skeleton() const { return fit_->skeleton(); }
  uint32_t user() const { return user_; }
  int calibrationsStarted() const { return calibrationsStarted_; }
  int calibrationsFailed() const { return calibrationsFailed_; }
  const Segmenter& segmenter() const { return segmenter_; }
  const std::vector<uint16_t>& labels() const { return labels_; }
  const std::vector<UserChange>& changes() const { return changes_; }  // this frame's user events

 private:
  CalibrationSettings calibrationSettings_;
  Segmenter segmenter_;
  std::vector<uint16_t> labels_;
  std::vector<UserChange> changes_;
  uint32_t user_ = 0;
  std::optional<Calibration> calibration_;
  std::optional<SkeletonFit> fit_;
  bool tracked_ = false;
  int calibrationsStarted_ = 0;
  int calibrationsFailed_ = 0;
};

}  // namespace tracker::eval
