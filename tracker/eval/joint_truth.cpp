#include "tracker/eval/joint_truth.h"

namespace tracker::eval {

JointPositions truthOf(const simsensor::SceneUser& user, SideNaming naming) {
  JointPositions out;
  for (int i = 0; i < kJoints; ++i) {
    const Joint j = static_cast<Joint>(i);
    const Joint source = naming == SideNaming::Anatomical ? mirrored(j) : j;
    const simsensor::Position& p = user.joints[kOpenNiJointNumber[index(source)] - 1];
    out[i] = {p.x, p.y, p.z};
  }
  return out;
}

simsensor::BodyPart partAsTracked(simsensor::BodyPart part, SideNaming naming) {
  using P = simsensor::BodyPart;
  // Each side's arm and leg parts come in threes, the Left arm's, the Right arm's, the Left leg's,
  // the Right leg's: a part's twin lies three places on or back.
  static_assert(
      int(P::RightUpperArm) == int(P::LeftUpperArm) + 3 && int(P::LeftThigh) == int(P::LeftUpperArm) + 6 &&
      int(P::RightThigh) == int(P::LeftThigh) + 3 && int(P::RightFoot) == int(P::LeftUpperArm) + 11);
  const int k = static_cast<int>(part) - static_cast<int>(P::LeftUpperArm);
  if (naming == SideNaming::AsPictured || k < 0 || k > 11) return part;
  return static_cast<P>(static_cast<int>(part) + (k % 6 < 3 ? 3 : -3));
}

const char* jointName(Joint j) {
  static const char* const names[kJoints] = {"head",       "neck",       "torso",          "left shoulder",
                                             "left elbow", "left hand",  "right shoulder", "right elbow",
                                             "right hand", "left hip",   "left knee",      "left foot",
                                             "right hip",  "right knee", "right foot"};
  return names[index(j)];
}

}  // namespace tracker::eval
