// The depth frames of an OpenNI recording, read through OpenNI's player (the recorder, codec and mock
// node modules must be in the registry OpenNI reads).
#pragma once

#include "tracker/src/depth_files.h"

#include <string>
#include <vector>

namespace tracker {

// Every depth frame of the recording, in order, played once: an .oni file, or a folder holding a
// libfreenect fakenect session (mirrored and in mm, as OpenNI delivers depth). Throws std::runtime_error with
// OpenNI's status text if the recording cannot be played.
std::vector<DepthFrame> readOniDepth(const std::string& path);

}  // namespace tracker
