// Scenes built in code for testing a user tracker on the sensor's depth (depth-only mode, noise on):
// what a room holds that is not a person, and people who hide each other. `simsensor-scene --scene
// NAME` writes them out.
#pragma once

#include "scene.h"

namespace simsensor {

// A furnished room and no person: a table, a chair, a floor lamp, a pillar in the left wall, a
// curtain in folds at the back right, and a dog that trots across the room and back (8 s at 30
// frames per second, looped).
Scene makeFurnishedRoomScene();

// Two people: user 1 stands about 2 m away, shifting a little; user 2 walks from left to right at
// 0.6 m/s about 3.3 m away, comes into view at about 1.2 s, passes behind user 1 around 4 s and
// leaves the field of view at about 6.8 s. 10 s at 30 frames per second, not looped. A user is
// listed in the frames where its torso is in view.
Scene makeWalkBehindScene();

}  // namespace simsensor
