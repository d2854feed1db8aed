/*
 * Compares the trail's displacement with the body's facing, both flattened onto the floor, and
 * answers false when either is too short to give a direction.
 */
#include "tracker/src/pose/walking.h"

namespace tracker {

bool walksBackwards(const std::vector<Vec3>& trail, const Vec3& forward, const Vec3& up,
                    const WalkingSettings& settings) {
  if (trail.size() < static_cast<size_t>(settings.frames) || settings.frames < 2) return false;
  // Six places span five steps, hence the division by frames - 1 below.
  Vec3 walked = trail.back() - trail[trail.size() - static_cast<size_t>(settings.frames)];
  walked -= up * walked.dot(up);
  if (walked.norm() / (settings.frames - 1) < settings.speed) return false;
  const Vec3 facing = forward - up * forward.dot(up);
  if (facing.norm() < 1e-6) return false;
  return facing.normalized().dot(walked.normalized()) < -settings.backwards;
}

}  // namespace tracker
