// Picks the tracked user nearest to a point 2.25 m in front of the sensor and turns 20 of that
// user's joints into one mirrored, metric skeleton frame for the smoothing filter.

#include <cstring>
#include <memory>
#include <new>

#include "kinect.h"

namespace {

// For each slot of a skeleton frame, the index (OpenNI joint number - 1) of the joint that fills it:
// trunk and head, arm of OpenNI's right side, arm of its left side, leg of its right side, leg of its
// left side. Collars (5, 11) and fingertips (10, 16) are read but fill no slot.
const int skelPoints[SKELETON_JOINT_COUNT] = {3, 2, 1,  0,  11, 12, 13, 14, 5,  6,
                                              7, 8, 20, 21, 22, 23, 16, 17, 18, 19};

constexpr int kJointsPerUser = 24;
constexpr int kSelectionJoint = XN_SKEL_WAIST - 1;
constexpr float kMetresPerMillimetre = 0.001f;
constexpr float kInitialBestDistance = 1000000.0f;  // m^2

struct ReferencePoint {
  float x, y, z;  // m; y takes no part in the distance
};
constexpr ReferencePoint vCenter = {0.0f, 0.0f, 2.25f};

// Squared distance (m^2) of a waist position (mm) to vCenter in the x-z plane, rounded at each of
// dx, dz and the sum.
float SquaredFloorDistance(const XnPoint3D& waist) {
  const float dx = static_cast<float>(static_cast<double>(waist.X) * kMetresPerMillimetre - vCenter.x);
  const float dz = static_cast<float>(static_cast<double>(waist.Z) * kMetresPerMillimetre - vCenter.z);
  return static_cast<float>(static_cast<double>(dx) * dx + static_cast<double>(dz) * dz);
}

}  // namespace

void CKinect::ProcessFrame(xn::SkeletonCapability& skeletonCap) {
  // The capability is the run's user generator node; without one every OpenNI call below would
  // crash, and there is nothing to track.
  const XnNodeHandle userGenerator = skeletonCap.GetHandle();
  if (userGenerator == nullptr) return;

  XnUInt16 userCounts = xnGetNumberOfUsers(userGenerator);
  if (userCounts == 0) return;

  EnterCriticalSection(&m_csSkeleton);
  m_bNewSkeleton = false;

  int bestIndex = -1;
  float bestDistance = kInitialBestDistance;
  const XnUInt16 capacity = userCounts;
  std::unique_ptr<XnUserID[]> users(new (std::nothrow) XnUserID[capacity]());
  if (!users) {
    LeaveCriticalSection(&m_csSkeleton);
    return;
  }
  // A failed fetch tells nothing about which ids it wrote: visit none. Never visit more than fit.
  if (xnGetUsers(userGenerator, users.get(), &userCounts) != XN_STATUS_OK) userCounts = 0;
  if (userCounts > capacity) userCounts = capacity;

  XnPoint3D skelPointsIn[kJointsPerUser];
  XnPoint3D skelPointsUser[kJointsPerUser];
  // One record for every read, never cleared in between: a joint the tracker does not deliver keeps
  // the position of the joint read before it.
  XnSkeletonJointTransformation mJointTran;
  std::memset(&mJointTran, 0, sizeof(mJointTran));

  for (int i = 0; i < userCounts; ++i) {
    if (!skeletonCap.IsTracking(users[i])) continue;
    for (int joint = 1; joint <= kJointsPerUser; ++joint) {
      skeletonCap.GetSkeletonJoint(users[i], static_cast<XnSkeletonJoint>(joint), mJointTran);
      skelPointsIn[joint - 1] = mJointTran.position.position;
    }
    const float d = SquaredFloorDistance(skelPointsIn[kSelectionJoint]);
    if (d < bestDistance) {
      bestIndex = i;
      bestDistance = d;
      std::memcpy(skelPointsUser, skelPointsIn, sizeof(skelPointsIn));
    }
  }
  users.reset();

  if (bestIndex != -1) {
    SkeletonJoint vskel[SKELETON_JOINT_COUNT];
    for (int s = 0; s < SKELETON_JOINT_COUNT; ++s) {
      const XnPoint3D& p = skelPointsUser[skelPoints[s]];
      // Mirrored left to right, millimetres to metres.
      vskel[s].x = static_cast<float>(-static_cast<double>(p.X) * kMetresPerMillimetre);
      vskel[s].y = static_cast<float>(static_cast<double>(p.Y) * kMetresPerMillimetre);
      vskel[s].z = static_cast<float>(static_cast<double>(p.Z) * kMetresPerMillimetre);
      vskel[s].w = 1.0f;
    }
    SmoothJoints(vskel);
  }
  LeaveCriticalSection(&m_csSkeleton);
}
