#include "scene_recorder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>

namespace {

// The longest text formatScene writes for one user line: "user 65535", 72 numbers of at most 16
// characters each (" %.9g"), the newline; and for a frame's own lines.
constexpr size_t kUserLineBoundBytes = 11 + 72 * 16 + 1;
constexpr size_t kFrameLinesBoundBytes = 64;
constexpr size_t kHeaderBoundBytes = 4096;
// OpenNI gives up waiting for a frame after 2000 ms: a sensor that delivers nothing for a while.
// Such an update is not a frame of the scene.
constexpr XnStatus kNoFrameYet = XN_STATUS_WAIT_DATA_TIMEOUT;
constexpr std::chrono::milliseconds kAfterFailedUpdate{10};  // as posewire waits after one
constexpr XnUInt16 kUserBufferSize = 64;                     // more than any tracker reports
constexpr uint32_t kMinRate = 1, kMaxRate = 1000;            // frames per second the format accepts
constexpr uint32_t kFallbackRate = 30;                       // fps, when nothing says otherwise
constexpr uint32_t kMaxCalibrationFrames = 100000;

}  // namespace

bool SceneRecorder::Start(const std::string& oni, std::string& error) {
  if (!session_.Start(oni, this, "posewire-record", error)) return false;
  textBound_ = kHeaderBoundBytes;
  return true;
}

bool SceneRecorder::Full() const {
  return textBound_ + kFrameLinesBoundBytes + simsensor::kMaxUsersPerFrame * kUserLineBoundBytes >
         simsensor::kMaxSceneBytes;
}

void SceneRecorder::OnNewUser(XnUserID user) {
  present_.insert(user);
  calibrationRequestFrame_[user] = scene_.frames.size();
}

void SceneRecorder::OnLostUser(XnUserID user) {
  // A user who comes back is new to the tracker, whose calibration outcomes start again: the
  // scene's `calibration` line keeps those of the first stay.
  present_.erase(user);
  outcomesClosed_[user] = true;
  untracked_.erase(user);  // never tracked this stay: its slots keep the centre of mass
  calibrationRequestFrame_.erase(user);
}

void SceneRecorder::OnCalibrationComplete(XnUserID user, bool ok) {
  if (!outcomesClosed_[user]) scene_.calibration[user].push_back(ok);
  auto request = calibrationRequestFrame_.find(user);
  if (request != calibrationRequestFrame_.end() && calibrationFrames_ < 0)
    calibrationFrames_ = static_cast<long>(scene_.frames.size() - request->second);
  // The session asks again after a failure.
  if (!ok) calibrationRequestFrame_[user] = scene_.frames.size();
}

void SceneRecorder::RecordNextFrame() {
  const XnStatus status = session_.WaitAndUpdate();
  if (status == kNoFrameYet) return;
  const auto now = std::chrono::steady_clock::now();
  if (scene_.frames.empty()) firstFrame_ = now;
  lastFrame_ = now;
  simsensor::SceneFrame frame;
  if (status != XN_STATUS_OK) {
    // The sensor failed this update and took in nothing: replayed, the same update fails. A sensor
    // that fails at once every time is not spun on.
    frame.more().failUpdate = true;
    std::this_thread::sleep_for(kAfterFailedUpdate);
  } else {
    RecordUsers(frame);
  }
  textBound_ += kFrameLinesBoundBytes + frame.users.size() * kUserLineBoundBytes;
  scene_.frames.push_back(std::move(frame));
}

void SceneRecorder::RecordUsers(simsensor::SceneFrame& frame) {
  XnUserID ids[kUserBufferSize];
  XnUInt16 count = kUserBufferSize;
  if (session_.Users().GetUsers(ids, count) != XN_STATUS_OK) {
    // The tracker would not list its users: replayed, the listing fails again. Those of the frame
    // before who have not been lost are still there and can be read by id.
    frame.more().failUsers = true;
    count = 0;
    if (!scene_.frames.empty())
      for (const simsensor::SceneUser& u : scene_.frames.back().users)
        if (present_.count(u.id) != 0) ids[count++] = u.id;
  }
  count = static_cast<XnUInt16>(std::min<size_t>(count, simsensor::kMaxUsersPerFrame));
  xn::SkeletonCapability skeleton = session_.Skeleton();
  for (XnUInt16 i = 0; i < count; ++i) {
    if (ids[i] == 0 || ids[i] > simsensor::kMaxUserId) continue;
    simsensor::SceneUser user;
    user.id = ids[i];
    if (skeleton.IsTracking(ids[i])) {
      for (int j = 1; j <= simsensor::kJointCount; ++j) {
        XnSkeletonJointPosition p;
        if (skeleton.GetSkeletonJointPosition(ids[i], static_cast<XnSkeletonJoint>(j), p) != XN_STATUS_OK)
          continue;  // not delivered: stays at zero, and out of the scene's `joints`
        user.joints[j - 1] = {p.position.X, p.position.Y, p.position.Z};
        deliveredMask_ |= 1u << j;
      }
      FillUntracked(user.id, user);
    } else {
      // Not tracked yet: the body stands where the tracker sees the user until its first tracked
      // pose is known, which then fills these frames.
      XnPoint3D com = {0, 0, 0};
      session_.Users().GetCoM(ids[i], com);
      user.joints.fill({com.X, com.Y, com.Z});
      untracked_[user.id].push_back({scene_.frames.size(), frame.users.size()});
    }
    frame.users.push_back(user);
  }
}

void SceneRecorder::FillUntracked(uint32_t user, const simsensor::SceneUser& tracked) {
  auto pending = untracked_.find(user);
  if (pending == untracked_.end()) return;
  for (const Pending& at : pending->second) scene_.frames[at.frame].users[at.slot].joints = tracked.joints;
  untracked_.erase(pending);
}

simsensor::Scene SceneRecorder::Finish() {
  simsensor::Scene scene = scene_;
  scene.lockstep = false;
  scene.loop = false;
  scene.poseNeeded = false;
  if (deliveredMask_ != 0) scene.jointMask = deliveredMask_;
  // The last outcome repeats: a run of equal ones at the end says the same as one.
  for (auto& [user, outcomes] : scene.calibration)
    while (outcomes.size() >= 2 && outcomes[outcomes.size() - 2] == outcomes.back()) outcomes.pop_back();
  if (calibrationFrames_ >= 1)
    scene.calibrationFrames =
        static_cast<uint32_t>(std::min<long>(calibrationFrames_, kMaxCalibrationFrames));
  uint32_t rate = session_.DepthFps();
  if (rate == 0) {
    // No depth generator to ask: the rate the frames came at.
    const double seconds = std::chrono::duration<double>(lastFrame_ - firstFrame_).count();
    rate = scene.frames.size() >= 2 && seconds > 0
               ? static_cast<uint32_t>(std::lround(static_cast<double>(scene.frames.size() - 1) / seconds))
               : kFallbackRate;
  }
  scene.rate = std::clamp(rate, kMinRate, kMaxRate);
  return scene;
}
