// Telling coded scenes (test_support/coded_scene.h) apart in what the library delivers: each
// delivered joint is one of the played positions (the median of the last three), and a frame is
// whole when all 20 joints carry the same k and the same user's x and z.
#pragma once

#include <string>
#include <vector>

#include "pipeline_fixture.h"
#include "test_support/coded_scene.h"

namespace reliability {

using pipeline::Body;
using pipeline::Frame;
using test_support::AddCodedFrames;
using test_support::CodedBody;
using test_support::CodedUser;
using test_support::kFrameStepMm;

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
