// A person's skeleton as OpenNI trackers deliver it: 15 joints in real-world millimetres, each with
// a confidence, and the torso's orientation.
#pragma once

#include "tracker/src/depth_grid.h"

#include <array>
#include <cstdint>

namespace tracker {

// The joints tracked, in OpenNI's numbering order. Sides are named as the depth picture shows them
// (and as the middleware's recordings do): a person facing the sensor has the Left joints on the
// picture's left, at smaller X.
enum class Joint : uint8_t {
  Head,
  Neck,
  Torso,
  LeftShoulder,
  LeftElbow,
  LeftHand,
  RightShoulder,
  RightElbow,
  RightHand,
  LeftHip,
  LeftKnee,
  LeftFoot,
  RightHip,
  RightKnee,
  RightFoot,
};
constexpr int kJoints = 15;
// OpenNI's joint number (XN_SKEL_*) of each joint above.
constexpr int kOpenNiJointNumber[kJoints] = {1, 2, 3, 6, 7, 9, 12, 13, 15, 17, 18, 20, 21, 22, 24};
constexpr int index(Joint j) { return static_cast<int>(j); }
// Each joint's counterpart on the body's other side (the head, neck and torso their own).
constexpr Joint kMirrored[kJoints] = {
    Joint::Head,      Joint::Neck,         Joint::Torso,     Joint::RightShoulder, Joint::RightElbow,
    Joint::RightHand, Joint::LeftShoulder, Joint::LeftElbow, Joint::LeftHand,      Joint::RightHip,
    Joint::RightKnee, Joint::RightFoot,    Joint::LeftHip,   Joint::LeftKnee,      Joint::LeftFoot};
constexpr Joint mirrored(Joint j) { return kMirrored[index(j)]; }

// Confidence of a joint position: seen (points of the body support it), inferred (hidden by another
// body part or by something nearer, placed by the body model), or not in view (outside the picture:
// the last position seen, carried along with the body).
constexpr float kSeen = 1.0f;
constexpr float kInferred = 0.5f;
constexpr float kNotInView = 0.0f;

struct JointEstimate {
  Point3 position;  // mm
  float confidence = kNotInView;
};

struct Skeleton {
  std::array<JointEstimate, kJoints> joints;
  // The torso's axes in real-world coordinates, as the columns of a row-major 3 × 3 matrix (OpenNI's
  // layout): towards the Right joints, up, and backwards (away from where the person faces). The
  // identity for a person standing upright and facing the sensor.
  std::array<float, 9> torsoAxes{1, 0, 0, 0, 1, 0, 0, 0, 1};
  float torsoAxesConfidence = 0;

  const JointEstimate& operator[](Joint j) const { return joints[index(j)]; }
  JointEstimate& operator[](Joint j) { return joints[index(j)]; }
};

// One person's proportions, learned at calibration (mm). Bone lengths between joint centres.
struct BodyProportions {
  float height = 1750;                  // top of the head above the floor, standing
  float headToNeck = 250;               // head joint (centre of the head) to neck
  float neckToTorso = 240;              // neck to torso joint (middle of the chest)
  float torsoToHips = 250;              // torso joint to the line between the hips
  float shoulderHalf = 180;             // neck to either shoulder, sideways
  float hipHalf = 100;                  // middle of the hips to either hip
  float upperArm = 290, forearm = 280;  // shoulder-elbow, elbow-hand
  float thigh = 440, shin = 430;        // hip-knee, knee-foot
};

}  // namespace tracker
