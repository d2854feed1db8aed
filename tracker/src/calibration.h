// Learns a person's proportions from the first frames that show enough of them, in any natural
// stance: no pose is needed. Each frame that shows the head and shoulders (the top of the head inside
// the picture) measures the head's width, the shoulder line and the body's width; with the feet
// and the floor in view, also the height. Bone lengths follow from the height (measured, or judged
// from the head and shoulders) by the proportions of an average adult.
#pragma once

#include "tracker/src/person_view.h"
#include "tracker/src/skeleton.h"

#include <vector>

namespace tracker {

struct CalibrationSettings {
  int minPoints = 150;     // grid cells: fewer and the frame shows too little of the person
  int framesNeeded = 10;   // frames that show enough of the person (a third of a second at 30 fps)
  int framesAllowed = 90;  // frames after which a calibration that has not succeeded fails (3 s)
};

// The range of each proportion a calibration gives: the height in mm, every other length as a share
// of the height. Calibration keeps within it, and a calibration file holding anything outside it
// is refused (calibration_file.h). One row per proportion, in the file's order.
struct ProportionLimit {
  const char* name;  // as the file names it
  float BodyProportions::*value;
  double min, max;  // mm for the height, else shares of the height
};
inline constexpr ProportionLimit kProportionLimits[] = {
    {"height", &BodyProportions::height, 1300, 2100},
    {"headToNeck", &BodyProportions::headToNeck, 0.08, 0.25},
    {"neckToTorso", &BodyProportions::neckToTorso, 0.1, 0.17},
    {"torsoToHips", &BodyProportions::torsoToHips, 0.1, 0.17},
    {"shoulderHalf", &BodyProportions::shoulderHalf, 0.07, 0.095},
    {"hipHalf", &BodyProportions::hipHalf, 0.04, 0.07},
    {"upperArm", &BodyProportions::upperArm, 0.13, 0.2},
    {"forearm", &BodyProportions::forearm, 0.12, 0.19},
    {"thigh", &BodyProportions::thigh, 0.19, 0.28},
    {"shin", &BodyProportions::shin, 0.19, 0.28},
};
static_assert(sizeof kProportionLimits / sizeof kProportionLimits[0] == 10, "one row per proportion");
enum ProportionRow {
  kHeightRow,
  kHeadToNeckRow,
  kNeckToTorsoRow,
  kTorsoToHipsRow,
  kShoulderHalfRow,
  kHipHalfRow,
  kUpperArmRow,
  kForearmRow,
  kThighRow,
  kShinRow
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
  // What each good frame measured (mm): top of the head above the floor (0 when the feet or the
  // floor are not seen), the head's width, the drop from the top of the head to the shoulder line,
  // and half the body's width just below that line.
  std::vector<double> heights_, headWidths_, shoulderDrops_, halfWidths_;
};

}  // namespace tracker
