// People walk forwards. A body that, as fitted, walks backwards is most likely turned the wrong way
// round: a body of capsules looks the same from the front and from the back.
#pragma once

#include "tracker/src/body_model.h"

#include <vector>

namespace tracker {

struct WalkingSettings {
  int frames = 6;          // the walk is measured over this many frames
  double speed = 12;       // mm per frame (0.36 m/s at 30 fps): slower is standing, not walking
  double backwards = 0.5;  // the walk's direction and the body's forward meet at a cosine below -this
};

// `trail`: the torso's places over the last frames, oldest first (mm); `forward`: where the body
// faces; `up`: the floor's upright (unit). Only the walk along the floor counts.
bool walksBackwards(const std::vector<Vec3>& trail, const Vec3& forward, const Vec3& up,
                    const WalkingSettings& settings = {});

}  // namespace tracker
