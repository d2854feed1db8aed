// Sequences of a moving person drawn by the simulated sensor (depth only, its noise model on, 30
// frames per second) with the truth of every frame: the real dance motion on two body shapes and
// turning, crouching, arms crossing in front of the body, a second person passing behind. Shared by
// the accuracy program, the tests and the benchmarks.
#pragma once

#include "tracker/src/depth_grid.h"
#include "tracker/eval/joint_truth.h"
#include "render.h"
#include "scene.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tracker::eval {

struct DrawnSequence {
  std::string name;         // one word, for tables and command lines
  std::string description;  // a line for readers
  simsensor::Scene scene;   // depth-only, noise on
  uint32_t person = 1;      // the scene user whose joints are measured
  SideNaming naming = SideNaming::AsPictured;
  double girth = 1;  // drawn body thickness (simsensor::Renderer), 1 = average build
  // People drawn with a look of their own (thickness per body part, loose clothes) rather than
  // `girth`, by scene user id.
  std::map<uint32_t, simsensor::BodyLook> looks;
};

// The real dance (testdata/dance.osceleton), as recorded.
DrawnSequence danceSequence(const std::string& dancePath);
// The same dance by a smaller, slimmer person: the skeleton scaled by `scale` about the floor point
// under the first frame's torso, drawn with `girth`.
DrawnSequence smallerDancerSequence(const std::string& dancePath, double scale = 0.82, double girth = 0.75);
// The dance turned about the vertical through the torso, back and forth up to ±maxTurn.
DrawnSequence turningDanceSequence(const std::string& dancePath, double maxTurnDeg = 60);
// A person facing the sensor crouching down (knees to about 130°) and rising, four times.
DrawnSequence crouchSequence();
// One hand comes to the front of the belly, the other crosses it, both go back.
DrawnSequence armsAcrossSequence();
// simsensor's walk-behind scene: user 1 at 2 m while user 2 walks behind at 3.3 m.
DrawnSequence walkBehindSequence();

// Every sequence above, in that order.
std::vector<DrawnSequence> allSequences(const std::string& dancePath);

// frames [first, first + count) of a sequence (fewer at its end), not looped.
DrawnSequence slice(const DrawnSequence& s, size_t first, size_t count);

// Whether the sensor sees a joint: the surface in front of it is its own body's (at most the drawn
// radius around it away, plus a margin for the capsules that meet there), something nearer hides
// it, or it lies outside the picture.
enum class Visibility : uint8_t { Seen, Hidden, OutOfPicture };

struct DrawnFrame {
  std::vector<uint16_t> depth;   // mm, as the sensor delivers it (noise, shadows, dropout)
  std::vector<uint16_t> clean;   // mm, before the sensor's faults
  std::vector<uint16_t> labels;  // scene user per pixel
  // Part of the body per pixel, sides named as tracker::Joint names them (joint_truth.h).
  std::vector<simsensor::BodyPart> parts;
  bool personListed = false;  // the measured person is in this frame at all
  JointPositions truth{};     // in the sensor's frame, also when the scene tilts it
  std::array<Visibility, kJoints> visibility{};
};

// Draws a sequence's frames at one size.
class SequencePlayer {
 public:
  SequencePlayer(const DrawnSequence& sequence, int width, int height);
  size_t frames() const { return sequence_.scene.frames.size(); }
  void draw(size_t frame, DrawnFrame& out);
  Camera camera() const;

 private:
  const DrawnSequence& sequence_;
  int width_, height_;
  simsensor::Renderer renderer_;
  double tiltCos_ = 1, tiltSin_ = 0;
};

}  // namespace tracker::eval
