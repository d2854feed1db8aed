/*
 * Drives each user from detection to tracking through OpenNI callbacks: a new user triggers a
 * calibration request, and its completion either starts tracking or requests another calibration,
 * so failures are retried without limit.
 */
#include "test_support/bare_tracking.h"

namespace test_support {
namespace {

void XN_CALLBACK_TYPE OnNewUser(xn::UserGenerator& g, XnUserID user, void*) {
  g.GetSkeletonCap().RequestCalibration(user, TRUE);
}
void XN_CALLBACK_TYPE OnLostUser(xn::UserGenerator&, XnUserID, void*) {}
void XN_CALLBACK_TYPE OnCalibrationStart(xn::SkeletonCapability&, XnUserID, void*) {}
void XN_CALLBACK_TYPE OnCalibrationComplete(xn::SkeletonCapability& cap, XnUserID user, XnCalibrationStatus s,
                                            void*) {
  if (s == XN_CALIBRATION_STATUS_OK) cap.StartTracking(user);
  else cap.RequestCalibration(user, TRUE);
}

}  // namespace

xn::SkeletonCapability SetUpBareTracking(xn::UserGenerator& generator) {
  XnCallbackHandle user, calibration;
  generator.RegisterUserCallbacks(OnNewUser, OnLostUser, nullptr, user);
  xn::SkeletonCapability cap = generator.GetSkeletonCap();
  cap.RegisterToCalibrationStart(OnCalibrationStart, nullptr, calibration);
  // This reuses the variable that held the start handle. The handles are dropped on return, so
  // callers cannot unregister the handlers through them.
  cap.RegisterToCalibrationComplete(OnCalibrationComplete, nullptr, calibration);
  cap.SetSkeletonProfile(XN_SKEL_PROFILE_ALL);
  return cap;
}

}  // namespace test_support
