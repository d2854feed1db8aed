// Scenes whose frames can be told apart in what the library delivers: in scene frame k every joint
// of a user is raised by k * kFrameStepMm. Steps that large pass the filter's 1 cm jump threshold,
// so each delivered joint is one of the played positions (the median of the last three), and a
// frame is whole when all 20 joints carry the same k and the same user's x and z.
#pragma once

#include <string>
#include <vector>

#include "pipeline_fixture.h"

namespace reliability {

using pipeline::Body;
using pipeline::Frame;

constexpr float kFrameStepMm = 20.0f;

struct CodedUser {
  int id;
  float x, z;  // waist position, mm
};

// The user's body in scene frame k.
Body CodedBody(const CodedUser& user, int k);

// Appends scene frames first..last (inclusive) with every user present, and `line` (e.g.
// "fail update") in each of them when it is not empty.
void AddCodedFrames(pipeline::SceneBuilder& scene, const std::vector<CodedUser>& users, int first,
                    int last, const std::string& line = "");

struct Decoded {
  bool whole = false;
  bool zeros = false;  // the filter's first two frames: all zeros, w included
  int user = 0;        // id of the user whose joints these are
  int k = -1;          // the scene frame they come from
};

// Which user and scene frame a delivered frame comes from; whole is false when its joints do not all
// come from one frame of one of the users.
Decoded Decode(const Frame& frame, const std::vector<CodedUser>& users);

}  // namespace reliability
