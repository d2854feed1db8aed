// The OpenNI session the host tools share: a context (playing an .oni recording as the sensor when
// asked), its user generator with the full skeleton profile, and the tracking policy posewire's
// worker follows for every user: calibrate at once when found, again after a failure, track once
// calibrated. What happens to users is reported to a listener from inside WaitAndUpdate.
#pragma once

#include <XnCppWrapper.h>

#include <cstdint>
#include <string>

class UserSessionListener {
 public:
  virtual ~UserSessionListener() = default;
  // Each is called before the session acts on the event (asks for calibration, starts tracking).
  virtual void OnNewUser(XnUserID) {}
  virtual void OnLostUser(XnUserID) {}
  virtual void OnUserExit(XnUserID) {}
  virtual void OnUserReEnter(XnUserID) {}
  virtual void OnCalibrationStart(XnUserID) {}
  virtual void OnCalibrationComplete(XnUserID, bool /*ok*/) {}
  // StartTracking accepted the user.
  virtual void OnTrackingStart(XnUserID) {}
};

class UserSession {
 public:
  UserSession() = default;
  UserSession(const UserSession&) = delete;
  UserSession& operator=(const UserSession&) = delete;
  ~UserSession();

  // Initialises OpenNI (playing the recording `oni` as the sensor when not empty), creates the user
  // generator with the handlers above and starts generating. `program` names the caller in
  // warnings. False with `error` filled when there is no user generator with a skeleton.
  bool Start(const std::string& oni, UserSessionListener* listener, const char* program, std::string& error);

  // One WaitAndUpdateAll; the listener hears of the users' events during it.
  XnStatus WaitAndUpdate() { return context_.WaitAndUpdateAll(); }

  xn::UserGenerator& Users() { return users_; }
  xn::SkeletonCapability Skeleton() { return users_.GetSkeletonCap(); }
  // The depth generator's frame rate; 0 when there is none to ask.
  uint32_t DepthFps() const { return depthFps_; }

 private:
  static void XN_CALLBACK_TYPE OnNewUser(xn::UserGenerator& g, XnUserID user, void* self);
  static void XN_CALLBACK_TYPE OnLostUser(xn::UserGenerator& g, XnUserID user, void* self);
  static void XN_CALLBACK_TYPE OnUserExit(xn::UserGenerator& g, XnUserID user, void* self);
  static void XN_CALLBACK_TYPE OnUserReEnter(xn::UserGenerator& g, XnUserID user, void* self);
  static void XN_CALLBACK_TYPE OnCalibrationStart(xn::SkeletonCapability& c, XnUserID user, void* self);
  static void XN_CALLBACK_TYPE OnCalibrationComplete(xn::SkeletonCapability& c, XnUserID user,
                                                     XnCalibrationStatus status, void* self);

  xn::Context context_;
  xn::Player player_;
  xn::UserGenerator users_;
  UserSessionListener* listener_ = nullptr;
  UserSessionListener silent_;
  bool started_ = false;
  uint32_t depthFps_ = 0;
};
