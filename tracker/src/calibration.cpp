#include "tracker/src/calibration.h"

#include "tracker/src/body_model.h"
#include "tracker/src/order_statistics.h"

#include <algorithm>
#include <cmath>

namespace tracker {

namespace {

constexpr double kBin = 20;                // mm: height of one slice of the body
constexpr double kGap = 60;                // mm: a wider gap sideways separates a hand from the head
constexpr double kShoulderWidening = 1.7;  // the shoulder line: the body this many head widths wide
constexpr double kFeetSeen = 250;          // mm: a point this low over the floor shows the feet
// Bone lengths as shares of the height, for an adult of average build (joint to joint, as OpenNI's
// trackers place the joints).
constexpr double kNeckToTorso = 0.12, kTorsoToHips = 0.125, kHipHalf = 0.05;
constexpr double kHipHeight = 0.53;  // hip joints above the floor
constexpr double kUpperArm = 0.165, kForearm = 0.155, kThigh = 0.235, kShin = 0.23;
// Height judged without the feet: from the drop of the shoulder line and from the shoulders' width.
constexpr double kShoulderDropShare = 0.21, kHeadWidthShare = 0.09;
constexpr double kAverageHeight = 1750;  // mm
constexpr ProportionLimit kHeight = kProportionLimits[kHeightRow];

constexpr bool within(double share, ProportionRow row) {
  return share >= kProportionLimits[row].min && share <= kProportionLimits[row].max;
}
static_assert(within(kHipHalf, kHipHalfRow) && within(kUpperArm, kUpperArmRow) &&
                  within(kForearm, kForearmRow) && within(kThigh, kThighRow) && within(kShin, kShinRow),
              "the average shares lie within the limits");

struct Measure {
  double height = 0, headWidth = 0, shoulderDrop = 0, halfWidth = 0;
};

// Width of the run of sideways positions `s` (sorted) that holds `centre`: gaps wider than kGap
// end a run.
double runWidth(const std::vector<double>& s, double centre) {
  if (s.empty()) return 0;
  size_t lo = 0;
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i] - s[i - 1] > kGap) {
      if (s[i - 1] >= centre) break;
      lo = i;
    }
  }
  size_t hi = lo;
  while (hi + 1 < s.size() && s[hi + 1] - s[hi] <= kGap) ++hi;
  return s[hi] - s[lo];
}

bool measure(const PersonView& view, int minPoints, Measure& m) {
  const DepthGrid& grid = view.grid;
  Vec3 up(0, 1, 0);
  if (view.floor) up = Vec3(view.floor->nx, view.floor->ny, view.floor->nz).normalized();
  Vec3 across = Vec3(1, 0, 0) - up * up.x();
  across.normalize();
  std::vector<double> heights, sides;
  double lowest = 1e9;
  for (int gy = 0; gy < grid.height; ++gy)
    for (int gx = 0; gx < grid.width; ++gx) {
      const size_t c = static_cast<size_t>(gy) * grid.width + gx;
      if (view.userCells[c] != view.user || grid.mm[c] == 0) continue;
      if (gy == 0) return false;  // the head is cut by the picture's top edge
      const Vec3 p = toVec(grid.point(gx, gy));
      heights.push_back(p.dot(up));
      sides.push_back(p.dot(across));
      if (view.floor) lowest = std::min(lowest, view.floor->height(toPoint(p)));
    }
  if (static_cast<int>(heights.size()) < minPoints) return false;
  const double top = quantile(heights, kTopOfBodyShare);

  // Slices from the top of the head down.
  constexpr int kSlices = 40;  // 800 mm
  std::vector<std::vector<double>> slices(kSlices);
  std::vector<double> upper;
  for (size_t i = 0; i < heights.size(); ++i) {
    const int s = static_cast<int>((top - heights[i]) / kBin);
    if (s < 0 || s >= kSlices) continue;
    slices[s].push_back(sides[i]);
    if (s < 20) upper.push_back(sides[i]);
  }
  if (upper.empty()) return false;
  const double centre = median(upper);
  std::vector<double> width(kSlices, 0);
  for (int s = 0; s < kSlices; ++s) {
    std::sort(slices[s].begin(), slices[s].end());
    width[s] = runWidth(slices[s], centre);
  }
  std::vector<double> head(width.begin() + 3, width.begin() + 9);  // 60-180 mm below the top
  m.headWidth = median(head);
  if (m.headWidth < 100 || m.headWidth > 320) return false;
  int line = -1;
  for (int s = 6; s < kSlices - 10; ++s)
    if (width[s] > kShoulderWidening * m.headWidth) {
      line = s;
      break;
    }
  if (line < 0) return false;
  m.shoulderDrop = line * kBin;
  if (m.shoulderDrop < 120 || m.shoulderDrop > 600) return false;
  // Arms held against the sides widen most slices; the narrowest shows the trunk best.
  m.halfWidth = *std::min_element(width.begin() + line + 3, width.begin() + line + 10) / 2;
  m.height = view.floor && lowest < kFeetSeen ? view.floor->height(toPoint(up * top)) : 0;
  return true;
}

}  // namespace

CalibrationStep Calibration::add(const PersonView& view) {
  if (step_ != CalibrationStep::NotYet) return step_;
  ++frames_;
  Measure m;
  if (measure(view, settings_.minPoints, m)) {
    ++goodFrames_;
    if (m.height > 0) heights_.push_back(m.height);
    headWidths_.push_back(m.headWidth);
    shoulderDrops_.push_back(m.shoulderDrop);
    halfWidths_.push_back(m.halfWidth);
  }
  if (goodFrames_ >= settings_.framesNeeded) {
    const double headWidth = median(headWidths_), drop = median(shoulderDrops_);
    const double halfWidth = median(halfWidths_);
    // Without the feet, the height is the middle one of: the shoulder line's drop and the head's
    // width each taken as an average adult's share of it, and an average adult's height (people
    // differ in both shares; the middle one keeps either from running away).
    double height = 0;
    if (heights_.size() * 2 >= headWidths_.size()) {
      height = median(heights_);
    } else {
      std::vector<double> guesses{drop / kShoulderDropShare, headWidth / kHeadWidthShare, kAverageHeight};
      height = median(guesses);
    }
    height = std::clamp(height, kHeight.min, kHeight.max);
    BodyProportions& b = proportions_;
    b.height = static_cast<float>(height);
    const ProportionLimit& head = kProportionLimits[kHeadToNeckRow];
    b.headToNeck = static_cast<float>(std::clamp(drop - headWidth / 2, head.min * height, head.max * height));
    // With the height measured, the neck stands at the shoulder line and the hips at kHipHeight of
    // the height: the trunk between them is measured too, and taken half and half with the
    // average share (the shoulder line is found a little above the shoulders).
    const double averageTrunk = (kNeckToTorso + kTorsoToHips) * height;
    const double trunk = heights_.size() * 2 >= headWidths_.size()
                             ? (height - drop - kHipHeight * height + averageTrunk) / 2
                             : averageTrunk;
    // Shared half and half between the neck-torso and torso-hips bones.
    static_assert(kProportionLimits[kNeckToTorsoRow].min == kProportionLimits[kTorsoToHipsRow].min &&
                  kProportionLimits[kNeckToTorsoRow].max == kProportionLimits[kTorsoToHipsRow].max);
    const ProportionLimit& half = kProportionLimits[kNeckToTorsoRow];
    const double trunkShare = std::clamp(trunk / height, 2 * half.min, 2 * half.max);
    b.neckToTorso = static_cast<float>(trunkShare * height / 2);
    b.torsoToHips = static_cast<float>(trunkShare * height / 2);
    b.shoulderHalf = static_cast<float>(std::clamp(halfWidth - 0.45 * headWidth,
                                                   kProportionLimits[kShoulderHalfRow].min * height,
                                                   kProportionLimits[kShoulderHalfRow].max * height));
    b.hipHalf = static_cast<float>(kHipHalf * height);
    b.upperArm = static_cast<float>(kUpperArm * height);
    b.forearm = static_cast<float>(kForearm * height);
    b.thigh = static_cast<float>(kThigh * height);
    b.shin = static_cast<float>(kShin * height);
    step_ = CalibrationStep::Done;
  } else if (frames_ >= settings_.framesAllowed) {
    step_ = CalibrationStep::Failed;
  }
  return step_;
}

}  // namespace tracker
