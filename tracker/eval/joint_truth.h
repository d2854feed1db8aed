// Where a person's 15 joints really are (mm, the sensor's real-world frame), in tracker::Joint order,
// taken from a drawn scene's user.
#pragma once

#include "render.h"
#include "scene.h"
#include "tracker/src/skeleton.h"

#include <array>

namespace tracker::eval {

using JointPositions = std::array<Point3, kJoints>;

// How a scene names its sides. Recordings of the middleware (dance.osceleton) name them as the depth
// picture shows them, as tracker::Joint does; simsensor's body model names them anatomically (its
// left side is at larger X for a person facing the sensor).
enum class SideNaming { AsPictured, Anatomical };

// The 15 joints of a scene user in tracker::Joint order; an anatomically named user has its Left and
// Right swapped so that both name the same limb.
JointPositions truthOf(const simsensor::SceneUser& user, SideNaming naming);

// A drawn pixel's part of the body named as the tracker names joints: an anatomically named scene's
// Left parts are the tracker's Right ones.
simsensor::BodyPart partAsTracked(simsensor::BodyPart part, SideNaming naming);

const char* jointName(Joint j);

}  // namespace tracker::eval
