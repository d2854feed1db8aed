// The event subscriptions every user generator of ours has in common: new and lost users, user exit
// and re-entry, skeleton joint configuration and calibration (start, in progress, complete, and the
// older start/end pair). A user node derives from UserEvents beside Generator<Feed> and raises its
// events through the helpers below; each raise calls the subscribers with no lock of the caller's
// held (see CallbackList), so the caller must hold none of its own either.
#pragma once

#include "openni_module/callback_list.h"

#include <XnModuleCppInterface.h>

namespace openni_module {

class UserEvents : public virtual xn::ModuleUserGenerator, public virtual xn::ModuleSkeletonInterface {
 public:
  // UserGenerator
  XnStatus RegisterUserCallbacks(XnModuleUserHandler newUser, XnModuleUserHandler lostUser, void* cookie,
                                 XnCallbackHandle& cb) override {
    return userCallbacks_.add({newUser, lostUser}, cookie, cb);
  }
  void UnregisterUserCallbacks(XnCallbackHandle cb) override { userCallbacks_.remove(cb); }
  XnStatus RegisterToUserExit(XnModuleUserHandler h, void* cookie, XnCallbackHandle& cb) override {
    return userExit_.add(h, cookie, cb);
  }
  void UnregisterFromUserExit(XnCallbackHandle cb) override { userExit_.remove(cb); }
  XnStatus RegisterToUserReEnter(XnModuleUserHandler h, void* cookie, XnCallbackHandle& cb) override {
    return userReEnter_.add(h, cookie, cb);
  }
  void UnregisterFromUserReEnter(XnCallbackHandle cb) override { userReEnter_.remove(cb); }

  // Skeleton
  XnStatus RegisterToJointConfigurationChange(XnModuleStateChangedHandler h, void* cookie,
                                              XnCallbackHandle& cb) override {
    return jointConfiguration_.add(h, cookie, cb);
  }
  void UnregisterFromJointConfigurationChange(XnCallbackHandle cb) override {
    jointConfiguration_.remove(cb);
  }
  XnStatus RegisterCalibrationCallbacks(XnModuleCalibrationStart start, XnModuleCalibrationEnd end,
                                        void* cookie, XnCallbackHandle& cb) override {
    return calibrationPair_.add({start, end}, cookie, cb);
  }
  void UnregisterCalibrationCallbacks(XnCallbackHandle cb) override { calibrationPair_.remove(cb); }
  XnStatus RegisterToCalibrationInProgress(XnModuleCalibrationInProgress h, void* cookie,
                                           XnCallbackHandle& cb) override {
    return calibrationProgress_.add(h, cookie, cb);
  }
  void UnregisterFromCalibrationInProgress(XnCallbackHandle cb) override { calibrationProgress_.remove(cb); }
  XnStatus RegisterToCalibrationComplete(XnModuleCalibrationComplete h, void* cookie,
                                         XnCallbackHandle& cb) override {
    return calibrationComplete_.add(h, cookie, cb);
  }
  void UnregisterFromCalibrationComplete(XnCallbackHandle cb) override { calibrationComplete_.remove(cb); }
  XnStatus RegisterToCalibrationStart(XnModuleCalibrationStart h, void* cookie,
                                      XnCallbackHandle& cb) override {
    return calibrationStart_.add(h, cookie, cb);
  }
  void UnregisterFromCalibrationStart(XnCallbackHandle cb) override { calibrationStart_.remove(cb); }

 protected:
  void raiseNewUser(XnUserID user) const {
    userCallbacks_.raise([user](const UserHandlers& h, void* cookie) {
      if (h.added) h.added(user, cookie);
    });
  }
  void raiseLostUser(XnUserID user) const {
    userCallbacks_.raise([user](const UserHandlers& h, void* cookie) {
      if (h.lost) h.lost(user, cookie);
    });
  }
  void raiseUserExit(XnUserID user) const { raiseUser(userExit_, user); }
  void raiseUserReEnter(XnUserID user) const { raiseUser(userReEnter_, user); }
  void raiseJointConfigurationChange() const { raiseState(jointConfiguration_); }

  // A calibration starting: the start subscribers, then the start half of the pair.
  void raiseCalibrationStart(XnUserID user) const {
    calibrationStart_.raise([user](XnModuleCalibrationStart h, void* cookie) {
      if (h) h(user, cookie);
    });
    calibrationPair_.raise([user](const CalibrationHandlers& h, void* cookie) {
      if (h.start) h.start(user, cookie);
    });
  }
  // A calibration ending: the complete subscribers get `status`, then the end half of the pair
  // gets `succeeded`.
  void raiseCalibrationEnd(XnUserID user, XnCalibrationStatus status, XnBool succeeded) const {
    calibrationComplete_.raise([user, status](XnModuleCalibrationComplete h, void* cookie) {
      if (h) h(user, status, cookie);
    });
    calibrationPair_.raise([user, succeeded](const CalibrationHandlers& h, void* cookie) {
      if (h.end) h.end(user, succeeded, cookie);
    });
  }

 private:
  struct UserHandlers {
    XnModuleUserHandler added, lost;
  };
  struct CalibrationHandlers {
    XnModuleCalibrationStart start;
    XnModuleCalibrationEnd end;
  };

  static void raiseUser(const CallbackList<XnModuleUserHandler>& list, XnUserID user) {
    list.raise([user](XnModuleUserHandler h, void* cookie) {
      if (h) h(user, cookie);
    });
  }

  CallbackList<UserHandlers> userCallbacks_;
  CallbackList<XnModuleUserHandler> userExit_, userReEnter_;
  StateCallbacks jointConfiguration_;
  CallbackList<CalibrationHandlers> calibrationPair_;
  CallbackList<XnModuleCalibrationStart> calibrationStart_;
  CallbackList<XnModuleCalibrationComplete> calibrationComplete_;
  CallbackList<XnModuleCalibrationInProgress> calibrationProgress_;
};

}  // namespace openni_module
