// Trains the body-part forest on the drawn corpus's tuning set and writes it as a forest file.
// tracker/models/README.md has the command that rebuilds the kept model, and checks it.
//
//   tracker-train-body-parts OUT.forest [--frame-step N] [--samples N] [--trees N] [--features N]
//                            [--depth N] [--seed N]
#include "tracker/eval/corpus.h"
#include "tracker/eval/part_truth.h"
#include "tracker/src/body_parts/forest_file.h"
#include "tracker/train/forest_training.h"
#include "tracker/train/parallel_for.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace tracker;
using namespace tracker::eval;
using namespace tracker::train;

namespace {

// Defaults hold for any flag left out. The seed of a sample draw and the seed of a tree both
// derive from `seed`, so the same options on the same corpus repeat the run.
struct Options {
  std::string out;
  int frameStep = 4;          // every this many frames of each sequence is drawn
  int samplesPerFrame = 300;  // cells per frame and tree
  int trees = 3;
  uint32_t seed = 20261217;
  TreeSettings tree;
};

// A joint's class cells lie this near it across the picture when its depth behind them is learned.
constexpr double kNearJoint = 100;  // mm

// Fails on an unknown flag, a flag without its number, a second bare argument, or no output path
// at all.
bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the argument after the flag and steps `i` past it. Because atoi gives 0 for text that
    // is not a number, the test for a positive value rejects that along with zero and negatives.
    auto number = [&](int& v) {
      if (i + 1 >= argc) return false;
      v = std::atoi(argv[++i]);
      return v > 0;
    };
    int seed = 0;
    if (a == "--frame-step") {
      if (!number(o.frameStep)) return false;
    } else if (a == "--samples") {
      if (!number(o.samplesPerFrame)) return false;
    } else if (a == "--trees") {
      if (!number(o.trees)) return false;
    } else if (a == "--features") {
      if (!number(o.tree.features)) return false;
    } else if (a == "--depth") {
      if (!number(o.tree.maxDepth)) return false;
    } else if (a == "--seed") {
      if (!number(seed)) return false;
      o.seed = static_cast<uint32_t>(seed);
    } else if (o.out.empty() && a[0] != '-') {
      o.out = a;
    } else {
      return false;
    }
  }
  return !o.out.empty();
}

double minutesSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 60;
}

// What one sequence gives: its frames' cut-out people, each tree's samples, and how far each joint
// lay behind its class's cells.
struct SequenceHarvest {
  std::vector<PersonDepth> images;
  std::vector<std::vector<TrainingSample>> samples;  // per tree; image indices into `images`
  std::array<std::vector<float>, kPartClasses> behind;
};

// Runs on several threads at once, one sequence each, so everything it fills is local and
// returned. `number` is the sequence's place in the corpus.
SequenceHarvest harvest(const CorpusSequence& s, size_t number, const Options& o) {
  SequenceHarvest h;
  h.samples.resize(static_cast<size_t>(o.trees));
  SequencePlayer player(s.drawn, 640, 480);
  PartFrame f;
  std::vector<uint32_t> cells;
  // The first frame is staggered by sequence, so that sequences are not all drawn at the same
  // frame numbers: with a step of 4, sequence 6 gives frames 2, 6, 10 and so on.
  for (size_t frame = number % static_cast<size_t>(o.frameStep); frame < player.frames();
       frame += static_cast<size_t>(o.frameStep)) {
    drawPartFrame(player, frame, s.drawn.person, f);
    if (f.person.empty()) continue;
    // The index this image will get when it is pushed at the end of the loop; a skipped frame uses
    // up none.
    const auto image = static_cast<uint32_t>(h.images.size());
    cells.clear();
    for (int y = 0; y < f.person.height; ++y)
      for (int x = 0; x < f.person.width; ++x) {
        // The truth and the grid cover the whole picture while the person is a cut-out, so its
        // left and top are added back.
        const size_t c = static_cast<size_t>(y + f.person.top) * f.grid.width + (x + f.person.left);
        if (f.truth.classes[c] == kNotThePerson) continue;
        cells.push_back(static_cast<uint32_t>(c));
        const int k = f.truth.classes[c];
        const Vec3 at = toVec(f.grid.point(x + f.person.left, y + f.person.top));
        const Vec3 joint = toVec(f.drawn.truth[static_cast<size_t>(k)]);
        // Nearness is judged on x and y alone, since the difference in z is the very thing being
        // collected. It is positive where the joint has the larger z.
        if (std::hypot(at.x() - joint.x(), at.y() - joint.y()) < kNearJoint)
          h.behind[static_cast<size_t>(k)].push_back(static_cast<float>(joint.z() - at.z()));
      }
    // Seeded by sequence and frame, never by thread, so the draw does not depend on scheduling.
    // The trees take turns on one generator: they get different cells, and asking for more trees
    // leaves the earlier trees' draws as they were.
    std::mt19937 rng(o.seed ^ static_cast<uint32_t>(number * 100003 + frame));
    for (auto& treeSamples : h.samples) {
      // Cells are drawn with replacement, so a small person still gives the full count, with
      // repeats. The emptiness test also keeps `cells.size() - 1` from wrapping round.
      for (int i = 0; i < o.samplesPerFrame && !cells.empty(); ++i) {
        const uint32_t c = cells[std::uniform_int_distribution<size_t>(0, cells.size() - 1)(rng)];
        // Undoes the row-major index: in a grid 100 wide, cell 1205 is column 5, row 12.
        const int gx = static_cast<int>(c % static_cast<uint32_t>(f.grid.width));
        const int gy = static_cast<int>(c / static_cast<uint32_t>(f.grid.width));
        treeSamples.push_back(
            {image, static_cast<uint16_t>(gx - f.person.left), static_cast<uint16_t>(gy - f.person.top),
             static_cast<uint8_t>(f.truth.classes[c]), 1.0f / (f.grid.cellSizePerMm * f.grid.mm[c])});
      }
    }
    // Moved only now, because the samples above still needed the cut-out's left and top.
    h.images.push_back(std::move(f.person));
    f.person = PersonDepth{};
  }
  return h;
}

// Takes a copy because nth_element reorders it. An even count gives the upper middle value, so 1,
// 2, 3, 4 gives 3; a class with no cells near its joint gives 0.
float median(std::vector<float> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: tracker-train-body-parts OUT.forest [--frame-step N] [--samples N] [--trees N] "
                 "[--features N] [--depth N] [--seed N]\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  const std::vector<BodyShape> shapes = bodyShapes();
  const std::vector<CorpusSequence> sequences =
      corpus(CorpusSet::Tuning, shapes, std::string(TRACKER_TEST_DATA) + "/dance.osceleton");

  // Sized beforehand so that each thread writes only its own element and the vector never
  // reallocates under them.
  std::vector<SequenceHarvest> harvests(sequences.size());
  parallelFor(sequences.size(), [&](size_t i) { harvests[i] = harvest(sequences[i], i, o); });

  // Every sequence's frames and samples in corpus order, whatever order the threads finished in.
  std::vector<PersonDepth> images;
  std::vector<std::vector<TrainingSample>> samples(static_cast<size_t>(o.trees));
  std::array<std::vector<float>, kPartClasses> behind;
  for (SequenceHarvest& h : harvests) {
    // Turns a sequence's own image indices into indices over all images: after 10 earlier images,
    // its image 3 becomes 13. It has to be read before this sequence's images are appended.
    const auto offset = static_cast<uint32_t>(images.size());
    for (size_t t = 0; t < samples.size(); ++t)
      for (TrainingSample s : h.samples[t]) {
        s.image += offset;
        samples[t].push_back(s);
      }
    for (int c = 0; c < kPartClasses; ++c)
      behind[c].insert(behind[c].end(), h.behind[c].begin(), h.behind[c].end());
    for (PersonDepth& p : h.images) images.push_back(std::move(p));
    // Frees this sequence's samples before the next one is copied, which limits how much is held
    // twice.
    h = SequenceHarvest{};
  }
  std::printf("%zu sequences, %zu frames drawn, %zu samples per tree (%.1f min)\n", sequences.size(),
              images.size(), samples[0].size(), minutesSince(start));

  PartForest forest;
  for (int c = 0; c < kPartClasses; ++c) forest.depthBehindSurface[c] = median(behind[c]);
  for (int t = 0; t < o.trees; ++t) {
    // Each tree has its own sample vector, so the reordering inside growTree cannot disturb
    // another tree.
    forest.trees.push_back(
        growTree(images, samples[static_cast<size_t>(t)], o.tree, o.seed + static_cast<uint32_t>(t)));
    std::printf("tree %d: %zu nodes, %zu leaves (%.1f min)\n", t, forest.trees.back().nodes.size(),
                forest.trees.back().leaves.size(), minutesSince(start));
    std::fflush(stdout);
  }
  std::string problem;
  if (!writeForestFile(o.out, forest, &problem)) {
    std::fprintf(stderr, "%s: %s\n", o.out.c_str(), problem.c_str());
    return 1;
  }
  std::printf("wrote %s (%.1f min)\n", o.out.c_str(), minutesSince(start));
  return 0;
}
