// The worker thread: one OpenNI context per tracking run. Every new user is asked to calibrate at
// once (no pose first), calibrated users are tracked, and every updated frame goes to ProcessFrame.

#include <memory>

#include "exit_stop.h"
#include "kinect.h"

namespace {

constexpr DWORD kStopPollMs = 10;  // wait on the stop event before each update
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
  // Everything the run needs came with it: nothing is read from fields a stop may clear.
  std::unique_ptr<TrackingRun> run(static_cast<TrackingRun*>(parameter));
  if (run == nullptr || run->tracker == nullptr) return 0;
  CKinect* tracker = run->tracker;
  HANDLE hEvents[1] = {run->stopEvent};

  // Set-up: statuses are not examined; whatever it achieved, the loop runs until the stop event.
  xn::Context context;
  context.Init();
  // OpenNI has loaded its modules: the stop at exit must come before their static objects go.
  StopTrackingAtExitFirst();
  if (run->setUpEvent != nullptr) {
    SetEvent(run->setUpEvent);
    CloseHandle(run->setUpEvent);
  }

  // The run's own node: without one (no user tracker), the run publishes nothing, whatever node an
  // earlier run left in the tracker.
  xn::UserGenerator userGenerator;
  userGenerator.Create(context);
  const bool hasUserGenerator = userGenerator.IsValid();

  xn::SkeletonCapability skeletonCap(static_cast<XnNodeHandle>(nullptr));
  if (hasUserGenerator) {
    tracker->KeepUserGenerator(userGenerator);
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
    if (hasUserGenerator) tracker->ProcessFrame(skeletonCap);
  }

  context.StopGeneratingAll();
  context.Release();
  // skeletonCap and the run's reference to the node go with the stack; the tracker keeps its own.
  return 0;
}
