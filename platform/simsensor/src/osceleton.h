// Skeleton recordings written by OSCeleton's osc2file tool (such as testdata/dance.osceleton)
// turned into scene frames, so that real motion can be drawn into the depth: records of a text line
// "SIZE SECONDS_SINCE_PREVIOUS" and SIZE bytes of one OSC bundle, then a newline. Its /joint
// messages (name, user, x, y, z in mm) give 15 joints; a frame starts at each 'head'.
#pragma once

#include "scene.h"

#include <string>
#include <vector>

namespace simsensor {

// The joints an OSCeleton recording delivers (bit n: joint number n).
extern const uint32_t kOsceletonJointMask;

// One scene frame per recorded frame, with a user per tracked person (joints it does not deliver
// are zero). On failure, error says why and where (byte offset).
bool readOsceleton(const std::string& path, std::vector<SceneFrame>& frames, std::string& error);

// A depth-only scene (noise on) playing those frames at 30 frames per second, looped, the 15
// joints delivered, with the floor just under the lowest foot. A joint the recording lost in some
// frames (sent as 0, 0, 0) stays where it was last seen (first seen, before that).
Scene makeOsceletonScene(std::vector<SceneFrame> frames);

}  // namespace simsensor
