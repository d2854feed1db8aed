// How the tracker does on a recording nobody marked: what the depth alone can tell. Users in frames
// known to hold nobody; frames with the number of people known to be there; frames with a skeleton;
// and whether each joint the skeleton shows lies on a person at all — inside a body, the surface
// around its pixel just in front of it.
#pragma once

#include "tracker/src/depth_files.h"
#include "tracker/src/skeleton.h"
#include "tracker/eval/person_tracking.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace tracker::eval {

// A joint is on the person when the median of the valid depths in the kOnPersonWindowPx square
// around its pixel lies between kSurfaceInFrontMm in front of it and kSurfaceBehindMm behind it: a
// joint lies inside the body, 35–210 mm behind its surface depending on the joint and the build.
constexpr int kOnPersonWindowPx = 5;
constexpr double kSurfaceInFrontMm = 260;
constexpr double kSurfaceBehindMm = 140;
// A joint is shown when its confidence is at least this (what OpenNI's samples draw).
constexpr float kShownConfidence = 0.5f;

// Frames first..last, counted from 1 as a player shows them, both included.
struct FrameSpan {
  int first = 0, last = 0;
  bool holds(int frame) const { return frame >= first && frame <= last; }
};

// What is known about a recording without marks.
struct RecordingFacts {
  std::string name;
  std::vector<FrameSpan> empty;      // nobody in view
  std::vector<FrameSpan> onePerson;  // exactly one person in view
  int passes = 1;  // played forwards, then backwards, this many times (a short recording as a longer one)
};

struct UnmarkedFigures {
  size_t frames = 0;
  size_t emptyFrames = 0, emptyFramesWithUser = 0;
  size_t personFrames = 0, personFramesOneUser = 0, personFramesSkeleton = 0;
  // Over the person frames with a skeleton:
  size_t framesEveryJointOn = 0;  // every shown joint on the person (and at least one shown)
  std::array<size_t, kJoints> shown{}, onPerson{};
  int firstUserInEmpty = 0;  // the first empty frame with a user (from 1), 0 for none
};

// Is the joint on the surface the depth shows around it? `depth` at the camera's size.
bool jointOnPerson(const Point3& joint, const DepthView& depth, const Camera& camera);

// Plays the frames through the tracker (segmentation and the nearest person's skeleton, as
// PersonTracking runs it) and counts.
UnmarkedFigures measureUnmarked(const std::vector<DepthFrame>& frames, const RecordingFacts& facts,
                                std::shared_ptr<const PartForest> parts);

// The two real recordings in testdata/ and what is known of them.
RecordingFacts fakenectSessionFacts();
RecordingFacts userNewFacts();

// Markdown: one summary line per recording and a per-joint table.
std::string formatUnmarked(const RecordingFacts& facts, const UnmarkedFigures& figures);

}  // namespace tracker::eval
