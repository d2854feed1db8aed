// Draws one frame of a scene as a depth map with its user label map: the room (floor and walls) or
// a recorded backdrop, the scene's objects (boxes and cylinders: furniture, a wall edge, a dog), and
// every user as a body made of capsules along the bones between its joints, all seen through a
// Kinect-like projection from a sensor that may be tilted. Nearer surfaces hide farther ones.
#pragma once

#include "scene.h"

#include <cstdint>
#include <map>
#include <vector>

namespace simsensor {

// Kinect field of view, rad (also what the real recordings report). OpenNI's projective
// conversions use these through the depth node.
constexpr double kHorizontalFov = 1.0144686707507438;
constexpr double kVerticalFov = 0.78980943449644714;
constexpr uint16_t kMaxDepthMm = 10000;
constexpr double kNearestMm = 400;  // a Kinect sees nothing nearer

// How one drawn person looks beyond the positions of their joints: the thickness of each part of
// the body (factors on the capsule radii of an adult of average build) and loose clothes, a cone
// that hangs from the waist (a skirt) or from the torso joint (a coat) towards the knees.
struct BodyLook {
  double head = 1, trunk = 1, arms = 1, legs = 1;
  double clothLengthMm = 0;     // along the body from where it starts; 0: no loose clothes
  double clothHemRadiusMm = 0;  // the cone's radius at its lower end
  bool clothFromTorso = false;  // a coat (from the torso joint) rather than a skirt (from the waist)
  // The chest narrows from the torso joint to the neck instead of ending in a full sphere there
  // (people drawn without a look of their own keep the older, rounder shape).
  bool chestTapers = true;
};

// The part of the body a user's pixel shows, for learning to tell parts apart from depth alone.
// Sides are the scene's (its Left joints), as the joints are; loose clothes count as the lower
// trunk, the collars and shoulders as the upper trunk.
enum class BodyPart : uint8_t {
  None,  // not a user (the room, an object)
  Head,
  Neck,
  UpperTrunk,
  LowerTrunk,
  LeftUpperArm,
  LeftForearm,
  LeftHand,
  RightUpperArm,
  RightForearm,
  RightHand,
  LeftThigh,
  LeftShin,
  LeftFoot,
  RightThigh,
  RightShin,
  RightFoot,
};
constexpr int kBodyParts = 17;  // None included

class Renderer {
 public:
  // bodyGirth scales the thickness of every drawn body (the capsule radii), not its bone lengths:
  // 1 is an adult of average build, 0.8 a slimmer person. Each scene's people share it, unless a
  // look of their own is set.
  explicit Renderer(double bodyGirth = 1.0) : bodyGirth_(bodyGirth) {}

  // Draws the user with this id with a look of their own from now on.
  void setLook(uint32_t user, const BodyLook& look) { looks_[user] = look; }

  // Fills depth (mm, 0 = no reading) and labels (user id, 0 = not a user), width * height each,
  // and, when given, parts (BodyPart per pixel). frame may be null (the room alone). backdrop, when
  // given, is a width * height depth map (a recording) drawn instead of the room; the objects and
  // people are drawn over it.
  // The room and the scene's own objects are drawn once per scene and size and kept: the scene
  // must not change while this renderer draws it.
  void render(const Scene& scene, const SceneFrame* frame, uint32_t width, uint32_t height,
              std::vector<uint16_t>& depth, std::vector<uint16_t>& labels, const uint16_t* backdrop = nullptr,
              std::vector<BodyPart>* parts = nullptr);

 private:
  void makeBackground(const Scene& scene, uint32_t width, uint32_t height);

  double bodyGirth_;
  std::map<uint32_t, BodyLook> looks_;
  const Scene* bgScene_ = nullptr;
  uint32_t bgWidth_ = 0, bgHeight_ = 0;
  std::vector<uint16_t> background_;  // the room and the scene's own objects
};

}  // namespace simsensor
