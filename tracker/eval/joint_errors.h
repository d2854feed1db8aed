// Distances between fitted and true joints, gathered per joint and per visibility, with the figures
// the accuracy table shows: mean, median, share within a distance.
#pragma once

#include "tracker/eval/drawn_sequences.h"
#include "tracker/src/skeleton.h"

#include <array>
#include <vector>

namespace tracker::eval {

// The goals of the open tracker's skeleton.
constexpr double kCoreMeanGoalMm = 60;   // head, neck, torso, shoulders, hips: mean error at most
constexpr double kLimbDistanceMm = 100;  // elbows, hands, knees, feet: this close …
constexpr double kLimbShareGoal = 0.85;  // … in at least this share of the frames
constexpr double kRealHeadGoalMm = 80;   // real frames: head within this of the mark
constexpr double kRealHandGoalMm = 100;  // real frames: hands within this of the marks

// Core joints are judged by their mean error, the others (limbs) by the share within 100 mm.
bool isCoreJoint(Joint j);

struct ErrorSummary {
  size_t count = 0;
  double mean = 0;       // mm
  double median = 0;     // mm
  double within100 = 0;  // share of positions within kLimbDistanceMm
  // The joint's goal (mean for a core joint, share within 100 mm for a limb); met when count is 0.
  bool goalMet(Joint j) const;
};

ErrorSummary summarise(std::vector<float> errorsMm);

double distanceMm(const Point3& a, const Point3& b);

// Errors of each joint, kept apart by whether the sensor saw the joint.
struct JointErrors {
  std::array<std::vector<float>, kJoints> seen, unseen;  // mm; unseen: hidden or outside the picture
  // Sum of (fitted - true) over all positions, per joint (mm): the mean shows a systematic offset.
  std::array<std::array<double, 3>, kJoints> offsetSum{};

  void add(const Skeleton& fitted, const JointPositions& truth,
           const std::array<Visibility, kJoints>& visibility);
  void merge(const JointErrors& other);
  ErrorSummary seenSummary(Joint j) const { return summarise(seen[index(j)]); }
  ErrorSummary unseenSummary(Joint j) const { return summarise(unseen[index(j)]); }
  ErrorSummary allSummary(Joint j) const;
  // Mean of (fitted - true) in X, Y, Z (mm); zeros without positions.
  std::array<double, 3> meanOffset(Joint j) const;
};

}  // namespace tracker::eval
