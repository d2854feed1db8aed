/*
 * Plays users and skeletons from scene frames as an OpenNI user generator. UpdateData takes in a
 * frame, works out who came and who left, and raises the events; the getters then answer from that
 * frame and from the state kept per user, both guarded by mutex_. A user appears, has its pose
 * acknowledged if the scene needs one, is calibrated on request in a later update, and can then be
 * tracked, which is what opens its joints for reading. Events are raised after the lock is
 * released, because handlers call back into the node.
 */
#include "user_node.h"

#include "depth_node.h"

#include <XnStatusCodes.h>

#include <algorithm>
#include <cstring>

namespace simsensor {

namespace {

constexpr const char* kPoseName = "Psi";
// Reported for a calibration the scene says fails.
constexpr XnCalibrationStatus kFailedCalibration = XN_CALIBRATION_STATUS_TORSO;

// Bit j of the mask stands for joint j, and joints count from 1, so bit 0 stays clear. Head and
// hands, {1, 9, 15}, give 0x2 + 0x200 + 0x8000 = 0x8202.
uint32_t profileMask(XnSkeletonProfile profile) {
  auto bits = [](std::initializer_list<int> joints) {
    uint32_t m = 0;
    for (int j : joints) m |= 1u << j;
    return m;
  };
  switch (profile) {
    case XN_SKEL_PROFILE_NONE:
      return 0;
    case XN_SKEL_PROFILE_ALL:
      // Bits 1 to 24, one for each joint number used here.
      return 0x1FFFFFEu;
    case XN_SKEL_PROFILE_UPPER:
      return bits({1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    case XN_SKEL_PROFILE_LOWER:
      return bits({3, 4, 17, 18, 19, 20, 21, 22, 23, 24});
    case XN_SKEL_PROFILE_HEAD_HANDS:
      return bits({1, 9, 15});
  }
  return 0;
}

}  // namespace

// The initialisers can call feed() because the Generator base is built from source before them.
// depth may be null: the painter then gets no recordings and GetUserPixels uses 640 x 480.
// Otherwise the depth node must still be alive whenever pixels are asked for.
UserNode::UserNode(std::shared_ptr<FrameSource> source, DepthNode* depth)
    : Generator(std::move(source)),
      scene_(feed()->scene()),
      depth_(depth),
      painter_(feed()->sharedScene(), depth != nullptr ? depth->recordings() : nullptr) {}

// Called from this destructor because the members still exist here; by the time the base class
// destructor runs they are gone.
UserNode::~UserNode() { stopBeforeDestruction(); }

XnBool UserNode::IsCapabilitySupported(const XnChar* name) {
  if (name == nullptr) return FALSE;
  if (std::strcmp(name, XN_CAPABILITY_SKELETON) == 0) return TRUE;
  // Follows the same flag as GetPoseDetectionInteface, so the capability is announced exactly when
  // there is an interface to hand out.
  if (std::strcmp(name, XN_CAPABILITY_POSE_DETECTION) == 0) return scene_.poseNeeded;
  return FALSE;
}

xn::ModulePoseDetectionInteface* UserNode::GetPoseDetectionInteface() {
  return scene_.poseNeeded ? this : nullptr;
}

// ---- Generator ---------------------------------------------------------------------------------

XnStatus UserNode::UpdateData() {
  const Pulled pulled = pull();

  std::vector<XnUserID> lost, added, due;
  {
    checked::LockGuard lock(mutex_);
    // When the pulled frame is not accepted, its status goes back to the caller before this method
    // changes frame_ or users_, and no event is raised.
    if (!accept(pulled)) return pulled.taken.status;
    const SceneFrame* previous = frame_;
    frame_ = pulled.taken.frame;
    // Users are compared by id. With 1 and 2 in the previous frame and 2 and 3 in the new one, 1
    // is lost, 3 is added and 2 keeps its state. On the first frame everybody is added.
    if (previous != nullptr)
      for (const SceneUser& u : previous->users)
        if (frame_->find(u.id) == nullptr) lost.push_back(u.id);
    for (const SceneUser& u : frame_->users)
      if (previous == nullptr || previous->find(u.id) == nullptr) added.push_back(u.id);
    for (XnUserID id : lost) {
      users_.erase(id);
      // The id must leave the queue along with its state: users_[id] in the search for due
      // calibrations below would otherwise create the erased entry again.
      calibrationOrder_.erase(std::remove(calibrationOrder_.begin(), calibrationOrder_.end(), id),
                              calibrationOrder_.end());
    }
    for (XnUserID id : added) {
      users_[id] = UserState{};
      users_[id].poseDetected = scene_.poseNeeded;  // raised below, for every user who appears
    }
    // Walks the queue in order of request, so calibrations that fall due together also finish in
    // that order. A user who is due but may not calibrate yet stays queued and is tried again at
    // the next update.
    for (XnUserID id : calibrationOrder_)
      if (users_[id].calibrationDue <= takes_ && mayCalibrate(users_[id])) due.push_back(id);
    // A second pass, because erasing from calibrationOrder_ inside the loop over it would
    // invalidate that loop's iterators.
    for (XnUserID id : due) {
      users_[id].calibrationDue = 0;
      calibrationOrder_.erase(std::find(calibrationOrder_.begin(), calibrationOrder_.end(), id));
    }
  }

  // Handlers run with no lock held: they call straight back into this node.
  for (XnUserID id : lost) {
    raiseLostUser(id);
    raiseUserExit(id);
  }
  // All new users are announced before the first pose event, so a pose handler gets an id that has
  // already been reported.
  for (XnUserID id : added) raiseNewUser(id);
  if (scene_.poseNeeded)
    for (XnUserID id : added) {
      // Single handlers and start/end pairs are kept in separate lists, so each new user is raised
      // on both. A null handler is skipped.
      poseDetected_.raise([id](XnModulePoseDetectionCallback h, void* c) {
        if (h) h(kPoseName, id, c);
      });
      posePair_.raise([id](const PoseHandlers& h, void* c) {
        if (h.start) h.start(kPoseName, id, c);
      });
    }
  for (XnUserID id : due) finishCalibration(id);
  return XN_STATUS_OK;
}

// Called without mutex_ held. It raises the start event, takes the lock only to settle the
// outcome, and raises the end event after letting go. The user is looked up between the two events
// because it may have gone while the start handlers ran.
void UserNode::finishCalibration(XnUserID id) {
  raiseCalibrationStart(id);
  bool ok;
  {
    checked::LockGuard lock(mutex_);
    auto it = users_.find(id);
    if (it == users_.end()) return;  // lost meanwhile: nothing to report
    // The attempt number is passed before it is raised, so the first attempt is number 0 and the
    // next is 1; the scene can thus fail one attempt and pass another.
    ok = scene_.calibrationSucceeds(id, it->second.calibrations++);
    // A failed attempt also cancels an earlier success, and StartTracking is then refused until a
    // later one succeeds.
    it->second.calibrated = ok;
  }
  const XnCalibrationStatus status = ok ? XN_CALIBRATION_STATUS_OK : kFailedCalibration;
  raiseCalibrationEnd(id, status, ok);
}

XnUInt32 UserNode::GetDataSize() { return 0; }

// ---- Users -------------------------------------------------------------------------------------

const SceneUser* UserNode::findUser(XnUserID user) const {
  // Callers hold mutex_ and use the result before releasing it, since it comes from the current
  // frame. Before the first frame no user is found.
  return frame_ == nullptr ? nullptr : frame_->find(user);
}

XnUInt16 UserNode::GetNumberOfUsers() {
  checked::LockGuard lock(mutex_);
  // Capped at 65535 so that the cast to 16 bits cannot wrap round.
  return frame_ == nullptr ? 0 : static_cast<XnUInt16>(std::min<size_t>(frame_->users.size(), 0xFFFF));
}

// count is the room in users on entry and the number of ids written on return. With three users
// and room for two, the first two are written and the call still succeeds.
XnStatus UserNode::GetUsers(XnUserID* users, XnUInt16& count) {
  checked::LockGuard lock(mutex_);
  // A frame can be scripted to make this call fail, which lets a caller's error path be exercised.
  if (frame_ != nullptr && frame_->extras().failUsers) {
    count = 0;
    return XN_STATUS_ERROR;
  }
  const size_t n = frame_ == nullptr ? 0 : std::min<size_t>(frame_->users.size(), count);
  if (n > 0 && users == nullptr) return XN_STATUS_NULL_OUTPUT_PTR;
  for (size_t i = 0; i < n; ++i) users[i] = frame_->users[i].id;
  count = static_cast<XnUInt16>(n);
  return XN_STATUS_OK;
}

// The torso joint serves as the centre of mass. Neither calibration nor tracking is needed, only
// presence in the current frame.
XnStatus UserNode::GetCoM(XnUserID user, XnPoint3D& com) {
  checked::LockGuard lock(mutex_);
  const SceneUser* u = findUser(user);
  if (u == nullptr) return XN_STATUS_NO_SUCH_USER;
  // Joints are numbered from 1 but stored from index 0.
  const Position& torso = u->joints[XN_SKEL_TORSO - 1];
  com = {torso.x, torso.y, torso.z};
  return XN_STATUS_OK;
}

XnStatus UserNode::GetUserPixels(XnUserID user, XnSceneMetaData* scene) {
  if (scene == nullptr || scene->pMap == nullptr) return XN_STATUS_NULL_OUTPUT_PTR;
  uint32_t width = 640, height = 480;
  // Asked before mutex_ is taken, so the depth node is not called with this node's lock held.
  if (depth_ != nullptr) depth_->outputSize(width, height);
  checked::LockGuard lock(mutex_);
  // User 0 means the labels of everybody and needs no such user in the frame.
  if (user != 0 && findUser(user) == nullptr) return XN_STATUS_NO_SUCH_USER;
  // The labels are painted once per take-in and kept, so asking for several users in turn costs
  // one painting. A change of output size, say from 307200 pixels to 76800, forces a new one.
  if (labelsTake_ != takes_ || labels_.size() != static_cast<size_t>(width) * height) {
    painter_.paint(frame_, 0, width, height, scratchDepth_, labels_, false);
    labelsTake_ = takes_;
  }
  const std::vector<uint16_t>* out = &labels_;
  // One user's pixels are picked into a second buffer, so labels_ stays whole for the next call.
  // For user 2, the labels 0 1 2 2 become 0 0 2 2.
  if (user != 0) {
    labelsOne_.resize(labels_.size());
    for (size_t i = 0; i < labels_.size(); ++i) labelsOne_[i] = labels_[i] == user ? labels_[i] : 0;
    out = &labelsOne_;
  }
  sceneOutput_.nTimestamp = timestampUs_;
  // Numbers the picture by take-ins, not by the frame's position in the scene.
  sceneOutput_.nFrameID = static_cast<XnUInt32>(takes_);
  sceneOutput_.nDataSize = static_cast<XnUInt32>(out->size() * sizeof(XnLabel));
  sceneOutput_.bIsNew = TRUE;
  XnMapMetaData& map = *scene->pMap;
  if (map.pOutput != nullptr) *map.pOutput = sceneOutput_;
  map.Res.X = width;
  map.Res.Y = height;
  map.Offset.X = map.Offset.Y = 0;
  map.FullRes.X = width;
  map.FullRes.Y = height;
  map.PixelFormat = XN_PIXEL_FORMAT_GRAYSCALE_16_BIT;
  map.nFPS = feed()->nominalFps();
  // Points into this node's own buffer, not at a copy: a later call may overwrite it, so the
  // caller has to read it before asking again.
  scene->pData = out->data();
  return XN_STATUS_OK;
}

// ---- Skeleton ----------------------------------------------------------------------------------

XnBool UserNode::IsJointAvailable(XnSkeletonJoint joint) { return scene_.deliversJoint(joint); }

XnBool UserNode::IsProfileAvailable(XnSkeletonProfile profile) {
  // Relies on the profile constants being consecutive, from none to head and hands.
  return profile >= XN_SKEL_PROFILE_NONE && profile <= XN_SKEL_PROFILE_HEAD_HANDS;
}

XnStatus UserNode::SetSkeletonProfile(XnSkeletonProfile profile) {
  if (!IsProfileAvailable(profile)) return XN_STATUS_BAD_PARAM;
  {
    checked::LockGuard lock(mutex_);
    // Replaces the whole set, including joints switched one by one through SetJointActive.
    activeJoints_ = profileMask(profile);
  }
  raiseJointConfigurationChange();
  return XN_STATUS_OK;
}

XnStatus UserNode::SetJointActive(XnSkeletonJoint joint, XnBool state) {
  // The check keeps the shifts below within bits 1 to 24 of the mask.
  if (joint < 1 || joint > kJointCount) return XN_STATUS_BAD_PARAM;
  {
    checked::LockGuard lock(mutex_);
    if (state) activeJoints_ |= 1u << joint;
    else activeJoints_ &= ~(1u << joint);
  }
  raiseJointConfigurationChange();
  return XN_STATUS_OK;
}

XnBool UserNode::IsJointActive(XnSkeletonJoint joint) {
  if (joint < 1 || joint > kJointCount) return FALSE;
  checked::LockGuard lock(mutex_);
  // A joint can be switched on although the scene does not deliver it; it still reads as inactive.
  // The shift binds before the &: mask 0x8202 shifted by 9 is 0x41, whose lowest bit is set, so
  // joint 9 is on.
  return (activeJoints_ >> joint & 1u) && scene_.deliversJoint(joint);
}

// count is the room in joints on entry and the number written on return. When the room runs out,
// the lowest joint numbers are kept and the call still succeeds.
XnStatus UserNode::EnumerateActiveJoints(XnSkeletonJoint* joints, XnUInt16& count) {
  checked::LockGuard lock(mutex_);
  XnUInt16 n = 0;
  for (int j = 1; j <= kJointCount; ++j) {
    if (!((activeJoints_ >> j & 1u) && scene_.deliversJoint(j))) continue;
    if (n >= count) break;
    // Reached only when there is a joint to write and room for it, so a null array with a count of
    // 0 is accepted.
    if (joints == nullptr) return XN_STATUS_NULL_OUTPUT_PTR;
    joints[n++] = static_cast<XnSkeletonJoint>(j);
  }
  count = n;
  return XN_STATUS_OK;
}

// The one gate for all three skeleton getters. The order of checks decides what the caller learns:
// an unknown user first, then one not being tracked, then a joint that is off or not delivered.
// out is written only on success, as a copy that stays valid after the lock is released.
XnStatus UserNode::readJoint(XnUserID user, XnSkeletonJoint joint, Position& out) {
  checked::LockGuard lock(mutex_);
  const SceneUser* u = findUser(user);
  auto it = users_.find(user);
  if (u == nullptr || it == users_.end()) return XN_STATUS_NO_SUCH_USER;
  if (!it->second.tracked) return XN_STATUS_USER_IS_NOT_BEING_TRACKED;
  if (!scene_.deliversJoint(joint) || !(activeJoints_ >> joint & 1u)) return XN_STATUS_JOINT_IS_NOT_ACTIVE;
  out = u->joints[joint - 1];
  return XN_STATUS_OK;
}

namespace {
// Scene frames hold joint positions and no rotations, so every joint is given the same upright
// orientation with full confidence.
void identityOrientation(XnSkeletonJointOrientation& out) {
  static const XnFloat kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::memcpy(out.orientation.elements, kIdentity, sizeof kIdentity);
  out.fConfidence = 1.0f;
}
}  // namespace

// A joint that cannot be delivered leaves the caller's record as it was, as real trackers do.
XnStatus UserNode::GetSkeletonJoint(XnUserID user, XnSkeletonJoint joint,
                                    XnSkeletonJointTransformation& out) {
  Position p;
  XnStatus status = readJoint(user, joint, p);
  if (status != XN_STATUS_OK) return status;
  out.position.position = {p.x, p.y, p.z};
  out.position.fConfidence = 1.0f;
  identityOrientation(out.orientation);
  return XN_STATUS_OK;
}

XnStatus UserNode::GetSkeletonJointPosition(XnUserID user, XnSkeletonJoint joint,
                                            XnSkeletonJointPosition& out) {
  Position p;
  XnStatus status = readJoint(user, joint, p);
  if (status != XN_STATUS_OK) return status;
  out.position = {p.x, p.y, p.z};
  out.fConfidence = 1.0f;
  return XN_STATUS_OK;
}

XnStatus UserNode::GetSkeletonJointOrientation(XnUserID user, XnSkeletonJoint joint,
                                               XnSkeletonJointOrientation& out) {
  // The position is thrown away; the read is made for its checks, so orientation and position fail
  // in the same cases.
  Position p;
  XnStatus status = readJoint(user, joint, p);
  if (status != XN_STATUS_OK) return status;
  identityOrientation(out);
  return XN_STATUS_OK;
}

XnBool UserNode::IsTracking(XnUserID user) {
  checked::LockGuard lock(mutex_);
  auto it = users_.find(user);
  return it != users_.end() && it->second.tracked;
}

XnBool UserNode::IsCalibrated(XnUserID user) {
  checked::LockGuard lock(mutex_);
  auto it = users_.find(user);
  return it != users_.end() && it->second.calibrated;
}

XnBool UserNode::IsCalibrating(XnUserID user) {
  checked::LockGuard lock(mutex_);
  auto it = users_.find(user);
  // A due take-in other than 0 marks a waiting request. UpdateData sets it back to 0 before
  // finishCalibration runs, so this is already false when the start handlers are called, unless
  // calibration is requested again.
  return it != users_.end() && it->second.calibrationDue != 0;
}

XnStatus UserNode::RequestCalibration(XnUserID user, XnBool force) {
  checked::LockGuard lock(mutex_);
  auto it = users_.find(user);
  if (it == users_.end()) return XN_STATUS_NO_SUCH_USER;
  UserState& s = it->second;
  // A repeated request without force keeps its due take-in and its place in the queue. With force
  // it starts over at the back: with 5 calibration frames, asked at take-in 10 and forced at 12,
  // it is due at 17, not 15.
  if (s.calibrationDue != 0) {
    if (!force) return XN_STATUS_OK;  // already calibrating
    // Erasing relies on the id being queued while calibrationDue is not 0, for erasing end() is
    // undefined. Change the two together.
    calibrationOrder_.erase(std::find(calibrationOrder_.begin(), calibrationOrder_.end(), user));
  }
  // Counted in take-ins, so a calibration asked for during the update that took in frame n ends
  // in the update that takes in frame n + D.
  s.calibrationDue = takes_ + scene_.calibrationFrames;
  calibrationOrder_.push_back(user);
  return XN_STATUS_OK;
}

// Drops only a waiting request: an earlier successful calibration stands, and no event is raised.
// With nothing waiting the call still succeeds.
XnStatus UserNode::AbortCalibration(XnUserID user) {
  checked::LockGuard lock(mutex_);
  auto it = users_.find(user);
  if (it == users_.end()) return XN_STATUS_NO_SUCH_USER;
  if (it->second.calibrationDue != 0) {
    it->second.calibrationDue = 0;
    calibrationOrder_.erase(std::find(calibrationOrder_.begin(), calibrationOrder_.end(), user));
  }
  return XN_STATUS_OK;
}

// Calibration data are not kept: every user calibrates afresh.
XnStatus UserNode::SaveCalibrationDataToFile(XnUserID, const XnChar*) { return XN_STATUS_NOT_IMPLEMENTED; }
XnStatus UserNode::LoadCalibrationDataFromFile(XnUserID, const XnChar*) { return XN_STATUS_NOT_IMPLEMENTED; }
XnStatus UserNode::SaveCalibrationData(XnUserID, XnUInt32) { return XN_STATUS_NOT_IMPLEMENTED; }
XnStatus UserNode::LoadCalibrationData(XnUserID, XnUInt32) { return XN_STATUS_NOT_IMPLEMENTED; }
// Succeeds because nothing is stored, so there is nothing to clear.
XnStatus UserNode::ClearCalibrationData(XnUInt32) { return XN_STATUS_OK; }
XnBool UserNode::IsCalibrationData(XnUInt32) { return FALSE; }

XnStatus UserNode::StartTracking(XnUserID user) {
  checked::LockGuard lock(mutex_);
  auto it = users_.find(user);
  if (it == users_.end()) return XN_STATUS_NO_SUCH_USER;
  // Tracking has to wait for a successful calibration, so it can first be started from the
  // calibration end handler.
  if (!it->second.calibrated) return XN_STATUS_INVALID_OPERATION;
  it->second.tracked = true;
  return XN_STATUS_OK;
}

// The calibration is kept, so tracking can be started again without a new one.
XnStatus UserNode::StopTracking(XnUserID user) {
  checked::LockGuard lock(mutex_);
  auto it = users_.find(user);
  if (it == users_.end()) return XN_STATUS_NO_SUCH_USER;
  it->second.tracked = false;
  return XN_STATUS_OK;
}

// Discards calibration, tracking and any waiting request while the user stays present; no event is
// raised.
XnStatus UserNode::Reset(XnUserID user) {
  checked::LockGuard lock(mutex_);
  auto it = users_.find(user);
  if (it == users_.end()) return XN_STATUS_NO_SUCH_USER;
  // Done before the state is replaced, while the old calibrationDue still tells whether the user
  // is queued.
  if (it->second.calibrationDue != 0)
    calibrationOrder_.erase(std::find(calibrationOrder_.begin(), calibrationOrder_.end(), user));
  // The pose belongs to the user's presence, not to its calibration: it stays.
  UserState fresh;
  fresh.poseDetected = it->second.poseDetected;
  fresh.poseAcknowledged = it->second.poseAcknowledged;
  it->second = fresh;
  return XN_STATUS_OK;
}

XnBool UserNode::NeedPoseForCalibration() { return scene_.poseNeeded; }

XnStatus UserNode::GetCalibrationPose(XnChar* pose) {
  if (pose == nullptr) return XN_STATUS_NULL_OUTPUT_PTR;
  // No buffer length is passed in, so the caller must provide at least 4 bytes for "Psi" and its
  // terminator.
  std::strcpy(pose, scene_.poseNeeded ? kPoseName : "");
  return XN_STATUS_OK;
}

// Accepted without effect: joints are handed out just as the frame holds them.
XnStatus UserNode::SetSmoothing(XnFloat) { return XN_STATUS_OK; }

// ---- Pose detection ----------------------------------------------------------------------------
// One pose, "Psi"; every user who appears is seen in it (when the scene needs a pose at all), and
// calibrates only once the caller has acknowledged that by stopping pose detection for the user.

XnUInt32 UserNode::GetNumberOfPoses() { return 1; }

XnStatus UserNode::GetAvailablePoses(XnChar** poses, XnUInt32& count) {
  // This form carries no buffer length, so the caller's buffer is taken to hold XN_MAX_NAME_LENGTH
  // characters.
  return GetAllAvailablePoses(poses, XN_MAX_NAME_LENGTH, count);
}

XnStatus UserNode::GetAllAvailablePoses(XnChar** poses, XnUInt32 nameLength, XnUInt32& count) {
  if (count < 1) return XN_STATUS_OUTPUT_BUFFER_OVERFLOW;
  // The name's length must be strictly below nameLength to leave room for the terminator: "Psi"
  // needs 4.
  if (poses == nullptr || poses[0] == nullptr || nameLength <= std::strlen(kPoseName))
    return XN_STATUS_BAD_PARAM;
  std::strcpy(poses[0], kPoseName);
  count = 1;
  return XN_STATUS_OK;
}

// Only checks that the user exists. The pose is reported by UpdateData when the user appears,
// whether or not detection was started.
XnStatus UserNode::StartPoseDetection(const XnChar*, XnUserID user) {
  checked::LockGuard lock(mutex_);
  if (users_.count(user) == 0) return XN_STATUS_NO_SUCH_USER;
  return XN_STATUS_OK;
}
// Stopping detection for a user seen in the pose acknowledges the pose: a calibration requested
// before then is due calibration-frames take-ins after this one at the earliest.
XnStatus UserNode::StopPoseDetection(XnUserID user) {
  checked::LockGuard lock(mutex_);
  auto it = users_.find(user);
  if (it == users_.end()) return XN_STATUS_NO_SUCH_USER;
  UserState& s = it->second;
  // Only the first stop counts as the acknowledgement, so later ones do not put the calibration
  // off again. With 5 calibration frames, a request made at take-in 10 is due at 15; acknowledged
  // at 12, it moves to 17.
  if (s.poseDetected && !s.poseAcknowledged) {
    s.poseAcknowledged = true;
    if (s.calibrationDue != 0)
      s.calibrationDue = std::max(s.calibrationDue, takes_ + scene_.calibrationFrames);
  }
  return XN_STATUS_OK;
}
XnStatus UserNode::StopSinglePoseDetection(XnUserID user, const XnChar*) { return StopPoseDetection(user); }

XnStatus UserNode::RegisterToPoseDetectionCallbacks(XnModulePoseDetectionCallback start,
                                                    XnModulePoseDetectionCallback end, void* cookie,
                                                    XnCallbackHandle& cb) {
  // Both handlers form one entry, so a single handle removes them together.
  return posePair_.add({start, end}, cookie, cb);
}
void UserNode::UnregisterFromPoseDetectionCallbacks(XnCallbackHandle cb) { posePair_.remove(cb); }
XnStatus UserNode::RegisterToPoseDetectionInProgress(XnModulePoseDetectionInProgressCallback h, void* cookie,
                                                     XnCallbackHandle& cb) {
  return poseProgress_.add(h, cookie, cb);
}
void UserNode::UnregisterFromPoseDetectionInProgress(XnCallbackHandle cb) { poseProgress_.remove(cb); }
// These handlers are raised only in the update in which a user appears, so one registered later
// hears nothing of users already present.
XnStatus UserNode::RegisterToPoseDetected(XnModulePoseDetectionCallback h, void* cookie,
                                          XnCallbackHandle& cb) {
  return poseDetected_.add(h, cookie, cb);
}
XnStatus UserNode::RegisterToOutOfPose(XnModulePoseDetectionCallback h, void* cookie, XnCallbackHandle& cb) {
  return outOfPose_.add(h, cookie, cb);
}
void UserNode::UnregisterFromPoseDetected(XnCallbackHandle cb) { poseDetected_.remove(cb); }
void UserNode::UnregisterFromOutOfPose(XnCallbackHandle cb) { outOfPose_.remove(cb); }

}  // namespace simsensor
