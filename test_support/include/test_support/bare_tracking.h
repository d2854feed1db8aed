// The OpenNI set-up the library's worker makes, without the library: handlers that calibrate every
// new user at once (again after a failed calibration) and track them, and the full skeleton profile.
// Baselines and heap budgets use it to make the same OpenNI calls the library makes.
#pragma once

#include <XnCppWrapper.h>

namespace test_support {

// Registers the handlers on `generator` and returns its skeleton capability.
xn::SkeletonCapability SetUpBareTracking(xn::UserGenerator& generator);

}  // namespace test_support
