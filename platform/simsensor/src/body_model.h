// A small articulated body: bone lengths of one person and joint angles at one moment give the
// 24 joint positions a tracker would report.
#pragma once

#include "scene.h"

#include <array>

namespace simsensor {

struct BodyBuild {            // mm; an adult of average build
  double waistHeight = 1000;  // waist above the floor when standing straight
  double spine = 250;         // waist to torso
  double chest = 240;         // torso to neck
  double head = 190;          // neck to head centre
  double shoulderHalf = 185;  // neck to shoulder, sideways
  double hipHalf = 100;       // waist to hip, sideways
  double upperArm = 290, forearm = 260, hand = 80, fingers = 90;
  double thigh = 440, shin = 420, foot = 140;

  BodyBuild scaled(double factor) const;
};

struct BodyPose {                           // angles in rad; index 0 = the body's left side, 1 = its right
  double x = 0, z = 2200;                   // waist over the floor, mm
  double rise = 0;                          // waist above its standing height, mm
  double heading = 0;                       // 0 faces the sensor; positive turns the face towards +X
  double trunkFlex = 0;                     // the trunk bent forward at the waist
  double trunkLean = 0;                     // the trunk leaning towards the body's left side
  double hipFlex[2] = {0, 0};               // thigh forward (negative: backward)
  double knee[2] = {0, 0};                  // shin bent backward from the thigh
  double shoulderAbduct[2] = {0.12, 0.12};  // upper arm out to the side from hanging
  double shoulderFlex[2] = {0, 0};          // upper arm forward
  double elbow[2] = {0.25, 0.25};           // forearm bent forward from the upper arm
  double forearmUp[2] = {0, 0};             // 1: the elbow bends the forearm upward instead of forward
  double wave[2] = {0, 0};                  // forearm tilt sideways, towards the head
};

// Joint positions (mm, sensor coordinates: X right, Y up, Z away) with the floor at floorY.
std::array<Position, kJointCount> bodyJoints(const BodyBuild& build, const BodyPose& pose, double floorY);

}  // namespace simsensor
