// The drawn corpus: people of every build (body_shapes.h) in motions of eight families, at many
// distances, sensor heights and tilts, with the sensor's noise, split once into a tuning set and a
// held-out set. docs/tracker-corpus.md writes the split down.
//
// The split was fixed before any tuning against the corpus and is not to be changed to suit a
// result: held-out body shapes never appear in a tuning sequence, held-out sequences use motion
// variants and noise seeds of their own, and every figure the tracker publishes comes from the
// held-out set.
#pragma once

#include "tracker/eval/body_shapes.h"
#include "tracker/eval/drawn_sequences.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tracker::eval {

enum class Family : uint8_t {
  Standing,   // standing with small moves
  ArmWork,    // overhead, across the chest, on the belly and hips, behind the back, reaching forward
  WholeBody,  // bends forward, squats, lunges, side leans, jumps, kicks
  Turning,    // turning on the spot up to ±180°, walking in a circle
  Dance,      // the recorded dance, mirrored and time-warped, on other builds
  Sitting,    // sitting down on a chair and standing up
  Group,      // two and three people: crossing, one behind another, side by side, coming and going
  Desk,       // at a desk, seen from the waist up at 0.8-1.2 m
};
constexpr int kFamilies = 8;
const char* familyName(Family f);

enum class CorpusSet { Tuning, HeldOut };

struct CorpusSequence {
  DrawnSequence drawn;  // person 1 is measured
  Family family{};
  const BodyShape* shape = nullptr;  // the measured person's build (into bodyShapes())
  int variant = 0;                   // the family's motion variant: 0-1 tuning, 2-3 held out
  uint32_t seed = 0;                 // motion details and the sensor's noise
  double seconds = 0;
};

// Per family, sequences per set. Each held-out shape is measured in kHeldOutPerFamily sequences.
constexpr int kTuningPerFamily = 6;
constexpr int kHeldOutPerFamily = 4;

// Every sequence of one set, family by family. The shapes must outlive the sequences. Each sequence
// lasts `seconds` (the dance: its recording, time-warped).
std::vector<CorpusSequence> corpus(CorpusSet set, const std::vector<BodyShape>& shapes,
                                   const std::string& dancePath, double seconds = 8);

// Rooms with nobody in them, each for `frames` frames: chair backs, tables, a door frame, a coat
// stand, tall plants, a person-sized cylinder, a wall corner, near objects cut by the picture's
// edge, and all of them together; each with and without the sensor's noise.
std::vector<DrawnSequence> emptyRooms(size_t frames = 300);

}  // namespace tracker::eval
