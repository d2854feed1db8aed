/*
 * Recovers the user and scene frame behind a delivered frame by comparing it with each user's body
 * at frame 0. Height encodes the frame number, while x and z identify the user; the first user
 * whose 20 joints all fit wins.
 */
#include "coded_scene.h"

#include <cmath>

namespace reliability {

namespace {

constexpr float kToleranceM = 0.0001f;  // far below the 20 mm between frames

bool Close(float a, float b) { return std::fabs(a - b) <= kToleranceM; }

}  // namespace

Decoded Decode(const Frame& frame, const std::vector<CodedUser>& users) {
  Decoded out;
  bool allZero = true;
  for (const SkeletonJoint& j : frame) allZero = allZero && j.x == 0 && j.y == 0 && j.z == 0 && j.w == 0;
  if (allZero) {
    // An all-zero frame counts as whole but keeps user 0 and k -1, so callers check zeros before
    // using either.
    out.whole = out.zeros = true;
    return out;
  }
  for (const CodedUser& user : users) {
    const pipeline::Frame base = [&] {
      pipeline::Frame f;
      const Body b = CodedBody(user, 0);
      for (int s = 0; s < SKELETON_JOINT_COUNT; ++s) f[s] = pipeline::Metric(b[pipeline::kSlotJoint[s] - 1]);
      return f;
    }();
    // The frame number from slot 0, then every slot must agree with it.
    const double steps = (static_cast<double>(frame[0].y) - base[0].y) * 1000.0 / kFrameStepMm;
    // Rounding absorbs float error: 0.2 m above the base at 20 mm per frame gives k = 10.
    const int k = static_cast<int>(std::lround(steps));
    bool match = k >= 0;
    for (int s = 0; s < SKELETON_JOINT_COUNT && match; ++s) {
      const float y = base[s].y + static_cast<float>(k) * kFrameStepMm * 0.001f;
      match = frame[s].w == 1.0f && Close(frame[s].x, base[s].x) && Close(frame[s].z, base[s].z) &&
              Close(frame[s].y, y);
    }
    if (match) {
      out.whole = true;
      out.user = user.id;
      out.k = k;
      return out;
    }
  }
  return out;
}

}  // namespace reliability
