// The user node's skeleton capability: OpenNI's calls onto SkeletonUsers.
//
// As OpenNI trackers do: the 15 tracked joints are available, the others (waist, collars, wrists,
// fingertips, ankles) are not; a joint that cannot be delivered (unknown or untracked user, joint
// not available or not active) returns an error and leaves the caller's record as it was. The
// torso's orientation is its axes; every other joint's is the identity with confidence 0.
#include "tracker/module/openni_names.h"
#include "tracker/module/user_node.h"

#include "tracker/src/calibration_file.h"

#include <XnStatusCodes.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace tracker {
namespace {

// Turns a SkeletonUsers result into the code OpenNI callers see. The switch has no default, so a
// compiler can warn when an enumerator is added without a case here.
XnStatus openNiStatus(SkeletonStatus status) {
  switch (status) {
    case SkeletonStatus::Ok:
      return XN_STATUS_OK;
    case SkeletonStatus::NoSuchUser:
      return XN_STATUS_NO_SUCH_USER;
    case SkeletonStatus::NotCalibrated:
      return XN_STATUS_INVALID_OPERATION;
    case SkeletonStatus::NoData:
      return XN_STATUS_NO_MATCH;
    case SkeletonStatus::BadValue:
      return XN_STATUS_BAD_PARAM;
  }
  // Reached only by a value that matches none of the cases above.
  return XN_STATUS_ERROR;
}

constexpr std::array<float, 9> kIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1};

}  // namespace

// ---- Events ------------------------------------------------------------------------------------

void UserNode::raise(const std::vector<SkeletonEvent>& events) const {
  // Events go out in the order they were collected. The list is the caller's, so nothing guarded
  // by mutex_ is read here and handlers may call back into the node. A kind other than
  // CalibrationStart is taken as an end, so a new kind needs its own branch.
  for (const SkeletonEvent& e : events) {
    if (e.kind == SkeletonEvent::Kind::CalibrationStart) {
      raiseCalibrationStart(e.user);
    } else {
      // The success flag is derived from the translated status, so the two arguments cannot
      // contradict each other.
      const XnCalibrationStatus status = calibrationStatus(e.outcome);
      raiseCalibrationEnd(e.user, status, status == XN_CALIBRATION_STATUS_OK);
    }
  }
}

// ---- Joints ------------------------------------------------------------------------------------

XnBool UserNode::IsJointAvailable(XnSkeletonJoint joint) { return trackedJoint(joint).has_value(); }

XnBool UserNode::IsProfileAvailable(XnSkeletonProfile profile) { return jointProfile(profile).has_value(); }

XnStatus UserNode::SetSkeletonProfile(XnSkeletonProfile profile) {
  // An unknown profile returns before the lock, with no joint changed and no event raised.
  const std::optional<JointProfile> chosen = jointProfile(profile);
  if (!chosen) return XN_STATUS_BAD_PARAM;
  {
    // The inner block ends the lock before the event below: a handler that calls back into the
    // node takes mutex_ again.
    checked::LockGuard lock(mutex_);
    skeletons_.setProfile(*chosen);
  }
  raiseJointConfigurationChange();
  return XN_STATUS_OK;
}

// A joint that is not tracked can be switched on and off too; it stays unavailable.
XnStatus UserNode::SetJointActive(XnSkeletonJoint joint, XnBool state) {
  // OpenNI numbers its joints from 1, so 0 is refused as well as anything above the last joint.
  if (joint < 1 || joint > kOpenNiJointCount) return XN_STATUS_BAD_PARAM;
  if (const std::optional<Joint> tracked = trackedJoint(joint)) {
    checked::LockGuard lock(mutex_);
    skeletons_.setJointActive(*tracked, state != FALSE);
  }
  // Raised for each accepted call, also when the joint is untracked and nothing was stored, or
  // when the state was already the requested one.
  raiseJointConfigurationChange();
  return XN_STATUS_OK;
}

XnBool UserNode::IsJointActive(XnSkeletonJoint joint) {
  const std::optional<Joint> tracked = trackedJoint(joint);
  if (!tracked) return FALSE;
  checked::LockGuard lock(mutex_);
  return skeletons_.isJointActive(*tracked);
}

// On entry count is the capacity of joints, on success the number written. With 15 active joints
// and count 10, the first 10 in the order of tracker::Joint are written, count stays 10 and the
// call succeeds. A null array is refused only once there is a joint to write, so null with count 0
// succeeds; on that refusal count keeps its value.
XnStatus UserNode::EnumerateActiveJoints(XnSkeletonJoint* joints, XnUInt16& count) {
  checked::LockGuard lock(mutex_);
  XnUInt16 n = 0;
  for (int j = 0; j < kJoints; ++j) {
    if (!skeletons_.isJointActive(static_cast<Joint>(j))) continue;
    if (n >= count) break;
    if (joints == nullptr) return XN_STATUS_NULL_OUTPUT_PTR;
    // The loop index is the tracker's own joint number and has to be translated to OpenNI's. n
    // advances only here, so the list has no gaps for inactive joints.
    joints[n++] = static_cast<XnSkeletonJoint>(kOpenNiJointNumber[j]);
  }
  count = n;
  return XN_STATUS_OK;
}

// The checks run from user to joint, so an unknown user is reported as such even when the joint is
// unavailable too. `out` is written only after the last check has passed.
XnStatus UserNode::readJoint(XnUserID user, XnSkeletonJoint joint, JointRead& out) {
  const std::optional<Joint> tracked = trackedJoint(joint);
  checked::LockGuard lock(mutex_);
  if (!skeletons_.known(user)) return XN_STATUS_NO_SUCH_USER;
  // The pointer leads into state guarded by mutex_, so it is used only while the lock is held.
  // Copying the estimate and the axes under one lock also keeps them from the same skeleton.
  const Skeleton* skeleton = skeletons_.skeleton(user);
  if (skeleton == nullptr) return XN_STATUS_USER_IS_NOT_BEING_TRACKED;
  if (!tracked || !skeletons_.isJointActive(*tracked)) return XN_STATUS_JOINT_IS_NOT_ACTIVE;
  out.estimate = (*skeleton)[*tracked];
  if (*tracked == Joint::Torso) {
    out.orientation = skeleton->torsoAxes;
    out.orientationConfidence = skeleton->torsoAxesConfidence;
  } else {
    out.orientation = kIdentity;
    out.orientationConfidence = 0;
  }
  return XN_STATUS_OK;
}

namespace {
void copyPosition(const JointEstimate& in, XnSkeletonJointPosition& out) {
  out.position = {in.position.x, in.position.y, in.position.z};
  out.fConfidence = in.confidence;
}
void copyOrientation(const std::array<float, 9>& axes, float confidence, XnSkeletonJointOrientation& out) {
  // A raw copy sized by the destination: both sides must hold nine floats in the same order, since
  // nothing is converted.
  std::memcpy(out.orientation.elements, axes.data(), sizeof out.orientation.elements);
  out.fConfidence = confidence;
}
}  // namespace

XnStatus UserNode::GetSkeletonJoint(XnUserID user, XnSkeletonJoint joint,
                                    XnSkeletonJointTransformation& out) {
  // Left uninitialised: its contents mean something only after readJoint returns XN_STATUS_OK, so
  // the status must be tested before either copy.
  JointRead read;
  const XnStatus status = readJoint(user, joint, read);
  if (status != XN_STATUS_OK) return status;
  copyPosition(read.estimate, out.position);
  copyOrientation(read.orientation, read.orientationConfidence, out.orientation);
  return XN_STATUS_OK;
}

XnStatus UserNode::GetSkeletonJointPosition(XnUserID user, XnSkeletonJoint joint,
                                            XnSkeletonJointPosition& out) {
  JointRead read;
  const XnStatus status = readJoint(user, joint, read);
  if (status != XN_STATUS_OK) return status;
  copyPosition(read.estimate, out);
  return XN_STATUS_OK;
}

XnStatus UserNode::GetSkeletonJointOrientation(XnUserID user, XnSkeletonJoint joint,
                                               XnSkeletonJointOrientation& out) {
  // The whole joint is read although only the orientation is handed on, so the three getters share
  // the same checks and error codes.
  JointRead read;
  const XnStatus status = readJoint(user, joint, read);
  if (status != XN_STATUS_OK) return status;
  copyOrientation(read.orientation, read.orientationConfidence, out);
  return XN_STATUS_OK;
}

// ---- Calibration and tracking ------------------------------------------------------------------

XnBool UserNode::IsTracking(XnUserID user) {
  // Even a plain query locks, because UpdateData may be changing the skeletons on another thread.
  checked::LockGuard lock(mutex_);
  return skeletons_.isTracking(user);
}

XnBool UserNode::IsCalibrated(XnUserID user) {
  checked::LockGuard lock(mutex_);
  return skeletons_.isCalibrated(user);
}

XnBool UserNode::IsCalibrating(XnUserID user) {
  checked::LockGuard lock(mutex_);
  return skeletons_.isCalibrating(user);
}

XnStatus UserNode::RequestCalibration(XnUserID user, XnBool force) {
  checked::LockGuard lock(mutex_);
  // XnBool is an integer, and comparing with FALSE makes any nonzero value count as true. No event
  // is raised from here: mutex_ is held, and raise must be called without it.
  return openNiStatus(skeletons_.requestCalibration(user, force != FALSE));
}

XnStatus UserNode::AbortCalibration(XnUserID user) {
  checked::LockGuard lock(mutex_);
  return openNiStatus(skeletons_.abortCalibration(user));
}

XnStatus UserNode::StartTracking(XnUserID user) {
  checked::LockGuard lock(mutex_);
  // segmented() needs mutex_ and is evaluated under the same lock as startTracking, so the frame
  // cannot be replaced between the two.
  return openNiStatus(skeletons_.startTracking(user, segmented()));
}

XnStatus UserNode::StopTracking(XnUserID user) {
  checked::LockGuard lock(mutex_);
  return openNiStatus(skeletons_.stopTracking(user));
}

XnStatus UserNode::Reset(XnUserID user) {
  checked::LockGuard lock(mutex_);
  return openNiStatus(skeletons_.reset(user));
}

XnStatus UserNode::SetSmoothing(XnFloat factor) {
  checked::LockGuard lock(mutex_);
  return openNiStatus(skeletons_.setSmoothing(factor));
}

XnStatus UserNode::GetCalibrationPose(XnChar* pose) {
  if (pose == nullptr) return XN_STATUS_NULL_OUTPUT_PTR;
  // Only the terminator is written, so one character of room is enough. There is no pose to name,
  // as NeedPoseForCalibration returns FALSE.
  pose[0] = '\0';
  return XN_STATUS_OK;
}

// ---- Saved calibrations ------------------------------------------------------------------------

XnStatus UserNode::SaveCalibrationData(XnUserID user, XnUInt32 slot) {
  checked::LockGuard lock(mutex_);
  return openNiStatus(skeletons_.saveCalibration(user, slot));
}

XnStatus UserNode::LoadCalibrationData(XnUserID user, XnUInt32 slot) {
  checked::LockGuard lock(mutex_);
  return openNiStatus(skeletons_.loadCalibration(user, slot));
}

XnStatus UserNode::ClearCalibrationData(XnUInt32 slot) {
  checked::LockGuard lock(mutex_);
  // Clearing reports no result, so the caller gets XN_STATUS_OK whatever the slot held.
  skeletons_.clearCalibration(slot);
  return XN_STATUS_OK;
}

XnBool UserNode::IsCalibrationData(XnUInt32 slot) {
  checked::LockGuard lock(mutex_);
  return skeletons_.hasCalibration(slot);
}

// Files are read and written without the node's lock: a slow disk holds up only the caller.
XnStatus UserNode::SaveCalibrationDataToFile(XnUserID user, const XnChar* fileName) {
  if (fileName == nullptr) return XN_STATUS_NULL_INPUT_PTR;
  // A copy taken under the lock, so the write below works on one consistent set of proportions
  // even if the user changes or disappears meanwhile.
  BodyProportions body;
  {
    checked::LockGuard lock(mutex_);
    const SkeletonStatus status = skeletons_.proportions(user, body);
    if (status != SkeletonStatus::Ok) return openNiStatus(status);
  }
  std::string problem;
  if (!writeCalibrationFile(fileName, body, &problem)) {
    // The status can carry only a code, so the reason in words goes to stderr.
    std::fprintf(stderr, "posewire tracker: cannot save the calibration to %s: %s\n", fileName,
                 problem.c_str());
    return XN_STATUS_OS_FILE_WRITE_FAILED;
  }
  return XN_STATUS_OK;
}

XnStatus UserNode::LoadCalibrationDataFromFile(XnUserID user, const XnChar* fileName) {
  if (fileName == nullptr) return XN_STATUS_NULL_INPUT_PTR;
  std::string problem;
  // The file is read before the user is looked at, so an unreadable file gives
  // XN_STATUS_CORRUPT_FILE even for an unknown user. Each failure to read gets that same code.
  const std::optional<BodyProportions> body = readCalibrationFile(fileName, &problem);
  if (!body) {
    std::fprintf(stderr, "posewire tracker: cannot load the calibration %s: %s\n", fileName, problem.c_str());
    return XN_STATUS_CORRUPT_FILE;
  }
  // Locked only now, so the user is judged as they are after the read, not as they were when the
  // call began.
  checked::LockGuard lock(mutex_);
  return openNiStatus(skeletons_.setProportions(user, *body));
}

}  // namespace tracker
