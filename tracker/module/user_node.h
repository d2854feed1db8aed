// The open tracker as an OpenNI user generator: it reads whatever depth generator it was created on
// (a real sensor's, OpenNI's player node for a recording, the simulated sensor's) and finds the
// people in each new depth frame (segmenter.h).
//
// Threads: OpenNI calls come from the application's threads. Frames are segmented in UpdateData on
// the thread that updates; user events are raised there with mutex_ (openni_module::Generator's)
// released, because handlers call straight back in. mutex_ guards the segmentation state and the
// published frame (users, labels).
#pragma once

#include "depth_feed.h"
#include "openni_module/generator.h"
#include "openni_module/user_events.h"
#include "segmenter.h"

#include <XnCppWrapper.h>
#include <XnModuleCppInterface.h>

#include <memory>
#include <vector>

namespace tracker {

class UserNode : public openni_module::Generator<DepthFeed>,
                 public openni_module::UserEvents,
                 public virtual xn::ModuleUserGenerator,
                 public virtual xn::ModuleSkeletonInterface {
 public:
  explicit UserNode(std::shared_ptr<DepthFeed> feed);
  ~UserNode() override;

  // ProductionNode
  XnBool IsCapabilitySupported(const XnChar* name) override;

  // Generator (the rest in openni_module::Generator)
  XnStatus UpdateData() override;
  XnUInt32 GetDataSize() override;

  // UserGenerator (event subscriptions in openni_module::UserEvents)
  XnUInt16 GetNumberOfUsers() override;
  XnStatus GetUsers(XnUserID* users, XnUInt16& count) override;
  XnStatus GetCoM(XnUserID user, XnPoint3D& com) override;
  XnStatus GetUserPixels(XnUserID user, XnSceneMetaData* scene) override;
  xn::ModuleSkeletonInterface* GetSkeletonInterface() override { return this; }
  xn::ModulePoseDetectionInteface* GetPoseDetectionInteface() override { return nullptr; }

  // Skeleton: offered so that skeleton programs run, but no joints are tracked yet; every
  // calibration ends in failure and tracking cannot start.
  XnBool IsJointAvailable(XnSkeletonJoint) override { return FALSE; }
  XnBool IsProfileAvailable(XnSkeletonProfile) override { return FALSE; }
  XnStatus SetSkeletonProfile(XnSkeletonProfile) override { return XN_STATUS_OK; }
  XnStatus SetJointActive(XnSkeletonJoint, XnBool) override { return XN_STATUS_OK; }
  XnBool IsJointActive(XnSkeletonJoint) override { return FALSE; }
  XnStatus EnumerateActiveJoints(XnSkeletonJoint*, XnUInt16& count) override;
  XnStatus GetSkeletonJoint(XnUserID, XnSkeletonJoint, XnSkeletonJointTransformation&) override;
  XnStatus GetSkeletonJointPosition(XnUserID, XnSkeletonJoint, XnSkeletonJointPosition&) override;
  XnStatus GetSkeletonJointOrientation(XnUserID, XnSkeletonJoint, XnSkeletonJointOrientation&) override;
  XnBool IsTracking(XnUserID) override { return FALSE; }
  XnBool IsCalibrated(XnUserID) override { return FALSE; }
  XnBool IsCalibrating(XnUserID) override { return FALSE; }
  XnStatus RequestCalibration(XnUserID user, XnBool force) override;
  XnStatus AbortCalibration(XnUserID) override { return XN_STATUS_OK; }
  XnStatus SaveCalibrationDataToFile(XnUserID, const XnChar*) override { return XN_STATUS_NOT_IMPLEMENTED; }
  XnStatus LoadCalibrationDataFromFile(XnUserID, const XnChar*) override { return XN_STATUS_NOT_IMPLEMENTED; }
  XnStatus SaveCalibrationData(XnUserID, XnUInt32) override { return XN_STATUS_NOT_IMPLEMENTED; }
  XnStatus LoadCalibrationData(XnUserID, XnUInt32) override { return XN_STATUS_NOT_IMPLEMENTED; }
  XnStatus ClearCalibrationData(XnUInt32) override { return XN_STATUS_OK; }
  XnBool IsCalibrationData(XnUInt32) override { return FALSE; }
  XnStatus StartTracking(XnUserID) override { return XN_STATUS_NOT_IMPLEMENTED; }
  XnStatus StopTracking(XnUserID) override { return XN_STATUS_OK; }
  XnStatus Reset(XnUserID) override { return XN_STATUS_OK; }
  XnBool NeedPoseForCalibration() override { return FALSE; }
  XnStatus GetCalibrationPose(XnChar* pose) override;
  XnStatus SetSmoothing(XnFloat) override { return XN_STATUS_OK; }

 private:
  bool knows(XnUserID user) const REQUIRES(mutex_);

  const xn::DepthGenerator& depth_;  // owned by the feed
  Segmenter segmenter_ GUARDED_BY(mutex_);
  std::vector<uint16_t> labels_ GUARDED_BY(mutex_);
  std::vector<uint16_t> labelsOne_ GUARDED_BY(mutex_);
  std::vector<XnUserID> failedCalibrations_ GUARDED_BY(mutex_);  // ended at the next update
  XnOutputMetaData sceneOutput_ GUARDED_BY(mutex_){};
  int width_ GUARDED_BY(mutex_) = 0;
  int height_ GUARDED_BY(mutex_) = 0;
};

}  // namespace tracker
