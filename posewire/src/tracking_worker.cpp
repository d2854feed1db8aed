// The worker thread: one OpenNI context per tracking run. Every new user is asked to calibrate at
// once (no pose first), calibrated users are tracked, and every updated frame goes to ProcessFrame.

#include "kinect.h"

namespace {

constexpr DWORD kStopPollMs = 10;       // wait on the stop event before each update
constexpr DWORD kFailedUpdatePauseMs = 10;

void XN_CALLBACK_TYPE OnNewUser(xn::UserGenerator& generator, XnUserID user, void* /*cookie*/) {
  generator.GetSkeletonCap().RequestCalibration(user, TRUE);
}

void XN_CALLBACK_TYPE OnLostUser(xn::UserGenerator& /*generator*/, XnUserID /*user*/, void* /*cookie*/) {}

void XN_CALLBACK_TYPE OnCalibrationStart(xn::SkeletonCapability& /*skeleton*/, XnUserID /*user*/,
                                         void* /*cookie*/) {}

void XN_CALLBACK_TYPE OnCalibrationComplete(xn::SkeletonCapability& skeleton, XnUserID user,
                                            XnCalibrationStatus status, void* /*cookie*/) {
  if (status == XN_CALIBRATION_STATUS_OK) {
    skeleton.StartTracking(user);
  } else {
    skeleton.RequestCalibration(user, TRUE);  // retried at once, for as long as it fails
  }
}

void XN_CALLBACK_TYPE OnPoseDetected(xn::PoseDetectionCapability& pose, const XnChar* /*poseName*/,
                                     XnUserID user, void* /*cookie*/) {
  pose.StopPoseDetection(user);
}

}  // namespace

DWORD TrackingThreadProc(LPVOID parameter) {
  CKinect* tracker = static_cast<CKinect*>(parameter);
  if (tracker == nullptr) return 0;

  HANDLE hEvents[1] = {tracker->m_hStopEvent.load()};

  // Set-up: statuses are not examined; whatever it achieved, the loop runs until the stop event.
  xn::Context context;
  context.Init();
  xn::UserGenerator& userGenerator = tracker->m_userGenerator;
  userGenerator.Create(context);

  xn::SkeletonCapability skeletonCap(static_cast<XnNodeHandle>(nullptr));
  // A generator that holds no node (none was ever created) crashes on every call: skip them all.
  if (userGenerator.IsValid()) {
    XnCallbackHandle userCBHandle;
    XnCallbackHandle calibCBHandle;
    XnCallbackHandle poseCBHandle;
    userGenerator.RegisterUserCallbacks(OnNewUser, OnLostUser, nullptr, userCBHandle);
    skeletonCap = userGenerator.GetSkeletonCap();
    skeletonCap.RegisterToCalibrationStart(OnCalibrationStart, nullptr, calibCBHandle);
    skeletonCap.RegisterToCalibrationComplete(OnCalibrationComplete, nullptr, calibCBHandle);
    if (skeletonCap.NeedPoseForCalibration()) {
      userGenerator.GetPoseDetectionCap().RegisterToPoseDetected(OnPoseDetected, nullptr, poseCBHandle);
    }
    skeletonCap.SetSkeletonProfile(XN_SKEL_PROFILE_ALL);
  }
  context.StartGeneratingAll();

  for (;;) {
    if (WaitForMultipleObjects(1, hEvents, FALSE, kStopPollMs) == WAIT_OBJECT_0) break;
    if (context.WaitAndUpdateAll() != XN_STATUS_OK) {
      Sleep(kFailedUpdatePauseMs);
      continue;
    }
    tracker->ProcessFrame(skeletonCap);
  }

  context.StopGeneratingAll();
  context.Release();
  // skeletonCap goes with the stack; the tracker keeps m_userGenerator's node for the next run.
  return 0;
}
