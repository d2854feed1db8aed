#include "tracker/eval/joint_truth.h"

namespace tracker::eval {

Joint mirrored(Joint j) {
  switch (j) {
    case Joint::LeftShoulder:
      return Joint::RightShoulder;
    case Joint::LeftElbow:
      return Joint::RightElbow;
    case Joint::LeftHand:
      return Joint::RightHand;
    case Joint::RightShoulder:
      return Joint::LeftShoulder;
    case Joint::RightElbow:
      return Joint::LeftElbow;
    case Joint::RightHand:
      return Joint::LeftHand;
    case Joint::LeftHip:
      return Joint::RightHip;
    case Joint::LeftKnee:
      return Joint::RightKnee;
    case Joint::LeftFoot:
      return Joint::RightFoot;
    case Joint::RightHip:
      return Joint::LeftHip;
    case Joint::RightKnee:
      return Joint::LeftKnee;
    case Joint::RightFoot:
      return Joint::LeftFoot;
    default:
      return j;
  }
}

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
  if (naming == SideNaming::AsPictured) return part;
  switch (part) {
    case P::LeftUpperArm:
      return P::RightUpperArm;
    case P::LeftForearm:
      return P::RightForearm;
    case P::LeftHand:
      return P::RightHand;
    case P::RightUpperArm:
      return P::LeftUpperArm;
    case P::RightForearm:
      return P::LeftForearm;
    case P::RightHand:
      return P::LeftHand;
    case P::LeftThigh:
      return P::RightThigh;
    case P::LeftShin:
      return P::RightShin;
    case P::LeftFoot:
      return P::RightFoot;
    case P::RightThigh:
      return P::LeftThigh;
    case P::RightShin:
      return P::LeftShin;
    case P::RightFoot:
      return P::LeftFoot;
    default:
      return part;
  }
}

const char* jointName(Joint j) {
  static const char* const names[kJoints] = {"head",       "neck",       "torso",          "left shoulder",
                                             "left elbow", "left hand",  "right shoulder", "right elbow",
                                             "right hand", "left hip",   "left knee",      "left foot",
                                             "right hip",  "right knee", "right foot"};
  return names[index(j)];
}

}  // namespace tracker::eval
