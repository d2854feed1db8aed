// The skeleton's terms in OpenNI's: joint numbers, profiles, calibration statuses.
#pragma once

#include "tracker/src/skeleton.h"
#include "tracker/src/skeleton_users.h"

#include <XnTypes.h>

#include <optional>

namespace tracker {

constexpr int kOpenNiJointCount = 24;  // XN_SKEL_HEAD (1) to XN_SKEL_RIGHT_FOOT (24)

// The tracked joint with OpenNI's number `joint`; empty for the joints not tracked (waist, collars,
// wrists, fingertips, ankles) and for numbers that name no joint.
inline std::optional<Joint> trackedJoint(XnSkeletonJoint joint) {
  for (int j = 0; j < kJoints; ++j)
    if (kOpenNiJointNumber[j] == joint) return static_cast<Joint>(j);
  return std::nullopt;
}

inline std::optional<JointProfile> jointProfile(XnSkeletonProfile profile) {
  switch (profile) {
    case XN_SKEL_PROFILE_NONE:
      return JointProfile::None;
    case XN_SKEL_PROFILE_ALL:
      return JointProfile::All;
    case XN_SKEL_PROFILE_UPPER:
      return JointProfile::UpperBody;
    case XN_SKEL_PROFILE_LOWER:
      return JointProfile::LowerBody;
    case XN_SKEL_PROFILE_HEAD_HANDS:
      return JointProfile::HeadAndHands;
  }
  return std::nullopt;
}

inline XnCalibrationStatus calibrationStatus(CalibrationOutcome outcome) {
  switch (outcome) {
    case CalibrationOutcome::Ok:
      return XN_CALIBRATION_STATUS_OK;
    case CalibrationOutcome::NotInView:
      return XN_CALIBRATION_STATUS_NO_USER;
    case CalibrationOutcome::CutAtTop:
      return XN_CALIBRATION_STATUS_TOP_FOV;
    case CalibrationOutcome::CutAtSide:
      return XN_CALIBRATION_STATUS_SIDE_FOV;
    case CalibrationOutcome::NotSeenWell:
      return XN_CALIBRATION_STATUS_TIMEOUT_FAIL;
    case CalibrationOutcome::Aborted:
      return XN_CALIBRATION_STATUS_MANUAL_ABORT;
    case CalibrationOutcome::Reset:
      return XN_CALIBRATION_STATUS_MANUAL_RESET;
  }
  return XN_CALIBRATION_STATUS_TIMEOUT_FAIL;
}

}  // namespace tracker
