// The skeleton side of each tracked user, frame by frame: calibration asked for, running, done or
// failed; tracking; the joints a program asked for; the smoothing of what is published; saved
// calibrations. No OpenNI in here: the module maps its calls and statuses onto this.
//
// A user's life:
//   requestCalibration ─(next update: CalibrationStart)→ calibrating ─(Calibration Done: Complete Ok)
//   → calibrated (proportions kept) ─startTracking→ tracking (BodyFit each update)
// A calibration that fails ends with Complete and a failure outcome and leaves the user
// uncalibrated; tracking already running goes on with the proportions it started with. A user the
// segmenter has lost is forgotten, with no event.
#pragma once

#include "tracker/src/calibration.h"
#include "tracker/src/person_view.h"
#include "tracker/src/pose/body_fit.h"
#include "tracker/src/skeleton.h"
#include "tracker/src/user_tracks.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tracker {

// Share of the last published position kept in each new one (exponential smoothing, as OpenNI's
// SetSmoothing: 0 publishes each fit as it is, towards 1 holds still). 0.5 halves the fit's
// frame-to-frame jitter for a lag of one frame (33 ms at 30 fps).
constexpr float kDefaultSmoothing = 0.5f;

// Joints as bits: bit index(j) set for joint j.
using JointSet = uint16_t;
constexpr JointSet kAllJoints = (1u << kJoints) - 1;
constexpr JointSet jointBit(Joint j) { return static_cast<JointSet>(1u << index(j)); }

// The joint sets OpenNI programs choose from (its skeleton profiles).
enum class JointProfile : uint8_t { None, All, UpperBody, LowerBody, HeadAndHands };
JointSet profileJoints(JointProfile profile);

// How a calibration ended.
enum class CalibrationOutcome : uint8_t {
  Ok,
  NotInView,    // the user was out of view when the time ran out
  CutAtTop,     // in view, but cut by the picture's top edge
  CutAtSide,    // in view, but cut by the picture's left or right edge
  NotSeenWell,  // in view and whole, but never seen well enough in the time allowed
  Aborted,      // abortCalibration while it ran
  Reset,        // reset while it ran
};

struct SkeletonEvent {
  enum class Kind : uint8_t { CalibrationStart, CalibrationComplete };
  Kind kind;
  uint32_t user;
  CalibrationOutcome outcome = CalibrationOutcome::Ok;  // CalibrationComplete only
};

enum class SkeletonStatus : uint8_t {
  Ok,
  NoSuchUser,
  NotCalibrated,  // startTracking or saving without a calibration
  NoData,         // loading from an empty slot
  BadValue,       // a smoothing factor outside [0, 1]
};

// This frame as the segmenter left it (Segmenter's grid, userCells, floor and users).
struct SegmentedFrame {
  const DepthGrid& grid;
  const std::vector<uint32_t>& userCells;
  const FloorPlane* floor;  // null when no floor is seen
  const std::vector<TrackedUser>& users;
};

class SkeletonUsers {
 public:
  // `parts`, the body-part forest the fits read the points with; without it they go by the
  // points' places alone.
  explicit SkeletonUsers(CalibrationSettings calibration = {},
                         std::shared_ptr<const PartForest> parts = nullptr)
      : calibrationSettings_(calibration), parts_(std::move(parts)) {}

  // Once per frame, after segmentation: users come and go with the segmenter's, requested
  // calibrations start, running ones take the frame, tracked ones are fitted. Events of this
  // update are appended in order (those of aborts and resets since the last update first).
  void update(const SegmentedFrame& frame, std::vector<SkeletonEvent>& events);
  // The events of aborts and resets since the last update alone, for an update without a frame.
  void takeEndedCalibrations(std::vector<SkeletonEvent>& events);

  // Without force, a user already calibrating goes on, and a calibrated one is confirmed at the
  // next update (start and an Ok completion, proportions kept). With force the calibration starts
  // afresh in any case.
  SkeletonStatus requestCalibration(uint32_t user, bool force);
  SkeletonStatus abortCalibration(uint32_t user);
  // Fits the user to `frame` at once, so the skeleton is there before the next update.
  SkeletonStatus startTracking(uint32_t user, const SegmentedFrame& frame);
  SkeletonStatus stopTracking(uint32_t user);
  // Back to a user just found: no calibration, not tracked, nothing requested.
  SkeletonStatus reset(uint32_t user);

  bool known(uint32_t user) const { return users_.count(user) != 0; }
  bool isCalibrating(uint32_t user) const;  // requested or running
  bool isCalibrated(uint32_t user) const;
  bool isTracking(uint32_t user) const;
  // The smoothed skeleton of a tracked user; null when the user is not tracked.
  const Skeleton* skeleton(uint32_t user) const;

  void setProfile(JointProfile profile) { active_ = profileJoints(profile); }
  void setJointActive(Joint joint, bool active);
  bool isJointActive(Joint joint) const { return (active_ & jointBit(joint)) != 0; }
  JointSet activeJoints() const { return active_; }

  SkeletonStatus setSmoothing(float factor);
  float smoothing() const { return smoothing_; }

  // Calibrations kept by number for the node's lifetime, or taken and given as they are (to keep
  // in a file, calibration_file.h: read and written by the caller, without the node's lock).
  SkeletonStatus saveCalibration(uint32_t user, uint32_t slot);
  SkeletonStatus loadCalibration(uint32_t user, uint32_t slot);
  void clearCalibration(uint32_t slot) { slots_.erase(slot); }
  bool hasCalibration(uint32_t slot) const { return slots_.count(slot) != 0; }
  SkeletonStatus proportions(uint32_t user, BodyProportions& out) const;
  // As a finished calibration: a running one ends successfully.
  SkeletonStatus setProportions(uint32_t user, const BodyProportions& body);

 private:
  enum class Request : uint8_t { None, Calibrate, Confirm };
  struct UserSkeleton {
    Request request = Request::None;
    std::optional<Calibration> calibration;  // running (its start event raised)
    std::optional<BodyProportions> proportions;
    std::optional<BodyFit> fit;
    bool tracking() const { return fit.has_value(); }
    Skeleton published;  // smoothed, while tracking
  };

  void calibrate(uint32_t id, UserSkeleton& user, const PersonView& view, std::vector<SkeletonEvent>& events);
  void fit(UserSkeleton& user, const PersonView& view, bool first) const;
  void calibrated(UserSkeleton& user, const BodyProportions& body, uint32_t id);

  CalibrationSettings calibrationSettings_;
  std::shared_ptr<const PartForest> parts_;
  std::map<uint32_t, UserSkeleton> users_;
  std::vector<SkeletonEvent> pending_;  // from aborts and resets, raised at the next update
  std::map<uint32_t, BodyProportions> slots_;
  JointSet active_ = kAllJoints;  // a program that never chooses a profile gets every joint
  float smoothing_ = kDefaultSmoothing;
};

}  // namespace tracker
