// One frame of posewire-stream: every user the user generator reports, with the joints it delivers,
// and the events since the frame before; and the two forms it goes out in, a JSON line and an OSC
// bundle. Both carry the same 32-bit floats: JSON with enough digits to read each back exactly.
#pragma once

#include <XnCppWrapper.h>
#include <lo/lo.h>

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "osc_output.h"
#include "user_session.h"

constexpr int kStreamJointCount = 15;

struct StreamJointInfo {
  XnSkeletonJoint joint;
  const char* name;  // right and left as OpenNI names them
};

// The joints typical trackers deliver, in the order they are sent.
constexpr std::array<StreamJointInfo, kStreamJointCount> kStreamJoints = {{
    {XN_SKEL_HEAD, "head"},
    {XN_SKEL_NECK, "neck"},
    {XN_SKEL_TORSO, "torso"},
    {XN_SKEL_LEFT_SHOULDER, "left_shoulder"},
    {XN_SKEL_LEFT_ELBOW, "left_elbow"},
    {XN_SKEL_LEFT_HAND, "left_hand"},
    {XN_SKEL_RIGHT_SHOULDER, "right_shoulder"},
    {XN_SKEL_RIGHT_ELBOW, "right_elbow"},
    {XN_SKEL_RIGHT_HAND, "right_hand"},
    {XN_SKEL_LEFT_HIP, "left_hip"},
    {XN_SKEL_LEFT_KNEE, "left_knee"},
    {XN_SKEL_LEFT_FOOT, "left_foot"},
    {XN_SKEL_RIGHT_HIP, "right_hip"},
    {XN_SKEL_RIGHT_KNEE, "right_knee"},
    {XN_SKEL_RIGHT_FOOT, "right_foot"},
}};
static_assert(kStreamJoints.size() == kStreamJointCount);

enum class StreamEventKind {
  NewUser,
  LostUser,
  Exit,
  ReEnter,
  CalibrationStart,
  CalibrationOk,
  CalibrationFail,
  TrackingStart
};

struct StreamEventInfo {
  StreamEventKind kind;
  const char* name;  // the JSON "event" and, after a '/', the OSC address
};
constexpr std::array<StreamEventInfo, 8> kStreamEvents = {{
    {StreamEventKind::NewUser, "new_user"},
    {StreamEventKind::LostUser, "lost_user"},
    {StreamEventKind::Exit, "exit_user"},
    {StreamEventKind::ReEnter, "reenter_user"},
    {StreamEventKind::CalibrationStart, "calib_start"},
    {StreamEventKind::CalibrationOk, "calib_ok"},
    {StreamEventKind::CalibrationFail, "calib_fail"},
    {StreamEventKind::TrackingStart, "new_skel"},
}};

struct StreamEvent {
  StreamEventKind kind;
  uint32_t user;
};

struct StreamJoint {
  bool delivered = false;
  float x = 0, y = 0, z = 0;  // m, mirrored, y up; mm as OpenNI gives them with raw
  float confidence = 0;
};

struct StreamUser {
  uint32_t id = 0;
  const char* state = "";  // "tracking", "calibrating", "out" (exited, not lost yet), "found"
  std::array<StreamJoint, kStreamJointCount> joints;
};

struct StreamFrame {
  uint64_t number = 0;      // 1 for the first frame streamed
  struct timespec time {};  // when the update delivered it (CLOCK_REALTIME)
  bool raw = false;
  std::vector<StreamUser> users;
  std::vector<StreamEvent> events;
};

// Collects the session's events for the next frame, and which users are out of the picture.
class StreamEventLog : public UserSessionListener {
 public:
  void OnNewUser(XnUserID user) override { Add(StreamEventKind::NewUser, user); }
  void OnLostUser(XnUserID user) override;
  void OnUserExit(XnUserID user) override;
  void OnUserReEnter(XnUserID user) override;
  void OnCalibrationStart(XnUserID user) override { Add(StreamEventKind::CalibrationStart, user); }
  void OnCalibrationComplete(XnUserID user, bool ok) override {
    Add(ok ? StreamEventKind::CalibrationOk : StreamEventKind::CalibrationFail, user);
  }
  void OnTrackingStart(XnUserID user) override { Add(StreamEventKind::TrackingStart, user); }

  std::vector<StreamEvent> Take();
  bool IsOut(uint32_t user) const;

 private:
  void Add(StreamEventKind kind, uint32_t user) { events_.push_back({kind, user}); }
  std::vector<StreamEvent> events_;
  std::vector<uint32_t> out_;
};

// Reads every user of the session's user generator after an update.
void CaptureUsers(UserSession& session, const StreamEventLog& log, bool raw, StreamFrame& frame);

// One line of JSON, newline included.
std::string FormatJson(const StreamFrame& frame);

// The frame as one OSC bundle time-tagged with the frame's time, each joint as
// /joint name user x y z confidence (OscLayout::Joint) or /posewire/USER/NAME x y z confidence
// (OscLayout::Address); the caller frees it with lo_bundle_free_recursive.
lo_bundle BuildOscBundle(const StreamFrame& frame, OscLayout layout);
