// The control panel of the fake tracking libraries: tests queue the frames the fake hands out and read
// back the calls it received. It lives in a shared library of its own that both the test program and
// the fake link, so it outlives every load and unload of the fake.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "posewire.h"

namespace fake_posewire {

struct Frame {
  SkeletonJoint joints[SKELETON_JOINT_COUNT];
};

// Frames pwKinectCopySkeletonData hands out, oldest first; it answers 1 when none is queued.
std::deque<Frame>& QueuedFrames();

// Every call the fake received, in order: "init", "uninit", "copy", and "unload" when the fake's code
// is unloaded.
std::vector<std::string>& Calls();

void Reset();

}  // namespace fake_posewire
