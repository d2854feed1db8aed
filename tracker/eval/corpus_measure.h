// The open tracker measured on the drawn corpus: each sequence run through segmentation, calibration
// and the skeleton fit as the module runs them (person_tracking.h), its joints compared with the
// truth, and the users counted against the people in view; the empty rooms checked for users.
#pragma once

#include "tracker/eval/corpus.h"
#include "tracker/eval/kept_body_parts.h"
#include "tracker/src/skeleton_users.h"
#include "tracker/eval/joint_errors.h"

#include <array>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace tracker::eval {

// A scene person with at least this share of the picture's pixels is in view and should be a user.
constexpr double kInViewShare = 0.005;

struct SequenceFigures {
  std::string name;
  Family family{};
  std::string shape;
  size_t frames = 0, listed = 0, tracked = 0;
  JointErrors errors;
  // Mean error over the 15 joints, over the first and the last third of the frames with a skeleton:
  // an error that grows with time shows here.
  double firstThirdMm = 0, lastThirdMm = 0;
  // Each frame with a skeleton: its number and that mean (mm).
  std::vector<std::pair<size_t, double>> overTime;
  // People counted: frames where the number of users equals the number of people in view (a user
  // mostly on someone showing less than the in-view share counts neither way); changes of the user
  // a person is while that person stays in view.
  size_t countedFrames = 0, rightCount = 0;
  int idSwitches = 0;
  // Frames where the measured person is in view and is a user.
  size_t personInView = 0, personIsUser = 0;
};

struct RoomFigures {
  std::string name;
  size_t frames = 0, framesWithUser = 0;
  size_t largestUserPixels = 0;
};

struct MeasureOptions {
  int width = 640, height = 480;
  size_t maxFrames = 0;  // 0: every frame
  // When set, every frame with the wrong number of users or an id switch is described here:
  // each person in view (pixels, the user most of them carry) and each user (pixels).
  std::FILE* countLog = nullptr;
  std::shared_ptr<const PartForest> bodyParts = keptBodyParts();  // null: the fit without it
};

SequenceFigures measureSequence(const CorpusSequence& sequence, const MeasureOptions& options);
RoomFigures measureRoom(const DrawnSequence& room, const MeasureOptions& options);

// One line of a family's (or a shape's) figures over all its joints.
struct GroupFigures {
  size_t positions = 0;
  double meanMm = 0;
  double within100 = 0;      // share of joint positions within 100 mm
  double coreMeanMm = 0;     // head, neck, torso, shoulders, hips
  double limbWithin100 = 0;  // elbows, hands, knees, feet
};
GroupFigures summariseGroup(const JointErrors& errors);

}  // namespace tracker::eval

namespace tracker::eval {

// The reduced held-out subset the test suite measures: the first kPinnedPerFamily held-out sequences
// of each family, their first kPinnedFrames frames, at kPinnedWidth x kPinnedHeight (the segmenter
// reduces 320 and 640 pixel frames to the same grid; drawing the smaller is quicker).
constexpr int kPinnedPerFamily = 4;
constexpr size_t kPinnedFrames = 180;
constexpr int kPinnedWidth = 320, kPinnedHeight = 240;
std::vector<CorpusSequence> pinnedSubset(const std::vector<CorpusSequence>& heldOut);

// A family's recorded figures on the reduced subset.
struct PinnedFigures {
  double tracked = 0;    // share of the frames with the person that have a skeleton
  double meanMm = 0;     // over the joint positions of those frames (0 without any)
  double within100 = 0;  // share
};
using Pins = std::array<PinnedFigures, kFamilies>;

// Text: one line per family, "NAME TRACKED_PERCENT MEAN_MM WITHIN100_PERCENT"; '#' starts a comment. Reading
// fails (false, with a message) on any other line or a missing family.
std::string formatPins(const Pins& pins);
bool parsePins(const std::string& text, Pins& pins, std::string& error);

// Each family's figures over the given sequences' results.
Pins familyFigures(const std::vector<SequenceFigures>& results);

}  // namespace tracker::eval
