// The open tracker's cost per 640 × 480 frame with one person and with two: segmentation alone, the
// skeleton alone (every user's fit on an already segmented frame, the body-part forest's reading
// included), the forest's reading alone, and segmentation and skeleton together, as the module
// runs them. Frames come from the drawn sequences (the simulated sensor, its noise model on): the
// recorded dance for one person, the walk-behind scene while both people are in view for two. A
// stretch of one second is played forth and back so that the people keep moving.
#include "tracker/src/calibration.h"
#include "tracker/eval/drawn_sequences.h"
#include "tracker/eval/kept_body_parts.h"
#include "tracker/src/body_parts/cell_parts.h"
#include "tracker/src/segmenter.h"
#include "tracker/src/pose/body_fit.h"

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace tracker;

constexpr int kWidth = 640, kHeight = 480;
constexpr size_t kStretch = 30;     // frames drawn (one second at 30 fps)
constexpr int kWarmUpFrames = 120;  // frames to learn the room and calibrate everyone before timing

struct Stream {
  std::vector<std::vector<uint16_t>> depth;
  Camera camera;
  size_t people = 0;
};

Stream drawStream(int people) {
  const eval::DrawnSequence s =
      people == 1 ? eval::danceSequence(POSEWIRE_SHARED_DATA "/dance.osceleton") : eval::walkBehindSequence();
  // The dance from 2 s; the walk-behind people both in view from 1.2 s to 6.8 s.
  const size_t first = 60;
  const eval::DrawnSequence stretch = eval::slice(s, first, kStretch);
  eval::SequencePlayer player(stretch, kWidth, kHeight);
  Stream out;
  out.camera = player.camera();
  out.people = static_cast<size_t>(people);
  eval::DrawnFrame f;
  for (size_t i = 0; i < player.frames(); ++i) {
    player.draw(i, f);
    out.depth.push_back(f.depth);
  }
  return out;
}

// Frame i of the stream played forth and back.
const std::vector<uint16_t>& pingPong(const Stream& s, size_t i) {
  const size_t n = s.depth.size(), k = i % (2 * n - 2);
  return s.depth[k < n ? k : 2 * n - 2 - k];
}

// The module's per-frame work: segmentation, calibration of users not yet calibrated, every
// calibrated user's fit.
class Tracker {
 public:
  void segment(const Stream& s, size_t i) {
    changes_.clear();
    seg_.process({kWidth, kHeight, pingPong(s, i).data()}, s.camera, labels_, changes_);
  }
  void fitAll() {
    for (const TrackedUser& u : seg_.users()) {
      if (u.missedFrames > 0) continue;
      const PersonView view{seg_.grid(), seg_.userCells(), u.id, seg_.floor() ? &*seg_.floor() : nullptr};
      auto fit = fits_.find(u.id);
      if (fit != fits_.end()) {
        benchmark::DoNotOptimize(fit->second.update(view));
        ++fitsDone_;
        continue;
      }
      ++calibrationSteps_;
      auto c = calibrations_.try_emplace(u.id).first;
      const CalibrationStep step = c->second.add(view);
      if (step == CalibrationStep::Done)
        fits_.emplace(u.id, BodyFit(c->second.proportions(), BodyFitSettings{}, eval::keptBodyParts()));
      if (step != CalibrationStep::NotYet) calibrations_.erase(c);
    }
  }
  size_t fitted() const { return fits_.size(); }
  // Fits and calibration steps run so far (a new user id calibrates before it is fitted).
  size_t fitsDone() const { return fitsDone_; }
  size_t calibrationSteps() const { return calibrationSteps_; }
  const std::map<uint32_t, BodyFit>& fits() const { return fits_; }
  const Segmenter& segmenter() const { return seg_; }

 private:
  Segmenter seg_;
  std::vector<uint16_t> labels_;
  std::vector<UserChange> changes_;
  std::map<uint32_t, Calibration> calibrations_;
  std::map<uint32_t, BodyFit> fits_;
  size_t fitsDone_ = 0, calibrationSteps_ = 0;
};

bool warmUp(Tracker& t, const Stream& s, benchmark::State& state) {
  for (int i = 0; i < kWarmUpFrames; ++i) t.segment(s, static_cast<size_t>(i)), t.fitAll();
  if (t.fitted() != s.people) {
    state.SkipWithError(
        ("calibrated " + std::to_string(t.fitted()) + " people, expected " + std::to_string(s.people))
            .c_str());
    return false;
  }
  return true;
}

void BM_Segmentation(benchmark::State& state) {
  const Stream s = drawStream(static_cast<int>(state.range(0)));
  Tracker t;
  if (!warmUp(t, s, state)) return;
  size_t i = kWarmUpFrames;
  for (auto _ : state) t.segment(s, i++);
}
BENCHMARK(BM_Segmentation)->ArgName("people")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Frames of the calibrated people, segmented once (their grids, user cells and floors kept).
struct SegmentedFrames {
  std::vector<std::pair<DepthGrid, std::vector<uint32_t>>> frames;
  std::vector<std::optional<FloorPlane>> floors;
  PersonView view(size_t k, uint32_t id) const {
    return {frames[k].first, frames[k].second, id, floors[k] ? &*floors[k] : nullptr};
  }
};

SegmentedFrames segmentAfterWarmUp(Tracker& t, const Stream& s) {
  SegmentedFrames out;
  for (size_t i = kWarmUpFrames; i < kWarmUpFrames + 2 * kStretch - 2; ++i) {
    t.segment(s, i);
    out.frames.emplace_back(t.segmenter().grid(), t.segmenter().userCells());
    out.floors.push_back(t.segmenter().floor());
  }
  return out;
}

// The fits alone, on frames segmented beforehand: the warm-up's fits go on over them, once untimed
// (past the first frames, where a fit also learns the person's girth: what a tracked person costs).
void BM_Skeleton(benchmark::State& state) {
  const Stream s = drawStream(static_cast<int>(state.range(0)));
  Tracker t;
  if (!warmUp(t, s, state)) return;
  const SegmentedFrames f = segmentAfterWarmUp(t, s);
  std::map<uint32_t, BodyFit> fits = t.fits();
  for (size_t k = 0; k < f.frames.size(); ++k)
    for (auto& [id, fit] : fits) fit.update(f.view(k, id));
  size_t i = 0;
  for (auto _ : state) {
    const size_t k = i++ % f.frames.size();
    for (auto& [id, fit] : fits) benchmark::DoNotOptimize(fit.update(f.view(k, id)));
  }
}
BENCHMARK(BM_Skeleton)->ArgName("people")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// A fit's first frames, while it learns the person's girth (GirthSettings::framesToLearn of them):
// the time is per frame.
void BM_SkeletonFirstFrames(benchmark::State& state) {
  const Stream s = drawStream(static_cast<int>(state.range(0)));
  Tracker t;
  if (!warmUp(t, s, state)) return;
  const SegmentedFrames f = segmentAfterWarmUp(t, s);
  const size_t learning = static_cast<size_t>(GirthSettings{}.framesToLearn);
  for (auto _ : state) {
    std::map<uint32_t, BodyFit> fits;
    for (const auto& [id, fit] : t.fits())
      fits.emplace(id, BodyFit(fit.body(), BodyFitSettings{}, eval::keptBodyParts()));
    for (size_t k = 0; k < learning; ++k)
      for (auto& [id, fit] : fits) benchmark::DoNotOptimize(fit.update(f.view(k, id)));
  }
  state.counters["frame_ms"] =
      benchmark::Counter(static_cast<double>(learning) / 1000,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SkeletonFirstFrames)->ArgName("people")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The body-part forest's reading of every person's points, thinned as the fit thins them, and its
// joint proposals, per frame (all people); "person_ms" is per person.
void BM_BodyParts(benchmark::State& state) {
  const std::shared_ptr<const PartForest> forest = eval::keptBodyParts();
  if (!forest) return state.SkipWithError("no body-part forest");
  const Stream s = drawStream(static_cast<int>(state.range(0)));
  Tracker t;
  if (!warmUp(t, s, state)) return;
  const SegmentedFrames f = segmentAfterWarmUp(t, s);
  constexpr size_t kMaxPoints = static_cast<size_t>(BodyFitSettings{}.maxPoints);
  BodyPoints points;
  PersonDepth cutOut;
  std::vector<PartDistribution> parts;
  std::vector<int> cells;
  std::vector<Vec3> thinned;
  size_t i = 0;
  for (auto _ : state) {
    const size_t k = i++ % f.frames.size();
    for (const auto& [id, fit] : t.fits()) {
      const PersonView view = f.view(k, id);
      points.gather(view);
      const size_t every = thinningStep(points.cells.size(), kMaxPoints);
      cells.clear(), thinned.clear();
      for (size_t p = 0; p < points.cells.size(); p += every)
        cells.push_back(points.cells[p]), thinned.push_back(points.points[p]);
      classifyCells(*forest, view, cells, cutOut, parts);
      benchmark::DoNotOptimize(proposeJoints(thinned, parts, forest->depthBehindSurface));
    }
  }
  state.counters["person_ms"] =
      benchmark::Counter(static_cast<double>(t.fits().size()) / 1000,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BodyParts)->ArgName("people")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_SegmentationAndSkeleton(benchmark::State& state) {
  const Stream s = drawStream(static_cast<int>(state.range(0)));
  Tracker t;
  if (!warmUp(t, s, state)) return;
  size_t i = kWarmUpFrames;
  const size_t fits = t.fitsDone(), calibrations = t.calibrationSteps();
  for (auto _ : state) {
    t.segment(s, i++);
    t.fitAll();
  }
  const double frames = static_cast<double>(i - kWarmUpFrames);
  state.counters["fits_per_frame"] = static_cast<double>(t.fitsDone() - fits) / frames;
  state.counters["calibration_steps_per_frame"] =
      static_cast<double>(t.calibrationSteps() - calibrations) / frames;
}
BENCHMARK(BM_SegmentationAndSkeleton)->ArgName("people")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
