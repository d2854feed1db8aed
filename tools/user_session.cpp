/*
 * Brings up an OpenNI session in one pass and then runs on callbacks. Start builds the context,
 * the optional recording and the user generator in that order, and registers the static handlers
 * before generation begins. Each handler gets the session back through its cookie pointer and
 * tells the listener. Two of them also drive a user forward: a new user leads to a calibration
 * request, and a finished calibration leads to tracking or another request.
 */
#include "user_session.h"

#include <cstdio>

namespace {

std::string Describe(const std::string& what, XnStatus status) {
  return what + ": " + xnGetStatusString(status);
}

}  // namespace

UserSession::~UserSession() {
  // started_ is set only at the end of a successful Start, so a session that failed halfway skips
  // the stop and just releases what it holds. The context goes last, after the nodes that live in
  // it.
  if (started_) context_.StopGeneratingAll();
  users_.Release();
  player_.Release();
  context_.Release();
}

bool UserSession::Start(const std::string& oni, UserSessionListener* listener, const char* program,
                        std::string& error) {
  // A null listener becomes silent_, whose handlers do nothing, so the callbacks can use listener_
  // without a check. The session does not own a caller's listener, which must outlive the updates.
  listener_ = listener != nullptr ? listener : &silent_;
  XnStatus status = context_.Init();
  if (status != XN_STATUS_OK) {
    error = Describe("OpenNI did not start", status);
    return false;
  }
  if (!oni.empty()) {
    status = context_.OpenFileRecording(oni.c_str(), player_);
    if (status != XN_STATUS_OK) {
      error = Describe("cannot play " + oni, status);
      return false;
    }
  }
  status = users_.Create(context_);
  if (status != XN_STATUS_OK || !users_.IsValid()) {
    error = Describe("OpenNI offers no user generator", status) +
            " (is a sensor with a user tracker, or the simulated sensor, registered? "
            "See OPEN_NI_INSTALL_PATH)";
    return false;
  }
  if (!users_.IsCapabilitySupported(XN_CAPABILITY_SKELETON)) {
    error = "the user generator has no skeleton capability";
    return false;
  }
  xn::SkeletonCapability skeleton = users_.GetSkeletonCap();
  if (skeleton.NeedPoseForCalibration())
    std::fprintf(stderr,
                 "%s: this tracker calibrates only after a pose, which is not waited for: users may "
                 "never be tracked\n",
                 program);
  // The handles are dropped when Start returns, so the handlers are never unregistered one by one.
  // They hold this as their cookie, so the session must stay at its address.
  XnCallbackHandle userHandle, exitHandle, reEnterHandle, startHandle, completeHandle;
  users_.RegisterUserCallbacks(OnNewUser, OnLostUser, this, userHandle);
  // Not every tracker raises these; one that cannot register them simply never does.
  users_.RegisterToUserExit(OnUserExit, this, exitHandle);
  users_.RegisterToUserReEnter(OnUserReEnter, this, reEnterHandle);
  skeleton.RegisterToCalibrationStart(OnCalibrationStart, this, startHandle);
  skeleton.RegisterToCalibrationComplete(OnCalibrationComplete, this, completeHandle);
  skeleton.SetSkeletonProfile(XN_SKEL_PROFILE_ALL);

  xn::DepthGenerator depth;
  // Only looks for a depth node that already exists. Finding none is no error: depthFps_ stays 0,
  // while a mode with nFPS 30 makes it 30.
  if (context_.FindExistingNode(XN_NODE_TYPE_DEPTH, depth) == XN_STATUS_OK && depth.IsValid()) {
    XnMapOutputMode mode;
    if (depth.GetMapOutputMode(mode) == XN_STATUS_OK) depthFps_ = mode.nFPS;
  }
  status = context_.StartGeneratingAll();
  if (status != XN_STATUS_OK) {
    error = Describe("the user generator did not start", status);
    return false;
  }
  started_ = true;
  return true;
}

void XN_CALLBACK_TYPE UserSession::OnNewUser(xn::UserGenerator& g, XnUserID user, void* self) {
  static_cast<UserSession*>(self)->listener_->OnNewUser(user);
  g.GetSkeletonCap().RequestCalibration(user, TRUE);
}

void XN_CALLBACK_TYPE UserSession::OnLostUser(xn::UserGenerator&, XnUserID user, void* self) {
  static_cast<UserSession*>(self)->listener_->OnLostUser(user);
}

void XN_CALLBACK_TYPE UserSession::OnUserExit(xn::UserGenerator&, XnUserID user, void* self) {
  static_cast<UserSession*>(self)->listener_->OnUserExit(user);
}

void XN_CALLBACK_TYPE UserSession::OnUserReEnter(xn::UserGenerator&, XnUserID user, void* self) {
  static_cast<UserSession*>(self)->listener_->OnUserReEnter(user);
}

void XN_CALLBACK_TYPE UserSession::OnCalibrationStart(xn::SkeletonCapability&, XnUserID user, void* self) {
  static_cast<UserSession*>(self)->listener_->OnCalibrationStart(user);
}

void XN_CALLBACK_TYPE UserSession::OnCalibrationComplete(xn::SkeletonCapability& skeleton, XnUserID user,
                                                         XnCalibrationStatus status, void* self) {
  auto* session = static_cast<UserSession*>(self);
  // The listener learns only success or failure, not which status it was. A failure asks for
  // calibration again with no limit on attempts, and returns before StartTracking.
  const bool ok = status == XN_CALIBRATION_STATUS_OK;
  session->listener_->OnCalibrationComplete(user, ok);
  if (!ok) {
    skeleton.RequestCalibration(user, TRUE);
    return;
  }
  if (skeleton.StartTracking(user) == XN_STATUS_OK) session->listener_->OnTrackingStart(user);
}
