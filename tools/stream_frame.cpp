/*
 * Turns one sensor update into a StreamFrame and that frame into its two outgoing forms. The
 * session's callbacks fill StreamEventLog between frames: events queue up until Take empties the
 * queue, while the list of users who are out lives on from frame to frame. CaptureUsers reads the
 * user generator after an update and asks the log only which users are out; the frame's number,
 * time and events are left to its caller. FormatJson and BuildOscBundle just read a filled frame,
 * so one frame can go out in both forms.
 */
#include "stream_frame.h"

#include <algorithm>

#include "append_printf.h"

namespace {

constexpr XnUInt16 kUserBufferSize = 64;  // more than any tracker reports
constexpr float kMetresPerMillimetre = 0.001f;
// Seconds from the OSC (NTP) epoch, 1900, to the Unix epoch, 1970.
constexpr uint64_t kNtpUnixOffsetS = 2208988800u;

const char* EventName(StreamEventKind kind) {
  for (const StreamEventInfo& e : kStreamEvents)
    if (e.kind == kind) return e.name;
  // Reached only by a kind without a row in kStreamEvents; each kind declared now has one.
  return "?";
}

}  // namespace

void StreamEventLog::OnLostUser(XnUserID user) {
  Add(StreamEventKind::LostUser, user);
  // A lost id leaves the list too, or a later user given the same number would start as "out".
  out_.erase(std::remove(out_.begin(), out_.end(), user), out_.end());
}

void StreamEventLog::OnUserExit(XnUserID user) {
  Add(StreamEventKind::Exit, user);
  // A repeated exit is logged again as an event, but the id is listed once.
  if (!IsOut(user)) out_.push_back(user);
}

void StreamEventLog::OnUserReEnter(XnUserID user) {
  Add(StreamEventKind::ReEnter, user);
  out_.erase(std::remove(out_.begin(), out_.end(), user), out_.end());
}

std::vector<StreamEvent> StreamEventLog::Take() {
  std::vector<StreamEvent> taken;
  // The swap leaves events_ empty, so each event is handed out once; out_ is untouched.
  taken.swap(events_);
  return taken;
}

bool StreamEventLog::IsOut(uint32_t user) const {
  return std::find(out_.begin(), out_.end(), user) != out_.end();
}

void CaptureUsers(UserSession& session, const StreamEventLog& log, bool raw, StreamFrame& frame) {
  frame.raw = raw;
  // Cleared before the listing, so that a reused frame keeps no old users when the listing fails.
  frame.users.clear();
  XnUserID ids[kUserBufferSize];
  XnUInt16 count = kUserBufferSize;
  // A failed listing says nothing about which ids it wrote: a frame without users.
  if (session.Users().GetUsers(ids, count) != XN_STATUS_OK) return;
  // GetUsers takes the capacity in count and returns the number there; the cap keeps ids[i] inside
  // the buffer.
  count = std::min(count, kUserBufferSize);
  xn::SkeletonCapability skeleton = session.Skeleton();
  for (XnUInt16 i = 0; i < count; ++i) {
    StreamUser user;
    user.id = ids[i];
    const bool tracking = skeleton.IsTracking(ids[i]);
    // The first match wins: a user who has exited but is still tracked reads "tracking", not
    // "out".
    user.state = tracking                         ? "tracking"
                 : skeleton.IsCalibrating(ids[i]) ? "calibrating"
                 : log.IsOut(ids[i])              ? "out"
                                                  : "found";
    // Without tracking the loop never runs, and the joints keep their default of not delivered.
    for (int j = 0; tracking && j < kStreamJointCount; ++j) {
      XnSkeletonJointPosition p{};
      if (skeleton.GetSkeletonJointPosition(ids[i], kStreamJoints[j].joint, p) != XN_STATUS_OK) continue;
      StreamJoint& out = user.joints[j];
      out.delivered = true;
      out.confidence = p.fConfidence;
      if (raw) {
        out.x = p.position.X;
        out.y = p.position.Y;
        out.z = p.position.Z;
      } else {
        // As posewire delivers its joints: mirrored left to right, millimetres to metres.
        out.x = static_cast<float>(-static_cast<double>(p.position.X) * kMetresPerMillimetre);
        // Two floats multiply exactly in a double, so only the cast back rounds: 1500 mm becomes
        // 1.5 m.
        out.y = static_cast<float>(static_cast<double>(p.position.Y) * kMetresPerMillimetre);
        out.z = static_cast<float>(static_cast<double>(p.position.Z) * kMetresPerMillimetre);
      }
    }
    frame.users.push_back(user);
  }
}

std::string FormatJson(const StreamFrame& frame) {
  std::string out;
  out.reserve(256 + frame.users.size() * 1024);
  AppendPrintf(out, "{\"time\":%lld.%06ld,\"frame\":%llu,\"units\":\"%s\",\"users\":[",
               static_cast<long long>(frame.time.tv_sec), frame.time.tv_nsec / 1000,
               static_cast<unsigned long long>(frame.number), frame.raw ? "mm" : "m");
  for (size_t u = 0; u < frame.users.size(); ++u) {
    const StreamUser& user = frame.users[u];
    AppendPrintf(out, "%s{\"id\":%u,\"state\":\"%s\",\"joints\":{", u ? "," : "", user.id, user.state);
    // The comma cannot hang on j == 0, since the head may be missing while later joints are
    // delivered.
    bool first = true;
    for (int j = 0; j < kStreamJointCount; ++j) {
      const StreamJoint& p = user.joints[j];
      if (!p.delivered) continue;
      // %.9g: 9 significant digits read back as the same 32-bit float.
      AppendPrintf(out, "%s\"%s\":[%.9g,%.9g,%.9g,%.9g]", first ? "" : ",", kStreamJoints[j].name, p.x, p.y,
                   p.z, p.confidence);
      first = false;
    }
    out += "}}";
  }
  out += "],\"events\":[";
  for (size_t e = 0; e < frame.events.size(); ++e)
    AppendPrintf(out, "%s{\"event\":\"%s\",\"user\":%u}", e ? "," : "", EventName(frame.events[e].kind),
                 frame.events[e].user);
  out += "]}\n";
  return out;
}

lo_bundle BuildOscBundle(const StreamFrame& frame, OscLayout layout) {
  lo_timetag tag;
  tag.sec = static_cast<uint32_t>(static_cast<uint64_t>(frame.time.tv_sec) + kNtpUnixOffsetS);
  // The fraction counts steps of 2^-32 s: 500000000 ns gives 2147483648, half of the range.
  // Nanoseconds stay below 2^30, so the shift fits 64 bits.
  tag.frac = static_cast<uint32_t>((static_cast<uint64_t>(frame.time.tv_nsec) << 32) / 1000000000u);
  lo_bundle bundle = lo_bundle_new(tag);
  // The bundle keeps the messages (freed with it) and copies the paths.
  lo_message head = lo_message_new();
  lo_message_add_int32(head, static_cast<int32_t>(frame.number));
  // Counts all listed users, including those without a delivered joint, who get no joint message
  // below.
  lo_message_add_int32(head, static_cast<int32_t>(frame.users.size()));
  lo_bundle_add_message(bundle, "/posewire/frame", head);
  for (const StreamEvent& e : frame.events) {
    lo_message message = lo_message_new();
    lo_message_add_int32(message, static_cast<int32_t>(e.user));
    lo_bundle_add_message(bundle, (std::string("/") + EventName(e.kind)).c_str(), message);
  }
  for (const StreamUser& user : frame.users) {
    for (int j = 0; j < kStreamJointCount; ++j) {
      const StreamJoint& p = user.joints[j];
      if (!p.delivered) continue;
      lo_message message = lo_message_new();
      std::string path = "/joint";
      if (layout == OscLayout::Joint) {
        lo_message_add_string(message, kStreamJoints[j].name);
        lo_message_add_int32(message, static_cast<int32_t>(user.id));
      } else {
        path = "/posewire/" + std::to_string(user.id) + "/" + kStreamJoints[j].name;
      }
      lo_message_add_float(message, p.x);
      lo_message_add_float(message, p.y);
      lo_message_add_float(message, p.z);
      lo_message_add_float(message, p.confidence);
      lo_bundle_add_message(bundle, path.c_str(), message);
    }
  }
  return bundle;
}
