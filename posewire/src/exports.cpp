// The library's whole outside interface: four functions, each forwarding to the one tracker.

#include <cstring>

#include "kinect.h"
#include "posewire.h"
#include "tracker_holder.h"

namespace {

alignas(CKinect) unsigned char g_trackerStorage[sizeof(CKinect)];
// Constructed when the library is loaded, destroyed when it is unloaded (see TrackerHolder).
TrackerHolder g_kinect(g_trackerStorage);

}  // namespace

extern "C" {

POSEWIRE_API int32_t pwKinectInit(void) { return g_kinect->Init(); }

POSEWIRE_API int32_t pwKinectUnInit(void) { return g_kinect->UnInit(); }

POSEWIRE_API int32_t pwKinectCopySkeletonData(SkeletonJoint* joints) {
  if (joints == nullptr) return 1;
  SkeletonJoint vskl[SKELETON_JOINT_COUNT];
  int result = g_kinect->CopySkeletonData(vskl);
  if (result == 0) std::memcpy(joints, vskl, sizeof(vskl));
  return result;
}

POSEWIRE_API int32_t pwKinectCopyVideoData(void* /*buffer*/) { return 1; }

}  // extern "C"
