// tracker-body-parts-accuracy [--model FILE] [--set heldout|tuning] [--frame-step N] [--only TEXT]
//                             [--proposal-points N]
//
// Measures the body-part forest alone on the drawn corpus (corpus.h), on the person's own cells
// (the drawing's truth, not the segmentation): per motion family, per body shape and per class, the
// share of cells given their true class (the most likely one; and with left and right taken as one)
// and, per joint, the proposal
// (joint_proposals.h) within 100 mm of the drawn joint and the average precision of the proposals
// at 100 mm. A joint hidden or outside the picture in a frame is left out of that frame's figures.
// With --proposal-points N the proposals come from at most N of the person's cells, evenly spread,
// as few as the tracker reads; else from every cell.
// Prints Markdown.
#include "tracker/eval/corpus.h"
#include "tracker/eval/part_truth.h"
#include "tracker/src/body_points.h"
#include "tracker/src/body_parts/forest_file.h"
#include "tracker/src/body_parts/joint_proposals.h"
#include "tracker/train/parallel_for.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace tracker;
using namespace tracker::eval;

namespace {

constexpr double kHit = 100;  // mm

struct Options {
  std::string model = TRACKER_BODY_PARTS_MODEL;
  CorpusSet set = CorpusSet::HeldOut;
  int frameStep = 2;
  std::string only;
  size_t proposalPoints = 0;  // 0: every cell
};

// One proposal for a seen joint, kept so that proposals can be ranked by weight; `hit` says
// whether it lay within kHit of the drawn joint.
struct Scored {
  double weight;
  bool hit;
};

// Running counts for one sequence or a merged group. A cell's true class indexes classCells and
// classRight, a joint number the arrays below them. Shares are worked out from the sums when
// printing, so groups of unequal size merge correctly.
struct Figures {
  size_t cells = 0, right = 0, rightSidesAside = 0;
  std::array<size_t, kPartClasses> classCells{}, classRight{};
  std::array<size_t, kJoints> seen{}, hits{};
  std::array<std::vector<Scored>, kJoints> proposals;  // of seen joints

  // Counts simply add up, but average precision depends on the ranking across the whole group, so
  // the proposals themselves are carried along instead of a finished figure.
  void merge(const Figures& o) {
    cells += o.cells, right += o.right, rightSidesAside += o.rightSidesAside;
    for (int c = 0; c < kPartClasses; ++c) classCells[c] += o.classCells[c], classRight[c] += o.classRight[c];
    for (int j = 0; j < kJoints; ++j) {
      seen[j] += o.seen[j], hits[j] += o.hits[j];
      proposals[j].insert(proposals[j].end(), o.proposals[j].begin(), o.proposals[j].end());
    }
  }
  // Average precision: proposals taken from the most certain down; one right proposal per seen joint.
  double averagePrecision(int j) const {
    // A copy, because sorting must leave this const object's own list as it was.
    std::vector<Scored> p = proposals[j];
    if (seen[j] == 0) return 0;
    std::sort(p.begin(), p.end(), [](const Scored& a, const Scored& b) { return a.weight > b.weight; });
    double sum = 0;
    size_t hit = 0;
    // Adds the precision reached at each hit. Ranked hit, miss, hit with 4 seen joints gives (1/1
    // + 2/3) / 4 = 0.417. Dividing by seen joints, not by proposals, makes a seen joint without a
    // proposal lower the result.
    for (size_t i = 0; i < p.size(); ++i)
      if (p[i].hit) sum += static_cast<double>(++hit) / static_cast<double>(i + 1);
    return sum / static_cast<double>(seen[j]);
  }
  double meanAveragePrecision() const {
    double sum = 0;
    int n = 0;
    // A joint that was never seen is left out of the mean rather than counted as 0.
    for (int j = 0; j < kJoints; ++j)
      if (seen[j] > 0) sum += averagePrecision(j), ++n;
    return n ? sum / n : 0;
  }
  size_t allSeen() const {
    size_t n = 0;
    for (size_t s : seen) n += s;
    return n;
  }
  size_t allHits() const {
    size_t n = 0;
    for (size_t s : hits) n += s;
    return n;
  }
};

// Every `every`-th of the points and their parts, the first kept.
void thin(std::vector<Vec3>& points, std::vector<PartDistribution>& parts, size_t every) {
  // Compacts in place: `kept` never passes `i`, so no entry is overwritten before it is read.
  // `every` must be at least 1 or the loop would not advance. Ten points with a step of 4 keep
  // numbers 0, 4 and 8.
  size_t kept = 0;
  for (size_t i = 0; i < points.size(); i += every, ++kept) points[kept] = points[i], parts[kept] = parts[i];
  points.resize(kept), parts.resize(kept);
}

// Scores one sequence with its own player and buffers, sharing just the const forest, which lets
// main run several calls at once. In each frame the cells are classified first, then the collected
// points become joint proposals.
Figures measure(const PartForest& forest, const CorpusSequence& s, int frameStep, size_t proposalPoints) {
  Figures fig;
  SequencePlayer player(s.drawn, 640, 480);
  PartFrame f;
  std::vector<Vec3> points;
  std::vector<PartDistribution> parts;
  std::vector<int> truth;
  for (size_t frame = 0; frame < player.frames(); frame += static_cast<size_t>(frameStep)) {
    drawPartFrame(player, frame, s.drawn.person, f);
    // A frame without the person adds nothing, not even to the seen joints.
    if (f.person.empty()) continue;
    points.clear(), parts.clear(), truth.clear();
    for (int y = 0; y < f.person.height; ++y)
      for (int x = 0; x < f.person.width; ++x) {
        // Shifts from the crop to the full grid, which indexes the truth and the points: column 3
        // of a crop with left = 100 is grid column 103.
        const int gx = x + f.person.left, gy = y + f.person.top;
        const int8_t k = f.truth.classes[static_cast<size_t>(gy) * f.grid.width + gx];
        if (k == kNotThePerson) continue;
        PartDistribution d;
        forest.classify(f.person, x, y, d);
        // On a tie max_element returns the first, so the lower class number wins.
        const int best = static_cast<int>(std::max_element(d.begin(), d.end()) - d.begin());
        ++fig.cells, ++fig.classCells[k];
        if (best == k) ++fig.right, ++fig.classRight[k];
        // Exact matches count here too, so this figure is never below `right`.
        if (best == k || mirrored(static_cast<Joint>(best)) == static_cast<Joint>(k)) ++fig.rightSidesAside;
        points.push_back(toVec(f.grid.point(gx, gy)));
        parts.push_back(d);
      }
    // Thinning comes after the cells are counted, so it changes the proposals but not the shares
    // of right cells.
    if (proposalPoints > 0) thin(points, parts, thinningStep(points.size(), proposalPoints));
    const JointProposals proposals = proposeJoints(points, parts, forest.depthBehindSurface);
    for (int j = 0; j < kJoints; ++j) {
      if (f.drawn.visibility[j] != Visibility::Seen) continue;
      // Counted before the proposal is looked at, so a seen joint with no proposal still weighs as
      // a miss.
      ++fig.seen[j];
      const JointProposal& p = proposals[j];
      if (p.weight <= 0) continue;
      const bool hit = (p.position - toVec(f.drawn.truth[j])).norm() <= kHit;
      fig.hits[j] += hit;
      fig.proposals[j].push_back({p.weight, hit});
    }
  }
  return fig;
}

std::string pct(size_t part, size_t whole) {
  char b[32];
  std::snprintf(b, sizeof b, "%.1f %%", whole ? 100.0 * part / whole : 0.0);
  return b;
}

void printGroups(const char* title, const std::map<std::string, Figures>& groups) {
  std::printf(
      "\n### %s\n\n| %s | cells | cells right | cells right, sides aside | seen joints | proposal within "
      "100 mm | mean average precision |\n|---|---|---|---|---|---|---|\n",
      title, title);
  Figures all;
  auto row = [](const std::string& name, const Figures& f) {
    std::printf("| %s | %zu | %s | %s | %zu | %s | %.3f |\n", name.c_str(), f.cells,
                pct(f.right, f.cells).c_str(), pct(f.rightSidesAside, f.cells).c_str(), f.allSeen(),
                pct(f.allHits(), f.allSeen()).c_str(), f.meanAveragePrecision());
  };
  for (const auto& [name, f] : groups) {
    row(name, f);
    all.merge(f);
  }
  // The total ranks the pooled proposals anew, so its mean average precision is not the mean of
  // the rows above.
  row("all", all);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--model" && i + 1 < argc) {
      o.model = argv[++i];
    } else if (a == "--set" && i + 1 < argc) {
      const std::string v = argv[++i];
      if (v != "heldout" && v != "tuning") return std::fprintf(stderr, "--set heldout|tuning\n"), 2;
      o.set = v == "tuning" ? CorpusSet::Tuning : CorpusSet::HeldOut;
    } else if (a == "--frame-step" && i + 1 < argc) {
      // atoi gives 0 for text that is no number; a step of 0 would measure the first frame
      // forever, hence at least 1.
      o.frameStep = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--only" && i + 1 < argc) {
      o.only = argv[++i];
    } else if (a == "--proposal-points" && i + 1 < argc) {
      o.proposalPoints = static_cast<size_t>(std::max(0, std::atoi(argv[++i])));
    } else {
      std::fprintf(
          stderr,
          "usage: tracker-body-parts-accuracy [--model FILE] [--set heldout|tuning] [--frame-step N] "
          "[--only TEXT] [--proposal-points N]\n");
      return 2;
    }
  }
  std::string problem;
  const std::optional<PartForest> forest = readForestFile(o.model, &problem);
  if (!forest) return std::fprintf(stderr, "%s\n", problem.c_str()), 1;

  // The sequences point into this vector, and their shape names are read again when grouping, so
  // it must outlive them and stay unchanged.
  const std::vector<BodyShape> shapes = bodyShapes();
  std::vector<CorpusSequence> sequences =
      corpus(o.set, shapes, std::string(TRACKER_TEST_DATA) + "/dance.osceleton");
  // TEXT may match anywhere in the name, which is built from family, variant and shape: "dance"
  // keeps a family, "-skirt" the shapes in skirts.
  if (!o.only.empty())
    sequences.erase(std::remove_if(sequences.begin(), sequences.end(),
                                   [&](const CorpusSequence& s) {
                                     return s.drawn.name.find(o.only) == std::string::npos;
                                   }),
                    sequences.end());
  // Sized beforehand so that each parallel call writes its own slot and no lock is needed.
  std::vector<Figures> figures(sequences.size());
  train::parallelFor(sequences.size(), [&](size_t i) {
    figures[i] = measure(*forest, sequences[i], o.frameStep, o.proposalPoints);
  });

  std::map<std::string, Figures> byFamily, byShape;
  Figures all;
  // Merging waits until the parallel work is done and follows the sequence order, so the tables do
  // not depend on which thread finished first.
  for (size_t i = 0; i < sequences.size(); ++i) {
    byFamily[familyName(sequences[i].family)].merge(figures[i]);
    byShape[sequences[i].shape->name].merge(figures[i]);
    all.merge(figures[i]);
  }
  std::printf("Body-part forest on the %s set (every %d. frame, the person's own cells",
              o.set == CorpusSet::HeldOut ? "held-out" : "tuning", o.frameStep);
  if (o.proposalPoints > 0) std::printf("; proposals from at most %zu of them", o.proposalPoints);
  std::printf(")\n");
  printGroups("family", byFamily);
  printGroups("body shape", byShape);
  std::printf(
      "\n### class and joint\n\n| joint | cells | cells right | seen | proposal within 100 mm | average "
      "precision | behind the surface mm |\n|---|---|---|---|---|---|---|\n");
  // Class numbers double as joint numbers here, which lets one row show a class's cells beside the
  // joint's proposals.
  for (int j = 0; j < kJoints; ++j)
    std::printf("| %s | %zu | %s | %zu | %s | %.3f | %.0f |\n", jointName(static_cast<Joint>(j)),
                all.classCells[j], pct(all.classRight[j], all.classCells[j]).c_str(), all.seen[j],
                pct(all.hits[j], all.seen[j]).c_str(), all.averagePrecision(j),
                forest->depthBehindSurface[j]);
  return 0;
}
