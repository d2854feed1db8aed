// tracker-corpus-accuracy [--set heldout|tuning] [--pinned] [--frames N] [--only TEXT] [--rooms-only]
//                         [--write-pins FILE] [--data DIR] [--count-log] [--over-time FILE]
//
// Measures the open tracker on the drawn corpus (corpus.h): people of many builds in eight motion
// families. Prints Markdown: per family and per body shape the joint errors (mean over every joint
// position, share within 100 mm, the core joints' mean, the limbs' share within 100 mm), whether the
// error grows (first against last third), users counted against the people in view, id switches;
// per family and joint the mean, median and share within 100 mm; then the empty rooms (frames with a
// user: should be none). The held-out set is the default: publish only its figures. --pinned measures
// the reduced held-out subset the test suite pins, and --write-pins writes its family figures in the
// test's format. --count-log describes on standard error every frame with the wrong number of users
// or an id switch. --no-body-parts fits without the body-part forest.
// --over-time writes each sequence's mean error frame by frame for bench/error_over_time.gp: a
// block per sequence, its name first, then lines of frame number and mean mm.
#include "tracker/eval/corpus_measure.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace tracker;
using namespace tracker::eval;

namespace {

struct Options {
  CorpusSet set = CorpusSet::HeldOut;
  bool pinned = false, roomsOnly = false, countLog = false, noBodyParts = false;
  size_t frames = 0;
  std::string only, writePins, overTime;
  std::string data = TRACKER_TEST_DATA;
};

std::string fmt(const char* f, double v) {
  char b[32];
  std::snprintf(b, sizeof b, f, v);
  return b;
}
std::string pct(double share) { return fmt("%.1f %%", share * 100); }

void printGroupTable(const char* title,
                     const std::vector<std::pair<std::string, std::vector<const SequenceFigures*>>>& groups) {
  std::printf(
      "\n### %s\n\n| %s | sequences | frames with a skeleton | mean mm | within 100 mm | core mean mm | "
      "limbs within 100 mm | first third mean mm | last third mean mm | right number of users | "
      "id switches | person a user |\n|---|---|---|---|---|---|---|---|---|---|---|---|\n",
      title, title);
  for (const auto& [name, members] : groups) {
    JointErrors e;
    size_t listed = 0, tracked = 0, counted = 0, right = 0, inView = 0, isUser = 0;
    int switches = 0;
    double first = 0, last = 0;
    int withSkeleton = 0;  // sequences: the thirds are averaged over these
    for (const SequenceFigures* r : members) {
      e.merge(r->errors);
      listed += r->listed, tracked += r->tracked, counted += r->countedFrames, right += r->rightCount;
      inView += r->personInView, isUser += r->personIsUser, switches += r->idSwitches;
      if (r->tracked > 0) first += r->firstThirdMm, last += r->lastThirdMm, ++withSkeleton;
    }
    const GroupFigures g = summariseGroup(e);
    const double n = std::max(1, withSkeleton);
    std::printf("| %s | %zu | %zu of %zu | %s | %s | %s | %s | %s | %s | %s | %d | %s |\n", name.c_str(),
                members.size(), tracked, listed, fmt("%.0f", g.meanMm).c_str(), pct(g.within100).c_str(),
                fmt("%.0f", g.coreMeanMm).c_str(), pct(g.limbWithin100).c_str(),
                fmt("%.0f", first / n).c_str(), fmt("%.0f", last / n).c_str(),
                pct(counted ? double(right) / double(counted) : 0).c_str(), switches,
                pct(inView ? double(isUser) / double(inView) : 0).c_str());
  }
}

void printJointTables(const std::vector<SequenceFigures>& results) {
  std::printf("\n### Per joint and family (mean mm / median mm / within 100 mm)\n\n| Joint |");
  for (int f = 0; f < kFamilies; ++f) std::printf(" %s |", familyName(static_cast<Family>(f)));
  std::printf("\n|---|");
  for (int f = 0; f < kFamilies; ++f) std::printf("---|");
  std::printf("\n");
  std::array<JointErrors, kFamilies> byFamily;
  for (const SequenceFigures& r : results) byFamily[static_cast<size_t>(r.family)].merge(r.errors);
  for (int j = 0; j < kJoints; ++j) {
    std::printf("| %s |", jointName(static_cast<Joint>(j)));
    for (int f = 0; f < kFamilies; ++f) {
      const ErrorSummary s = byFamily[f].allSummary(static_cast<Joint>(j));
      if (s.count == 0) std::printf(" |");
      else std::printf(" %.0f / %.0f / %.0f %% |", s.mean, s.median, s.within100 * 100);
    }
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--set") {
      const std::string v = value();
      if (v != "heldout" && v != "tuning") {
        std::fprintf(stderr, "--set takes heldout or tuning\n");
        return 2;
      }
      o.set = v == "tuning" ? CorpusSet::Tuning : CorpusSet::HeldOut;
    } else if (a == "--pinned") {
      o.pinned = true;
    } else if (a == "--rooms-only") {
      o.roomsOnly = true;
    } else if (a == "--frames") {
      o.frames = std::stoul(value());
    } else if (a == "--only") {
      o.only = value();
    } else if (a == "--write-pins") {
      o.writePins = value();
    } else if (a == "--over-time") {
      o.overTime = value();
    } else if (a == "--data") {
      o.data = value();
    } else if (a == "--count-log") {
      o.countLog = true;
    } else if (a == "--no-body-parts") {
      o.noBodyParts = true;
    } else {
      std::fprintf(stderr,
                   "usage: %s [--set heldout|tuning] [--pinned] [--frames N] [--only TEXT] "
                   "[--rooms-only] [--write-pins FILE] [--data DIR] [--count-log] "
                   "[--over-time FILE] [--no-body-parts]\n",
                   argv[0]);
      return 2;
    }
  }
  if (o.pinned && o.set != CorpusSet::HeldOut) {
    std::fprintf(stderr, "--pinned measures the held-out set\n");
    return 2;
  }

  MeasureOptions m;
  m.maxFrames = o.frames;
  if (o.countLog) m.countLog = stderr;
  if (o.noBodyParts) m.bodyParts = nullptr;
  if (o.pinned) m.width = kPinnedWidth, m.height = kPinnedHeight;
  if (!o.roomsOnly) {
    const std::vector<BodyShape> shapes = bodyShapes();
    std::vector<CorpusSequence> sequences = corpus(o.set, shapes, o.data + "/dance.osceleton");
    if (o.pinned) sequences = pinnedSubset(sequences);
    std::vector<SequenceFigures> results;
    std::printf(
        "## The %s set%s\n\n| Sequence | frames | skeleton | mean mm | within 100 mm | first / last third "
        "mm | right users | id switches |\n|---|---|---|---|---|---|---|---|\n",
        o.set == CorpusSet::HeldOut ? "held-out" : "tuning", o.pinned ? " (the pinned subset)" : "");
    for (const CorpusSequence& c : sequences) {
      if (!o.only.empty() && c.drawn.name.find(o.only) == std::string::npos) continue;
      results.push_back(measureSequence(c, m));
      const SequenceFigures& r = results.back();
      const GroupFigures g = summariseGroup(r.errors);
      std::printf("| %s | %zu | %zu | %.0f | %s | %.0f / %.0f | %s | %d |\n", r.name.c_str(), r.frames,
                  r.tracked, g.meanMm, pct(g.within100).c_str(), r.firstThirdMm, r.lastThirdMm,
                  pct(r.countedFrames ? double(r.rightCount) / double(r.countedFrames) : 0).c_str(),
                  r.idSwitches);
      std::fflush(stdout);
    }
    std::vector<std::pair<std::string, std::vector<const SequenceFigures*>>> families, bodies;
    for (int f = 0; f < kFamilies; ++f) {
      std::vector<const SequenceFigures*> members;
      for (const SequenceFigures& r : results)
        if (r.family == static_cast<Family>(f)) members.push_back(&r);
      if (!members.empty()) families.push_back({familyName(static_cast<Family>(f)), members});
    }
    for (const BodyShape& s : shapes) {
      std::vector<const SequenceFigures*> members;
      for (const SequenceFigures& r : results)
        if (r.shape == s.name) members.push_back(&r);
      if (!members.empty()) bodies.push_back({s.name, members});
    }
    printGroupTable("Family", families);
    printGroupTable("Body shape", bodies);
    printJointTables(results);
    if (!o.overTime.empty()) {
      std::ofstream out(o.overTime);
      for (const SequenceFigures& r : results) {
        if (&r != &results.front()) out << "\n\n";  // gnuplot's block separator
        out << r.name << "\n";
        for (const auto& [frame, meanMm] : r.overTime) out << frame << ' ' << fmt("%.1f", meanMm) << "\n";
      }
      if (!out) {
        std::fprintf(stderr, "cannot write %s\n", o.overTime.c_str());
        return 1;
      }
    }
    if (!o.writePins.empty()) {
      std::ofstream out(o.writePins);
      out << "# Each family's figures on the reduced held-out subset (tracker-corpus-accuracy --pinned):\n"
             "# family, frames with a skeleton (% of those with the person), mean error over every joint\n"
             "# position of those frames (mm), share within 100 mm (%).\n"
          << formatPins(familyFigures(results));
      if (!out) {
        std::fprintf(stderr, "cannot write %s\n", o.writePins.c_str());
        return 1;
      }
    }
  }
  if (!o.pinned) {
    std::printf(
        "\n### Rooms with nobody\n\n| Room | frames | frames with a user | largest user, pixels |\n"
        "|---|---|---|---|\n");
    for (const DrawnSequence& room : emptyRooms()) {
      if (!o.only.empty() && room.name.find(o.only) == std::string::npos && !o.roomsOnly) continue;
      const RoomFigures r = measureRoom(room, m);
      std::printf("| %s | %zu | %zu | %zu |\n", r.name.c_str(), r.frames, r.framesWithUser,
                  r.largestUserPixels);
      std::fflush(stdout);
    }
  }
  return 0;
}
