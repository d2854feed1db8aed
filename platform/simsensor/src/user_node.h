// The simulated user tracker: an OpenNI user generator with the skeleton capability, and the
// pose-detection capability when the scene says calibration needs a pose.
//
// Threads: OpenNI calls come from the application's threads; events are raised from UpdateData on
// the thread that updates, with mutex_ released, because handlers call straight back in
// (RequestCalibration, StartTracking). The generator's mutex_ guards the per-user state and the
// current frame.
#pragma once

#include "frame_source.h"
#include "frame_painter.h"

#include "openni_module/generator.h"
#include "openni_module/user_events.h"

#include <XnModuleCppInterface.h>

#include <map>
#include <memory>
#include <vector>

namespace simsensor {

class DepthNode;

class UserNode : public openni_module::Generator<FrameSource>,
                 public openni_module::UserEvents,
                 public virtual xn::ModuleUserGenerator,
                 public virtual xn::ModuleSkeletonInterface,
                 public virtual xn::ModulePoseDetectionInteface {
 public:
  // `depth` is the depth node this tracker reads from (it shares its frame clock), or null.
  UserNode(std::shared_ptr<FrameSource> source, DepthNode* depth);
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
  xn::ModulePoseDetectionInteface* GetPoseDetectionInteface() override;

  // Skeleton (event subscriptions in openni_module::UserEvents)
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
  XnStatus SaveCalibrationDataToFile(XnUserID user, const XnChar* file) override;
  XnStatus LoadCalibrationDataFromFile(XnUserID user, const XnChar* file) override;
  XnStatus SaveCalibrationData(XnUserID user, XnUInt32 slot) override;
  XnStatus LoadCalibrationData(XnUserID user, XnUInt32 slot) override;
  XnStatus ClearCalibrationData(XnUInt32 slot) override;
  XnBool IsCalibrationData(XnUInt32 slot) override;
  XnStatus StartTracking(XnUserID user) override;
  XnStatus StopTracking(XnUserID user) override;
  XnStatus Reset(XnUserID user) override;
  XnBool NeedPoseForCalibration() override;
  XnStatus GetCalibrationPose(XnChar* pose) override;
  XnStatus SetSmoothing(XnFloat factor) override;

  // PoseDetection
  XnUInt32 GetNumberOfPoses() override;
  XnStatus GetAvailablePoses(XnChar** poses, XnUInt32& count) override;
  XnStatus GetAllAvailablePoses(XnChar** poses, XnUInt32 nameLength, XnUInt32& count) override;
  XnStatus StartPoseDetection(const XnChar* pose, XnUserID user) override;
  XnStatus StopPoseDetection(XnUserID user) override;
  XnStatus StopSinglePoseDetection(XnUserID user, const XnChar* pose) override;
  XnStatus RegisterToPoseDetectionCallbacks(XnModulePoseDetectionCallback start,
                                            XnModulePoseDetectionCallback end, void* cookie,
                                            XnCallbackHandle& cb) override;
  void UnregisterFromPoseDetectionCallbacks(XnCallbackHandle cb) override;
  XnStatus RegisterToPoseDetectionInProgress(XnModulePoseDetectionInProgressCallback h, void* cookie,
                                             XnCallbackHandle& cb) override;
  void UnregisterFromPoseDetectionInProgress(XnCallbackHandle cb) override;
  XnStatus RegisterToPoseDetected(XnModulePoseDetectionCallback h, void* cookie,
                                  XnCallbackHandle& cb) override;
  XnStatus RegisterToOutOfPose(XnModulePoseDetectionCallback h, void* cookie, XnCallbackHandle& cb) override;
  void UnregisterFromPoseDetected(XnCallbackHandle cb) override;
  void UnregisterFromOutOfPose(XnCallbackHandle cb) override;

 private:
  struct UserState {
    bool calibrated = false;
    bool tracked = false;
    uint64_t calibrationDue = 0;  // take-in count at which a requested calibration finishes; 0 = none
    size_t calibrations = 0;      // finished calibrations, for the scene's outcome list
    // When the scene needs a pose: seen in it, and the caller has acknowledged that by stopping
    // pose detection for the user. Calibrations wait for both.
    bool poseDetected = false;
    bool poseAcknowledged = false;
  };
  struct PoseHandlers {
    XnModulePoseDetectionCallback start, end;
  };

  const SceneUser* findUser(XnUserID user) const REQUIRES(mutex_);  // in the current frame
  bool mayCalibrate(const UserState& s) const { return !scene_.poseNeeded || s.poseAcknowledged; }
  XnStatus readJoint(XnUserID user, XnSkeletonJoint joint, Position& out) EXCLUDES(mutex_);
  void finishCalibration(XnUserID user) EXCLUDES(mutex_);

  const Scene& scene_;
  DepthNode* const depth_;

  // Under the generator's mutex_.
  const SceneFrame* frame_ GUARDED_BY(mutex_) = nullptr;
  std::map<XnUserID, UserState> users_ GUARDED_BY(mutex_);
  std::vector<XnUserID> calibrationOrder_ GUARDED_BY(mutex_);  // pending calibrations, in request order
  uint32_t activeJoints_ GUARDED_BY(mutex_) = 0;  // bit n: joint n is active; none until a profile is set
  uint64_t labelsTake_ GUARDED_BY(mutex_) = ~0ull;
  std::vector<uint16_t> labels_ GUARDED_BY(mutex_), labelsOne_ GUARDED_BY(mutex_),
      scratchDepth_ GUARDED_BY(mutex_);
  FramePainter painter_ GUARDED_BY(mutex_);  // labels only, without noise
  XnOutputMetaData sceneOutput_ GUARDED_BY(mutex_) = {};

  template <typename Handlers>
  using CallbackList = openni_module::CallbackList<Handlers>;
  CallbackList<PoseHandlers> posePair_;
  CallbackList<XnModulePoseDetectionCallback> poseDetected_, outOfPose_;
  CallbackList<XnModulePoseDetectionInProgressCallback> poseProgress_;
};

}  // namespace simsensor
