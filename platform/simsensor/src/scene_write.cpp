/*
 * Writes a Scene out as text, one setting, object or user to a line. formatScene appends
 * everything to a single string: the settings, then the objects of the whole scene, then the
 * frames, each opened by a "frame" line that its own failures, depth source, objects and users
 * follow. Position therefore carries meaning: the same object line belongs to the scene before the
 * first frame line and to a frame after it.
 */
#include "scene.h"

#include <cstdio>

namespace simsensor {

namespace {
// Nine significant digits bring every 32-bit float back exactly through strtof.
void appendFloat(std::string& out, float v) {
  // The longest result, such as " -1.17549435e-38", takes 16 characters and the terminator, so it
  // fits.
  char buf[32];
  std::snprintf(buf, sizeof buf, " %.9g", static_cast<double>(v));
  out += buf;
}
// An unset surface is spelled out: floorY of -900 gives "floor -900", no value gives "floor none".
void appendSurface(std::string& out, const char* word, const std::optional<float>& v) {
  out += word;
  if (v) appendFloat(out, *v);
  else out += " none";
  out += "\n";
}

void appendObjects(std::string& out, const std::vector<SceneObject>& objects) {
  for (const SceneObject& o : objects) {
    if (o.kind == SceneObject::Kind::kBox) {
      out += "box";
      for (float v : {o.a.x, o.a.y, o.a.z, o.b.x, o.b.y, o.b.z}) appendFloat(out, v);
    } else {
      out += "cylinder";
      // A cylinder takes five numbers against the box's six: b.z is not written.
      for (float v : {o.a.x, o.a.y, o.a.z, o.b.x, o.b.y}) appendFloat(out, v);
    }
    out += "\n";
  }
}
}  // namespace

std::string formatScene(const Scene& scene) {
  std::string out = "scene 1\n";
  // Lockstep takes the place of the number, so scene.rate does not appear in the text then.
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
  out += scene.depthOnly ? "depth-only on\n" : "depth-only off\n";
  // Noise has three states: when it is unset no line is written, which keeps it apart from "noise
  // off".
  if (scene.noise) out += *scene.noise ? "noise on\n" : "noise off\n";
  out += "noise-seed " + std::to_string(scene.noiseSeed) + "\n";
  appendSurface(out, "floor", scene.floorY);
  appendSurface(out, "wall", scene.wallZ);
  appendSurface(out, "side-walls", scene.sideWallX);
  out += "tilt";
  appendFloat(out, scene.tiltDeg);
  out += "\n";
  if (!scene.recording.empty()) out += "recording " + scene.recording + "\n";
  appendObjects(out, scene.objects);
  for (size_t i = 0; i < scene.frames.size(); ++i) {
    const SceneFrame& f = scene.frames[i];
    out += "frame  # " + std::to_string(i) + "\n";
    if (f.extras().failUpdate) out += "fail update\n";
    if (f.extras().failUsers) out += "fail users\n";
    if (f.extras().stallMs) out += "stall " + std::to_string(f.extras().stallMs) + "\n";
    if (!f.extras().depthFile.empty()) out += "depth-file " + f.extras().depthFile + "\n";
    // Tests whether a fill is present, not its value, so a fill of 0 is still written.
    if (f.extras().depthFill) out += "depth-fill " + std::to_string(*f.extras().depthFill) + "\n";
    appendObjects(out, f.extras().objects);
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
