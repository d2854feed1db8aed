// The scene the sensor plays when none is named: one person about 2.2 m away walking in place,
// waving and turning a little, and a second person farther back who crosses the room. 30 s at
// 30 frames per second, looped, with the 15 joints typical trackers deliver.
#pragma once

#include "scene.h"

namespace simsensor {

Scene makeDefaultScene();

}  // namespace simsensor
