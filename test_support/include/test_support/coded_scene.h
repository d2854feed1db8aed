// Scenes whose frames can be told apart in what the library delivers: in scene frame k every joint
// of a user is raised by k * kFrameStepMm. Steps that large pass the filter's 1 cm jump threshold,
// so each delivered joint is one of the played positions.
#pragma once

#include <string>
#include <vector>

#include "test_support/scene_builder.h"

namespace test_support {

constexpr float kFrameStepMm = 20.0f;

struct CodedUser {
  int id;
  float x, z;  // waist position, mm
};

// The user's body in scene frame k: StandingBody(x, z) raised by k steps.
Body CodedBody(const CodedUser& user, int k);

// Appends scene frames first..last (inclusive) with every user present, and `line` (e.g.
// "fail update") in each of them when it is not empty. `moving` false keeps every user at frame 0's
// pose.
void AddCodedFrames(SceneBuilder& scene, const std::vector<CodedUser>& users, int first, int last,
                    const std::string& line = "", bool moving = true);

}  // namespace test_support
