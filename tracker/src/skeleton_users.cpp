/*
 * Keeps a calibration and tracking state for each user and moves it on once a frame. Calls from
 * programs mostly leave a request or change stored state; update then drops users the frame no
 * longer lists, takes up requests, feeds running calibrations and refits tracked users.
 * Proportions link the two halves: a calibration, a slot or the caller supplies them, and
 * startTracking builds the fit from them. Completions caused between updates wait in pending_ for
 * the next one.
 */
#include "tracker/src/skeleton_users.h"

#include <algorithm>
#include <cmath>

namespace tracker {
namespace {

using Kind = SkeletonEvent::Kind;

JointSet joints(std::initializer_list<Joint> list) {
  JointSet set = 0;
  for (Joint j : list) set |= jointBit(j);
  return set;
}

// Why a calibration that ran out of time failed, from the frame it failed in.
CalibrationOutcome failureSeenIn(const PersonView& view) {
  const DepthGrid& grid = view.grid;
  bool seen = false, top = false, side = false;
  for (int gy = 0; gy < grid.height; ++gy)
    for (int gx = 0; gx < grid.width; ++gx) {
      if (view.userCells[static_cast<size_t>(gy) * grid.width + gx] != view.user) continue;
      seen = true;
      top = top || gy == 0;
      side = side || gx == 0 || gx == grid.width - 1;
    }
  if (!seen) return CalibrationOutcome::NotInView;
  // The top edge wins when a user touches several edges: one holding the corner cell gx = 0, gy =
  // 0 gives CutAtTop, not CutAtSide.
  if (top) return CalibrationOutcome::CutAtTop;
  if (side) return CalibrationOutcome::CutAtSide;
  return CalibrationOutcome::NotSeenWell;
}

float smoothed(float previous, float latest, float keep) {
  return static_cast<float>(static_cast<double>(keep) * previous + (1.0 - keep) * latest);
}

}  // namespace

JointSet profileJoints(JointProfile profile) {
  switch (profile) {
    case JointProfile::None:
      return 0;
    case JointProfile::All:
      return kAllJoints;
    case JointProfile::UpperBody:
      return joints({Joint::Head, Joint::Neck, Joint::Torso, Joint::LeftShoulder, Joint::LeftElbow,
                     Joint::LeftHand, Joint::RightShoulder, Joint::RightElbow, Joint::RightHand});
    case JointProfile::LowerBody:
      return joints({Joint::Torso, Joint::LeftHip, Joint::LeftKnee, Joint::LeftFoot, Joint::RightHip,
                     Joint::RightKnee, Joint::RightFoot});
    case JointProfile::HeadAndHands:
      return joints({Joint::Head, Joint::LeftHand, Joint::RightHand});
  }
  return 0;
}

// ---- Each frame --------------------------------------------------------------------------------

void SkeletonUsers::takeEndedCalibrations(std::vector<SkeletonEvent>& events) {
  // Holds completions from loaded calibrations as well as from aborts and resets. Clearing after
  // the copy raises each one once.
  events.insert(events.end(), pending_.begin(), pending_.end());
  pending_.clear();
}

void SkeletonUsers::update(const SegmentedFrame& frame, std::vector<SkeletonEvent>& events) {
  // Comes first so that an abort followed by a new request reads as Complete (Aborted), then
  // CalibrationStart, even within one update.
  takeEndedCalibrations(events);

  // Users the segmenter no longer holds are forgotten; new ones start with nothing.
  for (auto it = users_.begin(); it != users_.end();) {
    // Presence goes by id alone, whatever missedFrames says, so a user listed while out of view
    // keeps its calibration and its fit.
    const bool present = std::any_of(frame.users.begin(), frame.users.end(),
                                     [&](const TrackedUser& u) { return u.id == it->first; });
    it = present ? std::next(it) : users_.erase(it);
  }
  for (const TrackedUser& tracked : frame.users) {
    UserSkeleton& user = users_[tracked.id];
    const PersonView view{frame.grid, frame.userCells, tracked.id, frame.floor};
    calibrate(tracked.id, user, view, events);
    if (user.tracking()) fit(user, view, false);
  }
}

void SkeletonUsers::calibrate(uint32_t id, UserSkeleton& user, const PersonView& view,
                              std::vector<SkeletonEvent>& events) {
  const Request request = user.request;
  // Cleared before it is acted on, so a request is taken up once. Confirm is set only when
  // proportions exist, and nothing removes them while it waits without removing it too, so Ok
  // holds below.
  user.request = Request::None;
  if (request == Request::Confirm) {
    events.push_back({Kind::CalibrationStart, id});
    events.push_back({Kind::CalibrationComplete, id, CalibrationOutcome::Ok});
    return;
  }
  if (request == Request::Calibrate) {
    events.push_back({Kind::CalibrationStart, id});
    // No return here: the new calibration takes this same frame as its first.
    user.calibration.emplace(calibrationSettings_);
  }
  if (!user.calibration) return;
  switch (user.calibration->add(view)) {
    case CalibrationStep::NotYet:
      return;
    case CalibrationStep::Done:
      user.proportions = user.calibration->proportions();
      events.push_back({Kind::CalibrationComplete, id, CalibrationOutcome::Ok});
      break;
    case CalibrationStep::Failed:
      // Drops earlier proportions too: a calibrated user whose forced calibration fails must
      // calibrate again or be given proportions before startTracking works. A fit already running
      // is untouched.
      user.proportions.reset();
      events.push_back({Kind::CalibrationComplete, id, failureSeenIn(view)});
      break;
  }
  user.calibration.reset();
}

void SkeletonUsers::fit(UserSkeleton& user, const PersonView& view, bool first) const {
  user.fit->update(view);
  const Skeleton& latest = user.fit->skeleton();
  // On the first fit, published holds only defaults or an earlier run's pose, and blending would
  // drag the new skeleton towards it.
  if (first || smoothing_ == 0) {
    user.published = latest;
    return;
  }
  // Only positions are blended. With smoothing 0.5, an x published at 100 and a fit staying at 120
  // give 110, then 115, while confidence takes the latest value at once.
  for (int j = 0; j < kJoints; ++j) {
    JointEstimate& out = user.published.joints[j];
    const JointEstimate& in = latest.joints[j];
    out.position = {smoothed(out.position.x, in.position.x, smoothing_),
                    smoothed(out.position.y, in.position.y, smoothing_),
                    smoothed(out.position.z, in.position.z, smoothing_)};
    out.confidence = in.confidence;
  }
  // Axes are copied whole, since averaging them number by number would in general leave them
  // neither unit length nor perpendicular.
  user.published.torsoAxes = latest.torsoAxes;
  user.published.torsoAxesConfidence = latest.torsoAxesConfidence;
}

// ---- Calls from programs -----------------------------------------------------------------------

SkeletonStatus SkeletonUsers::requestCalibration(uint32_t id, bool force) {
  auto it = users_.find(id);
  if (it == users_.end()) return SkeletonStatus::NoSuchUser;
  UserSkeleton& user = it->second;
  if (force) {
    // Started afresh: the one running ends without an event, as its start is raised again.
    user.calibration.reset();
    // Replaces a waiting Confirm as well. Older proportions stay until the new calibration ends,
    // so startTracking still works meanwhile.
    user.request = Request::Calibrate;
  } else if (user.calibration || user.request == Request::Calibrate) {
    // Already calibrating: it goes on.
  } else {
    user.request = user.proportions ? Request::Confirm : Request::Calibrate;
  }
  return SkeletonStatus::Ok;
}

SkeletonStatus SkeletonUsers::abortCalibration(uint32_t id) {
  auto it = users_.find(id);
  if (it == users_.end()) return SkeletonStatus::NoSuchUser;
  UserSkeleton& user = it->second;
  // A request not yet taken up had no start event: it ends with none either.
  if (user.calibration) pending_.push_back({Kind::CalibrationComplete, id, CalibrationOutcome::Aborted});
  user.calibration.reset();
  user.request = Request::None;
  return SkeletonStatus::Ok;
}

SkeletonStatus SkeletonUsers::reset(uint32_t id) {
  auto it = users_.find(id);
  if (it == users_.end()) return SkeletonStatus::NoSuchUser;
  // Must come before the assignment, which wipes the calibration this test looks at.
  if (it->second.calibration) pending_.push_back({Kind::CalibrationComplete, id, CalibrationOutcome::Reset});
  // The entry itself stays in users_, so the user is still known; saved slots are not touched.
  it->second = UserSkeleton{};
  return SkeletonStatus::Ok;
}

SkeletonStatus SkeletonUsers::startTracking(uint32_t id, const SegmentedFrame& frame) {
  auto it = users_.find(id);
  if (it == users_.end()) return SkeletonStatus::NoSuchUser;
  UserSkeleton& user = it->second;
  if (!user.proportions) return SkeletonStatus::NotCalibrated;
  // Replaces any earlier fit, so calling this for a tracked user starts over, with no blending
  // from the old pose.
  user.fit.emplace(*user.proportions, BodyFitSettings{}, parts_);
  fit(user, {frame.grid, frame.userCells, id, frame.floor}, true);
  return SkeletonStatus::Ok;
}

SkeletonStatus SkeletonUsers::stopTracking(uint32_t id) {
  auto it = users_.find(id);
  if (it == users_.end()) return SkeletonStatus::NoSuchUser;
  it->second.fit.reset();
  return SkeletonStatus::Ok;
}

bool SkeletonUsers::isCalibrating(uint32_t id) const {
  auto it = users_.find(id);
  return it != users_.end() && (it->second.calibration || it->second.request == Request::Calibrate);
}

bool SkeletonUsers::isCalibrated(uint32_t id) const {
  auto it = users_.find(id);
  return it != users_.end() && it->second.proportions.has_value();
}

bool SkeletonUsers::isTracking(uint32_t id) const {
  auto it = users_.find(id);
  return it != users_.end() && it->second.tracking();
}

const Skeleton* SkeletonUsers::skeleton(uint32_t id) const {
  auto it = users_.find(id);
  // Points into users_: the next update changes what it shows, and it dangles once the user is
  // forgotten.
  return it != users_.end() && it->second.tracking() ? &it->second.published : nullptr;
}

void SkeletonUsers::setJointActive(Joint joint, bool active) {
  if (active) active_ |= jointBit(joint);
  else active_ &= static_cast<JointSet>(~jointBit(joint));
}

SkeletonStatus SkeletonUsers::setSmoothing(float factor) {
  // Comparisons with NaN are false, so the range is tested positively and negated. A refused
  // factor leaves the old one in force.
  if (!(factor >= 0 && factor <= 1)) return SkeletonStatus::BadValue;  // NaN too
  smoothing_ = factor;
  return SkeletonStatus::Ok;
}

// ---- Saved calibrations ------------------------------------------------------------------------

// A loaded calibration makes the user calibrated; one running ends there, successfully.
void SkeletonUsers::calibrated(UserSkeleton& user, const BodyProportions& body, uint32_t id) {
  if (user.calibration) pending_.push_back({Kind::CalibrationComplete, id, CalibrationOutcome::Ok});
  user.calibration.reset();
  user.request = Request::None;
  user.proportions = body;
}

SkeletonStatus SkeletonUsers::saveCalibration(uint32_t id, uint32_t slot) {
  auto it = users_.find(id);
  if (it == users_.end()) return SkeletonStatus::NoSuchUser;
  if (!it->second.proportions) return SkeletonStatus::NotCalibrated;
  // A copy, replacing what the slot held; it outlives the user, so another id can load it.
  slots_[slot] = *it->second.proportions;
  return SkeletonStatus::Ok;
}

SkeletonStatus SkeletonUsers::loadCalibration(uint32_t id, uint32_t slot) {
  auto it = users_.find(id);
  if (it == users_.end()) return SkeletonStatus::NoSuchUser;
  auto saved = slots_.find(slot);
  if (saved == slots_.end()) return SkeletonStatus::NoData;
  calibrated(it->second, saved->second, id);
  return SkeletonStatus::Ok;
}

SkeletonStatus SkeletonUsers::proportions(uint32_t id, BodyProportions& out) const {
  auto it = users_.find(id);
  if (it == users_.end()) return SkeletonStatus::NoSuchUser;
  // Until this check passes, out is left as the caller had it.
  if (!it->second.proportions) return SkeletonStatus::NotCalibrated;
  out = *it->second.proportions;
  return SkeletonStatus::Ok;
}

SkeletonStatus SkeletonUsers::setProportions(uint32_t id, const BodyProportions& body) {
  auto it = users_.find(id);
  if (it == users_.end()) return SkeletonStatus::NoSuchUser;
  calibrated(it->second, body, id);
  return SkeletonStatus::Ok;
}

}  // namespace tracker
