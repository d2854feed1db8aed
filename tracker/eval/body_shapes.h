// People of every build for the drawn corpus: heights from a small child to a tall adult, slim to
// heavy, with their limbs and trunk a little longer or shorter than average, some in a skirt or a
// coat.
//
// Joint convention: every joint is the anatomical centre the OpenNI joint names, inside the body:
// the drawn body is made of capsules whose axes run through the joints (simsensor's renderer), so a
// joint lies a capsule radius behind the surface the sensor sees (about 100-210 mm at the waist,
// 50-80 mm at an elbow or knee, depending on the build).
#pragma once

#include "simsensor/src/body_model.h"
#include "simsensor/src/render.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tracker::eval {

struct BodyShape {
  int number = 0;       // 0 .. kBodyShapes - 1, stable: the split into tuning and held-out names it
  std::string name;     // e.g. "s07-1.56m-104cm-skirt"
  double heightMm = 0;  // standing, floor to the top of the head
  double waistCm = 0;   // around the drawn waist
  simsensor::BodyBuild build;
  simsensor::BodyLook look;
  bool heldOut = false;  // never used for tuning
};

constexpr int kBodyShapes = 32;
constexpr double kShortestMm = 1100, kTallestMm = 2000;
constexpr double kSlimmestWaistCm = 60, kHeaviestWaistCm = 130;
constexpr double kProportionSpread = 0.10;  // each bone ± this share of its length at that height

// The kBodyShapes shapes, the same on every run and machine. Shape i has height level i % 8 and
// girth level i / 8 (4 levels), each jittered a little; held out are those whose two levels sum to
// 1 modulo 4: each height level once, each girth level twice.
std::vector<BodyShape> bodyShapes();

}  // namespace tracker::eval
