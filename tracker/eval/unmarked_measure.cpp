/*
 * Plays a recording through one PersonTracking and counts how often its answers agree with what is
 * known about the frames. measureUnmarked sorts each played frame by its number into the empty and
 * one-person spans; where a skeleton is tracked, jointOnPerson projects each shown joint into the
 * depth image and compares it with the surface there. formatUnmarked turns the counters into
 * Markdown, with a dash for a percentage of nothing. The two facts functions supply the spans and
 * passes of known recordings.
 */
#include "tracker/eval/unmarked_measure.h"

#include "tracker/eval/joint_truth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tracker::eval {

namespace {

bool within(const std::vector<FrameSpan>& spans, int frame) {
  return std::any_of(spans.begin(), spans.end(), [&](const FrameSpan& s) { return s.holds(frame); });
}

// Only users with missedFrames at zero count; the segmenter's list can also hold users it has
// missed lately.
size_t usersInView(const Segmenter& segmenter) {
  return static_cast<size_t>(std::count_if(segmenter.users().begin(), segmenter.users().end(),
                                           [](const TrackedUser& u) { return u.missedFrames == 0; }));
}

std::string percent(size_t part, size_t whole) {
  char b[32];
  if (whole == 0) return "-";
  std::snprintf(b, sizeof b, "%.1f %%", 100.0 * static_cast<double>(part) / static_cast<double>(whole));
  return b;
}

}  // namespace

// Compares the joint's depth with the median reading around its pixel. A joint at 2000 mm passes
// when that median is from 1740 to 2140 mm. A joint outside the image, or with no valid reading
// around it, counts as off the person.
bool jointOnPerson(const Point3& joint, const DepthView& depth, const Camera& camera) {
  if (joint.z <= 0) return false;
  const double u = joint.x / joint.z * camera.fx + camera.width / 2.0;
  // Rows grow downwards while y grows upwards, hence the subtraction; a joint with x and y at 0
  // lands on the image centre.
  const double v = camera.height / 2.0 - joint.y / joint.z * camera.fy;
  const int cx = static_cast<int>(std::lround(u)), cy = static_cast<int>(std::lround(v));
  if (cx < 0 || cy < 0 || cx >= depth.width || cy >= depth.height) return false;
  std::vector<uint16_t> around;
  const int half = kOnPersonWindowPx / 2;
  for (int y = std::max(0, cy - half); y <= std::min(depth.height - 1, cy + half); ++y)
    for (int x = std::max(0, cx - half); x <= std::min(depth.width - 1, cx + half); ++x) {
      const uint16_t d = depth.mm[static_cast<size_t>(y) * depth.width + x];
      if (d != 0) around.push_back(d);
    }
  if (around.empty()) return false;
  // For an even count this picks the upper of the two middle readings: of 4, the third smallest.
  const auto middle = around.begin() + static_cast<std::ptrdiff_t>(around.size() / 2);
  std::nth_element(around.begin(), middle, around.end());
  const double surface = *middle;
  return surface >= joint.z - kSurfaceInFrontMm && surface <= joint.z + kSurfaceBehindMm;
}

UnmarkedFigures measureUnmarked(const std::vector<DepthFrame>& frames, const RecordingFacts& facts,
                                std::shared_ptr<const PartForest> parts) {
  UnmarkedFigures r;
  if (frames.empty()) return r;
  const DepthFrame& first = frames.front();
  const Camera camera =
      cameraFromFieldOfView(first.width, first.height, first.horizontalFov, first.verticalFov);
  // One tracker runs through all passes, so its state carries over from one pass to the next.
  PersonTracking tracking({}, 0, std::move(parts));
  const int passes = std::max(1, facts.passes);
  for (int pass = 0; pass < passes; ++pass)
    for (size_t k = 0; k < frames.size(); ++k) {
      // Odd passes run backwards: with 3 frames and 2 passes the indexes go 0, 1, 2, 2, 1, 0, so
      // the scene does not jump at the turn.
      const size_t index = pass % 2 == 0 ? k : frames.size() - 1 - k;
      const DepthFrame& f = frames[index];
      const DepthView view{f.width, f.height, f.mm.data()};
      tracking.process(view, camera, std::nullopt);
      ++r.frames;
      const int number = static_cast<int>(index) + 1;
      const size_t users = usersInView(tracking.segmenter());
      if (within(facts.empty, number)) {
        ++r.emptyFrames;
        if (users > 0) {
          ++r.emptyFramesWithUser;
          // Keeps the first hit in play order; 0 can mean none because frame numbers start at 1.
          if (r.firstUserInEmpty == 0) r.firstUserInEmpty = number;
        }
      }
      if (!within(facts.onePerson, number)) continue;
      ++r.personFrames;
      r.personFramesOneUser += users == 1;
      if (!tracking.tracked()) continue;
      ++r.personFramesSkeleton;
      bool every = true, any = false;
      for (int j = 0; j < kJoints; ++j) {
        const JointEstimate& e = tracking.skeleton().joints[j];
        if (e.confidence < kShownConfidence) continue;
        any = true;
        ++r.shown[j];
        if (jointOnPerson(e.position, view, camera)) ++r.onPerson[j];
        else every = false;
      }
      // Without any, a skeleton frame that shows no joint would count as having every joint on the
      // person.
      r.framesEveryJointOn += every && any;
    }
  return r;
}

RecordingFacts fakenectSessionFacts() {
  // Looked at frame by frame: the office empty before the person walks in and after they leave;
  // standing 0.9–1.3 m away facing the sensor in between.
  return {"fakenect session (office, one person)", {{1, 31}, {318, 346}}, {{95, 225}}, 1};
}

RecordingFacts userNewFacts() {
  // One person in every frame; its 16 frames played forwards and backwards, so the person moves on
  // without jumping back.
  return {"user_new.oni (one person rising at 1 m)", {}, {{1, 16}}, 12};
}

std::string formatUnmarked(const RecordingFacts& facts, const UnmarkedFigures& r) {
  char line[512];
  // The name goes straight into the string, not through the 512-byte line buffer, so a long
  // recording path is not cut off.
  std::string out = "### " + facts.name + "\n\n";
  size_t skeletonShown = 0;
  for (size_t n : r.shown) skeletonShown += n;
  std::snprintf(line, sizeof line,
                "%zu frames played. Empty frames with a user: %zu of %zu (first: %d). Person frames with "
                "exactly one user: %zu of %zu (%s); with a skeleton: %zu (%s); every shown joint on the "
                "person: %zu of the skeleton frames (%s); joints shown per skeleton frame: %.1f.\n\n",
                r.frames, r.emptyFramesWithUser, r.emptyFrames, r.firstUserInEmpty, r.personFramesOneUser,
                r.personFrames, percent(r.personFramesOneUser, r.personFrames).c_str(),
                r.personFramesSkeleton, percent(r.personFramesSkeleton, r.personFrames).c_str(),
                r.framesEveryJointOn, percent(r.framesEveryJointOn, r.personFramesSkeleton).c_str(),
                r.personFramesSkeleton
                    ? static_cast<double>(skeletonShown) / static_cast<double>(r.personFramesSkeleton)
                    : 0.0);
  out += line;
  out += "| Joint | shown (confidence ≥ 0.5) | on the person |\n|---|---|---|\n";
  size_t on = 0;
  for (int j = 0; j < kJoints; ++j) {
    std::snprintf(line, sizeof line, "| %s | %zu | %s |\n", jointName(static_cast<Joint>(j)), r.shown[j],
                  percent(r.onPerson[j], r.shown[j]).c_str());
    out += line;
    on += r.onPerson[j];
  }
  std::snprintf(line, sizeof line, "| all | %zu | %s |\n", skeletonShown, percent(on, skeletonShown).c_str());
  out += line;
  return out;
}

}  // namespace tracker::eval
