/*
 * Runs an OpenNI tracking session against a scene file and records its callbacks as text. The
 * Tracker constructor names the scene in SIMSENSOR_SCENE before it initialises the context, then
 * creates the user generator, registers handlers with itself as the cookie and starts generation.
 * The handlers keep the session going: a new user requests calibration, success starts tracking,
 * and failure requests calibration again. The variable belongs to the whole process, so trackers
 * that overlap in time would share it.
 */
#include "openni_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace simsensor_test {

std::string coords(float x0, float y0, float z0) {
  std::string s;
  char buf[96];
  for (int j = 1; j <= 24; ++j) {
    // Nine significant digits let any float be read back bit for bit. Three numbers of at most 15
    // characters with their spaces take 48 characters, well inside the buffer.
    std::snprintf(buf, sizeof buf, " %.9g %.9g %.9g", static_cast<double>(x0 + j),
                  static_cast<double>(y0 + 10 * j), static_cast<double>(z0 + j));
    s += buf;
  }
  return s;
}

std::string userLine(unsigned id, float x0, float z0) {
  return "user " + std::to_string(id) + coords(x0, 0, z0) + "\n";
}

std::string writeScene(const std::string& name, const std::string& text) {
  const std::string path = ::testing::TempDir() + "simsensor_" + name + ".scene";
  // The unnamed stream is destroyed at the end of this statement, so the text is flushed and the
  // file closed before the path is returned.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

Tracker::Tracker(const std::string& scenePath, TrackerSetup setup) : setup_(setup) {
  if (scenePath.empty()) unsetenv("SIMSENSOR_SCENE");
  else setenv("SIMSENSOR_SCENE", scenePath.c_str(), 1);
  // Returning here leaves createStatus_ at XN_STATUS_ERROR, so ok() is false although Create was
  // not reached.
  if (context.Init() != XN_STATUS_OK) return;
  createStatus_ = userGenerator.Create(context);
  if (createStatus_ != XN_STATUS_OK) return;
  userGenerator.RegisterUserCallbacks(onNewUser, onLostUser, this, userCB_);
  xn::SkeletonCapability skeleton = userGenerator.GetSkeletonCap();
  skeleton.RegisterToCalibrationStart(onCalibrationStart, this, calibStartCB_);
  skeleton.RegisterToCalibrationComplete(onCalibrationComplete, this, calibCompleteCB_);
  if (skeleton.NeedPoseForCalibration())
    userGenerator.GetPoseDetectionCap().RegisterToPoseDetected(onPoseDetected, this, poseCB_);
  if (setup_.selectProfile) skeleton.SetSkeletonProfile(XN_SKEL_PROFILE_ALL);
  context.StartGeneratingAll();
}

Tracker::~Tracker() {
  context.StopGeneratingAll();
  userGenerator.Release();
  context.Release();
  unsetenv("SIMSENSOR_SCENE");
}

XnStatus Tracker::update() {
  XnStatus status = context.WaitAndUpdateAll();
  // Counted after the wait, so events raised during the first update are logged as "0: ".
  ++updates;
  return status;
}

std::vector<XnUserID> Tracker::users() {
  XnUInt16 n = userGenerator.GetNumberOfUsers();
  std::vector<XnUserID> ids(n);
  userGenerator.GetUsers(ids.data(), n);
  // GetUsers writes the number of ids it filled back into n; the list is cut to that.
  ids.resize(n);
  return ids;
}

std::vector<std::string> Tracker::takeLog() {
  std::vector<std::string> out;
  out.swap(log);
  return out;
}

void Tracker::note(const std::string& event) { log.push_back(std::to_string(updates) + ": " + event); }

void Tracker::onNewUser(xn::UserGenerator& g, XnUserID id, void* cookie) {
  static_cast<Tracker*>(cookie)->note("new " + std::to_string(id));
  g.GetSkeletonCap().RequestCalibration(id, TRUE);
}

void Tracker::onLostUser(xn::UserGenerator&, XnUserID id, void* cookie) {
  static_cast<Tracker*>(cookie)->note("lost " + std::to_string(id));
}

void Tracker::onCalibrationStart(xn::SkeletonCapability&, XnUserID id, void* cookie) {
  static_cast<Tracker*>(cookie)->note("calibration start " + std::to_string(id));
}

void Tracker::onCalibrationComplete(xn::SkeletonCapability& s, XnUserID id, XnCalibrationStatus status,
                                    void* cookie) {
  static_cast<Tracker*>(cookie)->note("calibration " + std::to_string(id) +
                                      (status == XN_CALIBRATION_STATUS_OK ? " ok" : " failed"));
  if (status == XN_CALIBRATION_STATUS_OK) s.StartTracking(id);
  else s.RequestCalibration(id, TRUE);
}

void Tracker::onPoseDetected(xn::PoseDetectionCapability& p, const XnChar* pose, XnUserID id, void* cookie) {
  auto* t = static_cast<Tracker*>(cookie);
  t->note("pose " + std::string(pose) + " " + std::to_string(id));
  if (t->setup_.acknowledgePoses) p.StopPoseDetection(id);
}

}  // namespace simsensor_test
