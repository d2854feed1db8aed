#include "scene.h"

#include <cstdio>

namespace simsensor {

namespace {
// Nine significant digits bring every 32-bit float back exactly through strtof.
void appendFloat(std::string& out, float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, " %.9g", static_cast<double>(v));
  out += buf;
}
}  // namespace

std::string formatScene(const Scene& scene) {
  std::string out = "scene 1\n";
  out += scene.lockstep ? "rate lockstep\n" : "rate " + std::to_string(scene.rate) + "\n";
  out += scene.loop ? "loop on\n" : "loop off\n";
  out += "joints";
  for (int j = 1; j <= kJointCount; ++j)
    if (scene.deliversJoint(j)) out += " " + std::to_string(j);
  out += "\ncalibration-frames " + std::to_string(scene.calibrationFrames) + "\n";
  for (const auto& [user, outcomes] : scene.calibration) {
    out += "calibration " + std::to_string(user);
    for (bool ok : outcomes) out += ok ? " ok" : " fail";
    out += "\n";
  }
  out += scene.poseNeeded ? "pose-needed on\n" : "pose-needed off\n";
  for (size_t i = 0; i < scene.frames.size(); ++i) {
    const SceneFrame& f = scene.frames[i];
    out += "frame  # " + std::to_string(i) + "\n";
    if (f.failUpdate) out += "fail update\n";
    if (f.failUsers) out += "fail users\n";
    if (f.stallMs) out += "stall " + std::to_string(f.stallMs) + "\n";
    for (const SceneUser& u : f.users) {
      out += "user " + std::to_string(u.id);
      for (const Position& p : u.joints) {
        appendFloat(out, p.x);
        appendFloat(out, p.y);
        appendFloat(out, p.z);
      }
      out += "\n";
    }
  }
  return out;
}

}  // namespace simsensor
