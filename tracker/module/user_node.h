// The open tracker as an OpenNI user generator: it reads whatever depth generator it was created on
// (a real sensor's, OpenNI's player node for a recording, the simulated sensor's) and finds the
// people in each new depth frame (segmenter.h).
//
// Threads: OpenNI calls come from the application's threads. Frames are segmented in UpdateData on
// the thread that updates, and each user's skeleton is brought up to date right after; user and
// calibration events are raised there with mutex_ (openni_module::Generator's) released, because
// handlers call straight back in. mutex_ guards the segmentation state, the skeleton state and the
// published frame (users, labels, joints).
#pragma once

#include "tracker/module/depth_feed.h"
#include "openni_module/generator.h"
#include "openni_module/user_events.h"
#include "tracker/src/segmenter.h"
#include "tracker/src/skeleton_users.h"

#include <XnCppWrapper.h>
#include <XnModuleCppInterface.h>

#include <array>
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

  // Skeleton (user_node_skeleton.cpp): the 15 joints of tracker::Joint; calibration without a pose.
  XnBool IsJointAvailable(XnSkeletonJoint joint) override;
  XnBool IsProfileAvailable(XnSkeletonProfile profile) override;
  XnStatus SetSkeletonProfile(XnSkeletonProfile profile) override;
  XnStatus SetJointActive(XnSkeletonJoint joint, XnBool state) override;
  XnBool IsJointActive(XnSkeletonJoint joint) override;
  XnStatus EnumerateActiveJoints(XnSkeletonJoint* joints, XnUInt16& count) override;
  XnStatus GetSkeletonJoint(XnUserID user, XnSkeletonJoint joint,
                            XnSkeletonJointTransformation& out) override;
  XnStatus GetSkeletonJointPosition(XnUserID user, XnSkeletonJoint joint,
                                    XnSkeletonJointPosition& out) override;
  XnStatus GetSkeletonJointOrientation(XnUserID user, XnSkeletonJoint joint,
                                       XnSkeletonJointOrientation& out) override;
  XnBool IsTracking(XnUserID user) override;
  XnBool IsCalibrated(XnUserID user) override;
  XnBool IsCalibrating(XnUserID user) override;
  XnStatus RequestCalibration(XnUserID user, XnBool force) override;
  XnStatus AbortCalibration(XnUserID user) override;
  XnStatus SaveCalibrationDataToFile(XnUserID user, const XnChar* fileName) override;
  XnStatus LoadCalibrationDataFromFile(XnUserID user, const XnChar* fileName) override;
  XnStatus SaveCalibrationData(XnUserID user, XnUInt32 slot) override;
  XnStatus LoadCalibrationData(XnUserID user, XnUInt32 slot) override;
  XnStatus ClearCalibrationData(XnUInt32 slot) override;
  XnBool IsCalibrationData(XnUInt32 slot) override;
  XnStatus StartTracking(XnUserID user) override;
  XnStatus StopTracking(XnUserID user) override;
  XnStatus Reset(XnUserID user) override;
  XnBool NeedPoseForCalibration() override { return FALSE; }
  XnStatus GetCalibrationPose(XnChar* pose) override;
  XnStatus SetSmoothing(XnFloat factor) override;

 private:
  bool knows(XnUserID user) const REQUIRES(mutex_);
  SegmentedFrame segmented() const REQUIRES(mutex_);
  void raise(const std::vector<SkeletonEvent>& events) const EXCLUDES(mutex_);
  // A tracked user's joint as published: its estimate and orientation.
  struct JointRead {
    JointEstimate estimate;
    std::array<float, 9> orientation;  // row-major 3 × 3
    float orientationConfidence;
  };
  // Fills `out`, or returns the status that leaves the caller's record as it was.
  XnStatus readJoint(XnUserID user, XnSkeletonJoint joint, JointRead& out) EXCLUDES(mutex_);

  const xn::DepthGenerator& depth_;  // owned by the feed
  Segmenter segmenter_ GUARDED_BY(mutex_);
  std::vector<uint16_t> labels_ GUARDED_BY(mutex_);
  std::vector<uint16_t> labelsOne_ GUARDED_BY(mutex_);
  SkeletonUsers skeletons_ GUARDED_BY(mutex_);
  XnOutputMetaData sceneOutput_ GUARDED_BY(mutex_){};
  int width_ GUARDED_BY(mutex_) = 0;
  int height_ GUARDED_BY(mutex_) = 0;
};

}  // namespace tracker
