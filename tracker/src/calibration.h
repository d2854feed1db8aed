// Learns a person's proportions from the first frames that show enough of them, in any natural
// stance: no pose is needed.
#pragma once

#include "person_view.h"
#include "skeleton.h"

namespace tracker {

struct CalibrationSettings {
  int framesNeeded = 10;   // frames that show enough of the person (a third of a second at 30 fps)
  int framesAllowed = 90;  // frames after which a calibration that has not succeeded fails (3 s)
};

enum class CalibrationStep : uint8_t { NotYet, Done, Failed };

class Calibration {
 public:
  explicit Calibration(CalibrationSettings settings = {}) : settings_(settings) {}

  // One frame of the person (a frame where they are not in view counts too). Once Done or Failed,
  // further frames change nothing.
  CalibrationStep add(const PersonView& view);
  CalibrationStep step() const { return step_; }
  // Valid once Done.
  const BodyProportions& proportions() const { return proportions_; }

 private:
  CalibrationSettings settings_;
  CalibrationStep step_ = CalibrationStep::NotYet;
  int frames_ = 0;
  int goodFrames_ = 0;
  BodyProportions proportions_;
};

}  // namespace tracker
