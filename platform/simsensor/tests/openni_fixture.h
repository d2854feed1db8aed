// Drives the simulated sensor through Debian's real libOpenNI the way the tracking library does:
// a context without a configuration file, a user generator, the same event handlers, profile ALL,
// generation started, then updates. Every event is written to a log as text.
#pragma once

#include <XnCppWrapper.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace simsensor_test {

// 72 coordinates for a user whose joint j is at (x0 + j, y0 + 10 j, z0 + j) mm.
std::string coords(float x0, float y0 = 0, float z0 = 2000);
std::string userLine(unsigned id, float x0 = 0, float z0 = 2000);

// Writes `text` to a fresh file and returns its path.
std::string writeScene(const std::string& name, const std::string& text);

// What a tracker set-up leaves out, for tests of what the module does without it.
struct TrackerSetup {
  bool acknowledgePoses = true;  // the pose-detected handler stops pose detection for the user
  bool selectProfile = true;     // the skeleton profile is set to ALL
};

class Tracker {
 public:
  // Uses the given scene file (SIMSENSOR_SCENE), or the module's own choice when empty.
  explicit Tracker(const std::string& scenePath, TrackerSetup setup = {});
  ~Tracker();

  XnStatus createStatus() const { return createStatus_; }
  bool ok() const { return createStatus_ == XN_STATUS_OK; }
  // One update; the log gets "n: " before every event raised during it.
  XnStatus update();
  std::vector<XnUserID> users();  // GetNumberOfUsers, then GetUsers
  std::vector<std::string> takeLog();

  xn::Context context;
  xn::UserGenerator userGenerator;
  int updates = 0;
  std::vector<std::string> log;

 private:
  static void XN_CALLBACK_TYPE onNewUser(xn::UserGenerator& g, XnUserID id, void* cookie);
  static void XN_CALLBACK_TYPE onLostUser(xn::UserGenerator& g, XnUserID id, void* cookie);
  static void XN_CALLBACK_TYPE onCalibrationStart(xn::SkeletonCapability& s, XnUserID id, void* cookie);
  static void XN_CALLBACK_TYPE onCalibrationComplete(xn::SkeletonCapability& s, XnUserID id,
                                                     XnCalibrationStatus status, void* cookie);
  static void XN_CALLBACK_TYPE onPoseDetected(xn::PoseDetectionCapability& p, const XnChar* pose, XnUserID id,
                                              void* cookie);
  void note(const std::string& event);

  TrackerSetup setup_;
  XnStatus createStatus_ = XN_STATUS_ERROR;
  XnCallbackHandle userCB_ = nullptr, calibStartCB_ = nullptr, calibCompleteCB_ = nullptr, poseCB_ = nullptr;
};

}  // namespace simsensor_test
