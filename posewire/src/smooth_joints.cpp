// The smoothing filter: per coordinate, the median of the last three raw frames, taken into the
// published skeleton at once when it moved more than 1 cm, half-way when it moved a little less, and
// not at all for smaller changes (sensor jitter).
//
// Arithmetic is pinned down to the bit: values are 32-bit floats, each intermediate is formed in
// double precision and rounded to float where it is stored.

#include <initializer_list>

#include "joint_history.h"
#include "kinect.h"

JointHistory g_jointHistory;

namespace {

constexpr float kJumpThreshold = 0.01f;  // m
constexpr float kCreepFactor = 0.618f;
constexpr double kStepDivisor = 2.0;

float CreepThreshold() {
  // Computed once, on first use: 0.01f * 0.618f rounded to float (0.0061799995601177216).
  static const float threshold = static_cast<float>(static_cast<double>(kJumpThreshold) * kCreepFactor);
  return threshold;
}

// Median of three as the trimmed mean sum - (max + min); reads the slots in order 0, 1, 2.
float TrimmedMedian(float v0, float v1, float v2) {
  float sum = 0.0f;
  sum = static_cast<float>(static_cast<double>(sum) + v0);
  sum = static_cast<float>(static_cast<double>(sum) + v1);
  sum = static_cast<float>(static_cast<double>(sum) + v2);
  float max = v0;
  float min = v0;
  for (float v : {v1, v2}) {
    if (v > max) max = v;
    if (v < min) min = v;
  }
  return static_cast<float>(static_cast<double>(sum) - (static_cast<double>(max) + min));
}

void MoveTowards(float& published, float median, float creepThreshold) {
  const float d = static_cast<float>(static_cast<double>(median) - published);
  if (d > kJumpThreshold || d < -kJumpThreshold) {
    published = median;
  } else if (d > creepThreshold || d < -creepThreshold) {
    published = static_cast<float>(static_cast<double>(published) + d / kStepDivisor);
  }
}

}  // namespace

void CKinect::SmoothJoints(const SkeletonJoint frame[SKELETON_JOINT_COUNT]) {
  JointHistory& history = g_jointHistory;
  for (int s = 0; s < SKELETON_JOINT_COUNT; ++s)
    history.joints[s][history.slot] = SkeletonJoint{frame[s].x, frame[s].y, frame[s].z, 1.0f};
  history.count += 1;
  history.slot = history.slot == 2 ? 0 : history.slot + 1;

  if (history.count >= 3) {
    history.count = 3;
    const float creepThreshold = CreepThreshold();
    for (int s = 0; s < SKELETON_JOINT_COUNT; ++s) {
      const SkeletonJoint* h = history.joints[s];
      const float newskX = TrimmedMedian(h[0].x, h[1].x, h[2].x);
      const float newskY = TrimmedMedian(h[0].y, h[1].y, h[2].y);
      const float newskZ = TrimmedMedian(h[0].z, h[1].z, h[2].z);
      MoveTowards(m_skeleton[s].x, newskX, creepThreshold);
      MoveTowards(m_skeleton[s].y, newskY, creepThreshold);
      MoveTowards(m_skeleton[s].z, newskZ, creepThreshold);
      m_skeleton[s].w = 1.0f;
    }
  }
  m_bNewSkeleton = true;
}
