// A stand-in for libposewire.so with the same four exports, driven by fake_control. Built without
// pwKinectCopySkeletonData when FAKE_POSEWIRE_WITHOUT_COPY is defined.
#include <cstring>

#include "fake_control.h"
#include "posewire.h"

using fake_posewire::Calls;
using fake_posewire::QueuedFrames;

namespace {

// Records the unload of this library's code.
struct UnloadRecorder {
  ~UnloadRecorder() { Calls().push_back("unload"); }
} recorder;

}  // namespace

extern "C" {

POSEWIRE_API int32_t pwKinectInit(void) {
  Calls().push_back("init");
  return 1;
}

POSEWIRE_API int32_t pwKinectUnInit(void) {
  Calls().push_back("uninit");
  return 0;
}

#ifndef FAKE_POSEWIRE_WITHOUT_COPY
POSEWIRE_API int32_t pwKinectCopySkeletonData(SkeletonJoint* joints) {
  Calls().push_back("copy");
  if (joints == nullptr || QueuedFrames().empty()) return 1;
  std::memcpy(joints, QueuedFrames().front().joints, sizeof QueuedFrames().front().joints);
  QueuedFrames().pop_front();
  return 0;
}
#endif

POSEWIRE_API int32_t pwKinectCopyVideoData(void*) { return 1; }

}  // extern "C"
