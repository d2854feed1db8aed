// tracker-skeleton-accuracy [--size WxH] [--frames N] [--only NAME|real|recording] [--smoothing F]
//                           [--plot FILE] [--no-body-parts]
//
// Measures the open tracker's skeleton against known joints: the drawn sequences (drawn_sequences.h,
// the simulated sensor's noise model on) and the real depth frames with head and hands marked by
// hand (real_frame_marks.txt). Runs segmentation, calibration (asked at the first frame the person
// is a user, again after a failure) and the skeleton fit as the module does (its smoothing 0 unless
// --smoothing gives OpenNI's smoothing factor: the fit itself is measured), and prints Markdown
// tables: per sequence and per joint the mean and median error and the share within 100 mm, seen
// and unseen joints apart; per group of sequences each joint against its goal; the real frames'
// marks. The mean offset (fitted minus true) shows a joint placed off in one direction throughout.
// --plot writes the per-joint figures of both groups for bench/skeleton_accuracy.gp. With the real
// frames (or --only recording) it also holds the skeleton of user_new.oni to the person's surface.
#include "tracker/src/depth_files.h"
#include "tracker/src/oni_reader.h"
#include "tracker/eval/drawn_sequences.h"
#include "tracker/eval/joint_errors.h"
#include "tracker/eval/joint_truth.h"
#include "tracker/eval/person_tracking.h"
#include "tracker/eval/real_marks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace tracker;
using namespace tracker::eval;

namespace {

// A real frame is shown to the tracker this many times in a row (one second at 30 fps): a person
// standing still, long enough to calibrate and for the fit to settle.
constexpr int kRealFrameRepeats = 30;

struct Options {
  int width = 640, height = 480;
  size_t frames = 0;  // 0: every frame of each sequence
  std::string only;
  std::string plot;
  float smoothing = 0;
  std::string data = TRACKER_SHARED_DATA;
  std::string marks = TRACKER_MARKS_FILE;
  std::shared_ptr<const PartForest> bodyParts = keptBodyParts();  // null: the fit without it
};

struct SequenceResult {
  std::string name, description;
  size_t frames = 0, listed = 0, tracked = 0;
  int firstTracked = -1;
  int calibrations = 0, failedCalibrations = 0;
  int worstFrame = -1;
  double worstMeanMm = 0;  // mean over the 15 joints in the worst frame
  JointErrors errors;
};

std::string mm(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.0f", v);
  return b;
}
std::string percent(double share) {
  char b[32];
  std::snprintf(b, sizeof b, "%.1f %%", share * 100);
  return b;
}

SequenceResult measure(const DrawnSequence& seq, const Options& o) {
  SequenceResult r;
  r.name = seq.name;
  r.description = seq.description;
  SequencePlayer player(seq, o.width, o.height);
  const Camera camera = player.camera();
  PersonTracking tracking({}, o.smoothing, o.bodyParts);
  DrawnFrame frame;
  r.frames = player.frames();
  for (size_t f = 0; f < r.frames; ++f) {
    player.draw(f, frame);
    const std::optional<Point3> near =
        frame.personListed ? std::optional<Point3>(frame.truth[index(Joint::Torso)]) : std::nullopt;
    tracking.process({o.width, o.height, frame.depth.data()}, camera, near);
    if (!frame.personListed) continue;
    ++r.listed;
    if (!tracking.tracked()) continue;
    ++r.tracked;
    if (r.firstTracked < 0) r.firstTracked = static_cast<int>(f);
    r.errors.add(tracking.skeleton(), frame.truth, frame.visibility);
    double sum = 0;
    for (int j = 0; j < kJoints; ++j)
      sum += distanceMm(tracking.skeleton().joints[j].position, frame.truth[j]);
    if (sum / kJoints > r.worstMeanMm) r.worstMeanMm = sum / kJoints, r.worstFrame = static_cast<int>(f);
  }
  r.calibrations = tracking.calibrationsStarted();
  r.failedCalibrations = tracking.calibrationsFailed();
  return r;
}

std::string cells(const ErrorSummary& s) {
  if (s.count == 0) return "0 | | | ";
  return std::to_string(s.count) + " | " + mm(s.mean) + " | " + mm(s.median) + " | " + percent(s.within100);
}

void printSequence(const SequenceResult& r, const Options& o) {
  std::printf("\n#### %s: %s\n\n", r.name.c_str(), r.description.c_str());
  std::printf(
      "%zu frames at %dx%d, the person in %zu; skeleton in %zu (first at frame %d); calibrations "
      "started %d, failed %d; worst frame %d (mean over the joints %s mm)\n\n",
      r.frames, o.width, o.height, r.listed, r.tracked, r.firstTracked, r.calibrations, r.failedCalibrations,
      r.worstFrame, mm(r.worstMeanMm).c_str());
  std::printf(
      "| Joint | Seen: n | mean mm | median mm | within 100 mm | Unseen: n | mean mm | median mm | "
      "within 100 mm | mean offset x, y, z mm |\n|---|---|---|---|---|---|---|---|---|---|\n");
  for (int j = 0; j < kJoints; ++j) {
    const Joint joint = static_cast<Joint>(j);
    const std::array<double, 3> offset = r.errors.meanOffset(joint);
    std::printf("| %s | %s | %s | %s, %s, %s |\n", jointName(joint),
                cells(r.errors.seenSummary(joint)).c_str(), cells(r.errors.unseenSummary(joint)).c_str(),
                mm(offset[0]).c_str(), mm(offset[1]).c_str(), mm(offset[2]).c_str());
  }
}

// Goal and distance of one joint over a group's positions, seen and unseen together.
std::string goalCells(Joint j, const ErrorSummary& s) {
  if (s.count == 0) return "| |";
  if (isCoreJoint(j)) {
    const std::string goal = "mean ≤ " + mm(kCoreMeanGoalMm) + " mm";
    return goal + " | " + (s.goalMet(j) ? "met" : mm(s.mean - kCoreMeanGoalMm) + " mm over");
  }
  char b[64];
  std::snprintf(b, sizeof b, "%.1f points short", (kLimbShareGoal - s.within100) * 100);
  return "≥ " + percent(kLimbShareGoal).substr(0, 2) + " % within 100 mm | " + (s.goalMet(j) ? "met" : b);
}

std::array<ErrorSummary, kJoints> printGroup(const char* title,
                                             const std::vector<const SequenceResult*>& members) {
  std::array<ErrorSummary, kJoints> out;
  JointErrors all;
  size_t listed = 0, tracked = 0;
  std::string names;
  for (const SequenceResult* r : members) {
    all.merge(r->errors);
    listed += r->listed, tracked += r->tracked;
    names += (names.empty() ? "" : ", ") + r->name;
  }
  std::printf("\n### %s (%s)\n\nSkeleton in %zu of %zu frames with the person.\n\n", title, names.c_str(),
              tracked, listed);
  std::printf(
      "| Joint | n | mean mm | median mm | within 100 mm | seen: mean mm | unseen: n | unseen: mean mm | "
      "Goal | Distance |\n|---|---|---|---|---|---|---|---|---|---|\n");
  for (int j = 0; j < kJoints; ++j) {
    const Joint joint = static_cast<Joint>(j);
    const ErrorSummary a = all.allSummary(joint), s = all.seenSummary(joint), u = all.unseenSummary(joint);
    std::printf("| %s | %s | %s | %zu | %s | %s |\n", jointName(joint), cells(a).c_str(),
                s.count ? mm(s.mean).c_str() : "", u.count, u.count ? mm(u.mean).c_str() : "",
                goalCells(joint, a).c_str());
    out[j] = a;
  }
  return out;
}

// One line per joint: number, name (no spaces), both groups' mean (mm) and share within 100 mm, and
// whether the joint is judged by its mean (1) or by its share (0).
void writePlotData(const std::string& path, const std::array<ErrorSummary, kJoints>& dance,
                   const std::array<ErrorSummary, kJoints>& hard) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) {
    std::fprintf(stderr, "tracker-skeleton-accuracy: cannot write %s\n", path.c_str());
    return;
  }
  std::fprintf(f, "# joint name dance_mean_mm hard_mean_mm dance_within100 hard_within100 core\n");
  for (int j = 0; j < kJoints; ++j) {
    std::string name = jointName(static_cast<Joint>(j));
    for (char& c : name)
      if (c == ' ') c = '_';
    std::fprintf(f, "%d %s %.1f %.1f %.4f %.4f %d\n", j, name.c_str(), dance[j].mean, hard[j].mean,
                 dance[j].within100, hard[j].within100, isCoreJoint(static_cast<Joint>(j)) ? 1 : 0);
  }
  std::fclose(f);
}

void printRealFrames(const Options& o) {
  std::vector<FrameMarks> marks;
  try {
    marks = readFrameMarks(o.marks);
  } catch (const std::exception& e) {
    std::printf("\nreal frames: %s\n", e.what());
    return;
  }
  std::printf("\n### Real frames, head and hands marked by hand\n\n");
  std::printf(
      "Each frame shown %d times in a row; errors in mm against the marks (goal: head ≤ %s mm, hands "
      "≤ %s mm).\n\n| Frame | skeleton | head | left hand | right hand |\n|---|---|---|---|---|\n",
      kRealFrameRepeats, mm(kRealHeadGoalMm).c_str(), mm(kRealHandGoalMm).c_str());
  std::vector<float> head, hands;
  size_t headMet = 0, handsMet = 0;
  for (const FrameMarks& m : marks) {
    DepthFrame f;
    try {
      f = readRawDepth(o.data + "/depth-frames/depth-data-" + m.frame + ".gz");
    } catch (const std::exception& e) {
      std::printf("| %s | %s | | | |\n", m.frame.c_str(), e.what());
      continue;
    }
    const Camera camera = cameraFromFieldOfView(f.width, f.height, f.horizontalFov, f.verticalFov);
    PersonTracking tracking({}, o.smoothing, o.bodyParts);
    for (int i = 0; i < kRealFrameRepeats; ++i)
      tracking.process({f.width, f.height, f.mm.data()}, camera, std::nullopt);
    std::printf("| %s | %s", m.frame.c_str(), tracking.tracked() ? "yes" : "no");
    const struct {
      const std::optional<PixelMark>& mark;
      Joint joint;
      double half, goal;
      std::vector<float>& list;
      size_t& met;
    } parts[] = {{m.head, Joint::Head, kHeadHalfThicknessMm, kRealHeadGoalMm, head, headMet},
                 {m.leftHand, Joint::LeftHand, kHandHalfThicknessMm, kRealHandGoalMm, hands, handsMet},
                 {m.rightHand, Joint::RightHand, kHandHalfThicknessMm, kRealHandGoalMm, hands, handsMet}};
    for (const auto& p : parts) {
      const std::optional<Point3> truth = p.mark ? markedPoint(f, camera, *p.mark, p.half) : std::nullopt;
      if (!truth || !tracking.tracked()) {
        std::printf(" | %s", truth ? "not tracked" : "no mark");
        continue;
      }
      const double e = distanceMm(tracking.skeleton()[p.joint].position, *truth);
      p.list.push_back(static_cast<float>(e));
      p.met += e <= p.goal;
      std::printf(" | %s", mm(e).c_str());
    }
    std::printf(" |\n");
  }
  const ErrorSummary h = summarise(head), k = summarise(hands);
  std::printf(
      "\nHead: %zu of %zu marks within %s mm, mean %s mm, median %s mm. Hands: %zu of %zu within %s mm, "
      "mean %s mm, median %s mm.\n",
      headMet, marks.size(), mm(kRealHeadGoalMm).c_str(), mm(h.mean).c_str(), mm(h.median).c_str(), handsMet,
      2 * marks.size(), mm(kRealHandGoalMm).c_str(), mm(k.mean).c_str(), mm(k.median).c_str());
}

// user_new.oni: a person rising near a wall at about 1 m, filling the picture, hands never in it.
// Nothing marks its joints, so the skeleton is held to the person's own surface: each joint the fit
// gives a confidence above 0 should lie within kRecordingGoalMm of the user's depth points. The 16
// frames are played forwards, then backwards, kRecordingPasses times, so the person moves on
// without jumping back.
constexpr int kRecordingPasses = 12;
constexpr double kRecordingGoalMm = 100;

void printRecording(const Options& o) {
  std::vector<DepthFrame> frames;
  try {
    frames = readOniDepth(o.data + "/user_new.oni");
  } catch (const std::exception& e) {
    std::printf("\n### user_new.oni\n\n%s\n", e.what());
    return;
  }
  if (frames.empty()) return;
  const DepthFrame& first = frames.front();
  const Camera camera =
      cameraFromFieldOfView(first.width, first.height, first.horizontalFov, first.verticalFov);
  PersonTracking tracking({}, o.smoothing, o.bodyParts);
  size_t played = 0, tracked = 0, framesMet = 0;
  std::array<size_t, kJoints> given{}, met{};
  std::array<std::vector<float>, kJoints> distances;
  std::vector<Point3> surface;
  for (int pass = 0; pass < kRecordingPasses; ++pass)
    for (size_t k = 0; k < frames.size(); ++k) {
      const DepthFrame& f = frames[pass % 2 == 0 ? k : frames.size() - 1 - k];
      tracking.process({f.width, f.height, f.mm.data()}, camera, std::nullopt);
      ++played;
      if (!tracking.tracked()) continue;
      ++tracked;
      surface.clear();
      for (int y = 0; y < f.height; y += 2)
        for (int x = 0; x < f.width; x += 2) {
          const size_t i = static_cast<size_t>(y) * f.width + x;
          if (tracking.labels()[i] != tracking.user() || f.mm[i] == 0) continue;
          const double z = f.mm[i];
          surface.push_back({static_cast<float>(camera.rayX(x) * z), static_cast<float>(camera.rayY(y) * z),
                             static_cast<float>(z)});
        }
      bool all = true;
      for (int j = 0; j < kJoints; ++j) {
        const JointEstimate& e = tracking.skeleton().joints[j];
        if (e.confidence <= 0) continue;
        double nearest = 1e9;
        for (const Point3& p : surface) nearest = std::min(nearest, distanceMm(e.position, p));
        ++given[j];
        distances[j].push_back(static_cast<float>(nearest));
        if (nearest <= kRecordingGoalMm) ++met[j];
        else all = false;
      }
      framesMet += all;
    }
  std::printf(
      "\n### user_new.oni\n\nPlayed forwards and backwards %d times (%zu frames); a skeleton in %zu. Frames "
      "in which every joint with a confidence above 0 lies within %s mm of the person's depth points: "
      "%zu of %zu (%s).\n\n"
      "| Joint | frames with confidence above 0 | within %s mm | median distance mm |\n|---|---|---|---|\n",
      kRecordingPasses, played, tracked, mm(kRecordingGoalMm).c_str(), framesMet, tracked,
      percent(tracked ? static_cast<double>(framesMet) / static_cast<double>(tracked) : 0).c_str(),
      mm(kRecordingGoalMm).c_str());
  for (int j = 0; j < kJoints; ++j)
    std::printf("| %s | %zu | %s | %s |\n", jointName(static_cast<Joint>(j)), given[j],
                given[j] ? percent(static_cast<double>(met[j]) / static_cast<double>(given[j])).c_str() : "-",
                given[j] ? mm(summarise(distances[j]).median).c_str() : "-");
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool value = i + 1 < argc;
    if (a == "--size" && value && std::sscanf(argv[i + 1], "%dx%d", &o.width, &o.height) == 2) ++i;
    else if (a == "--frames" && value) o.frames = std::strtoul(argv[++i], nullptr, 10);
    else if (a == "--only" && value) o.only = argv[++i];
    else if (a == "--plot" && value) o.plot = argv[++i];
    else if (a == "--smoothing" && value) o.smoothing = std::strtof(argv[++i], nullptr);
    else if (a == "--data" && value) o.data = argv[++i];
    else if (a == "--no-body-parts") o.bodyParts = nullptr;
    else {
      std::fprintf(stderr,
                   "usage: tracker-skeleton-accuracy [--size WxH] [--frames N] [--only NAME|real|recording] "
                   "[--smoothing F] "
                   "[--plot FILE] [--data TESTDATA_DIR] [--no-body-parts]\n");
      return 2;
    }
  }
  std::vector<DrawnSequence> sequences;
  try {
    sequences = allSequences(o.data + "/dance.osceleton");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tracker-skeleton-accuracy: %s\n", e.what());
    return 1;
  }
  std::vector<SequenceResult> results;
  if (o.only != "real" && o.only != "recording") {
    std::printf(
        "### Drawn sequences, per sequence\n\nSeen: the sensor sees the joint's own body part in front "
        "of it; unseen: something nearer hides it, or it is outside the picture.\n");
    for (const DrawnSequence& s : sequences) {
      if (!o.only.empty() && o.only != s.name) continue;
      results.push_back(measure(o.frames ? slice(s, 0, o.frames) : s, o));
      printSequence(results.back(), o);
      std::fflush(stdout);
    }
  }
  std::vector<const SequenceResult*> dance, hard;
  for (const SequenceResult& r : results)
    (r.name == "dance" || r.name == "dance-small" ? dance : hard).push_back(&r);
  std::array<ErrorSummary, kJoints> danceFigures{}, hardFigures{};
  if (!dance.empty()) danceFigures = printGroup("The dance on two builds", dance);
  if (!hard.empty()) hardFigures = printGroup("Hard motions", hard);
  if (!o.plot.empty()) writePlotData(o.plot, danceFigures, hardFigures);
  if (o.only.empty() || o.only == "real") printRealFrames(o);
  if (o.only.empty() || o.only == "real" || o.only == "recording") printRecording(o);
  return 0;
}
