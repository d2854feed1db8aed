// A single real depth frame played as a person who steps into place and then stands still. A
// person perfectly still from the first frame, with no floor in view, is not told from furniture
// until they move; someone in front of a sensor steps up to it first.
#pragma once

#include "tracker/src/depth_files.h"

namespace tracker::eval {

// The first kStepInFrames frames show the person farther back by kStepInMm per frame still to
// come (every reading pushed back, as a step towards the sensor would), then as recorded.
constexpr int kStepInFrames = 3;
constexpr int kStepInMm = 100;

// The frame to show as number `shown` (from 0).
DepthFrame steppingIn(const DepthFrame& still, int shown);

}  // namespace tracker::eval
