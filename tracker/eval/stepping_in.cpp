/*
 * Shifts a copy's readings by 300, 200, then 100 mm for shown 0 to 2; zeros, meaning no reading,
 * stay zero.
 */
#include "tracker/eval/stepping_in.h"

#include <algorithm>
#include <cstdint>

namespace tracker::eval {

DepthFrame steppingIn(const DepthFrame& still, int shown) {
  DepthFrame f = still;
  const int back = std::max(0, kStepInFrames - shown) * kStepInMm;
  if (back == 0) return f;
  for (uint16_t& z : f.mm)
    if (z != 0) z = static_cast<uint16_t>(std::min(65535, z + back));
  return f;
}

}  // namespace tracker::eval
