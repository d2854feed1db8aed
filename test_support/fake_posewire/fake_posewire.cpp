// A stand-in for libposewire.so with the same four exports, for testing hosts.
//
// Every call is recorded in fake_control's Calls() ("init", "uninit", "copy", and "unload" when the
// fake's code is unloaded); when $FAKE_POSEWIRE_LOG names a file, "load", "init" (or "init while
// running"), "uninit", "copy while stopped" and "unload" are appended to it as lines, for hosts
// that run in a process of their own. Copies hand out the frames queued in fake_control, and
// answer 1 when none is queued.
//
// Built with FAKE_POSEWIRE_MADE_UP_FRAMES, copies ignore the queue and deliver a new frame on every
// third call instead, frame n holding values that print exactly: joint s = (n + s/4, -s/8,
// 2 + s/16, 1). Built without pwKinectCopySkeletonData when FAKE_POSEWIRE_WITHOUT_COPY is defined.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fake_control.h"
#include "posewire.h"

using fake_posewire::Calls;
using fake_posewire::QueuedFrames;

namespace {

bool running = false;

void Log(const char* what) {
  const char* path = std::getenv("FAKE_POSEWIRE_LOG");
  std::FILE* log = path != nullptr ? std::fopen(path, "a") : nullptr;
  if (log == nullptr) return;
  std::fprintf(log, "%s\n", what);
  std::fclose(log);
}

// Records the load and the unload of this library's code.
struct LoadRecorder {
  LoadRecorder() { Log("load"); }
  ~LoadRecorder() {
    Calls().push_back("unload");
    Log("unload");
  }
} recorder;

}  // namespace

extern "C" {

POSEWIRE_API int32_t pwKinectInit(void) {
  Calls().push_back("init");
  Log(running ? "init while running" : "init");
  running = true;
  return 1;
}

POSEWIRE_API int32_t pwKinectUnInit(void) {
  Calls().push_back("uninit");
  Log("uninit");
  running = false;
  return 0;
}

#ifndef FAKE_POSEWIRE_WITHOUT_COPY
POSEWIRE_API int32_t pwKinectCopySkeletonData(SkeletonJoint* joints) {
  Calls().push_back("copy");
  if (!running) Log("copy while stopped");
#ifdef FAKE_POSEWIRE_MADE_UP_FRAMES
  static long copies = 0;
  static long frames = 0;
  if (joints == nullptr || ++copies % 3 != 0) return 1;
  ++frames;
  for (int s = 0; s < SKELETON_JOINT_COUNT; ++s) {
    joints[s].x = static_cast<float>(frames) + s / 4.0f;
    joints[s].y = -s / 8.0f;
    joints[s].z = 2.0f + s / 16.0f;
    joints[s].w = 1.0f;
  }
  return 0;
#else
  if (joints == nullptr || QueuedFrames().empty()) return 1;
  std::memcpy(joints, QueuedFrames().front().joints, sizeof QueuedFrames().front().joints);
  QueuedFrames().pop_front();
  return 0;
#endif
}
#endif

POSEWIRE_API int32_t pwKinectCopyVideoData(void*) { return 1; }

}  // extern "C"
