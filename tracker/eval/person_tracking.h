// The open tracker run for one person over a stream of depth frames, as its OpenNI module runs it
// for a program like posewire: segmentation, then the users' skeletons (SkeletonUsers), with a
// calibration requested as soon as the person is a user, requested again after a failure, and
// tracking started once it succeeds.
#pragma once

#include "tracker/eval/kept_body_parts.h"
#include "tracker/src/segmenter.h"
#include "tracker/src/skeleton_users.h"

#include <optional>
#include <vector>

namespace tracker::eval {

// A user whose centre of mass lies farther than this from the point given is not the person.
constexpr double kPickDistanceMm = 700;

class PersonTracking {
 public:
  // smoothing: SkeletonUsers' smoothing factor; 0 measures each frame's fit as it is. parts: the
  // body-part forest (the kept one unless told otherwise; null fits without one).
  explicit PersonTracking(CalibrationSettings calibration = {}, float smoothing = 0,
                          std::shared_ptr<const PartForest> parts = keptBodyParts());

  // One frame. The person is the user whose centre of mass is nearest to `near` (mm), within
  // kPickDistanceMm; without `near`, the user nearest the sensor. A different user than last
  // frame's is a new person to calibrate (unless already calibrated).
  void process(const DepthView& depth, const Camera& camera, const std::optional<Point3>& near);

  // This frame gave the person a skeleton (calibrated and tracked).
  bool tracked() const { return tracked_; }
  const Skeleton& skeleton() const { return *users_.skeleton(user_); }
  uint32_t user() const { return user_; }
  int calibrationsStarted() const { return calibrationsStarted_; }
  int calibrationsFailed() const { return calibrationsFailed_; }
  const Segmenter& segmenter() const { return segmenter_; }
  const std::vector<uint16_t>& labels() const { return labels_; }
  const std::vector<UserChange>& changes() const { return changes_; }  // this frame's user events

 private:
  Segmenter segmenter_;
  SkeletonUsers users_;
  std::vector<uint16_t> labels_;
  std::vector<UserChange> changes_;
  std::vector<SkeletonEvent> events_;
  uint32_t user_ = 0;
  bool tracked_ = false;
  int calibrationsStarted_ = 0;
  int calibrationsFailed_ = 0;
};

}  // namespace tracker::eval
