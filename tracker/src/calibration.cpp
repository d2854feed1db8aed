#include "calibration.h"

namespace tracker {

// Placeholder until the proportions are measured: a person of average build once seen for long enough.
CalibrationStep Calibration::add(const PersonView& view) {
  if (step_ != CalibrationStep::NotYet) return step_;
  ++frames_;
  int cells = 0;
  for (uint32_t id : view.userCells) cells += id == view.user;
  if (cells >= 200) ++goodFrames_;
  if (goodFrames_ >= settings_.framesNeeded) step_ = CalibrationStep::Done;
  else if (frames_ >= settings_.framesAllowed) step_ = CalibrationStep::Failed;
  return step_;
}

}  // namespace tracker
