// The smoothing filter's memory: the last three raw frames, library-wide.
#pragma once

#include "posewire.h"

struct JointHistory {
  // For each joint, one entry per history slot.
  SkeletonJoint joints[SKELETON_JOINT_COUNT][3] = {};
  int slot = 0;   // where the next raw frame goes, 0..2
  int count = 0;  // raw frames written so far, held at 3
};

// One history for the whole library: zero at load, never cleared afterwards (not by a stop or a
// start, nor when the chosen user changes). Guarded by the tracker's skeleton lock.
extern JointHistory g_jointHistory;
