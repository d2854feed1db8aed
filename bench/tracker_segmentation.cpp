// The open tracker's segmentation of one depth frame, beside a plain copy of the same frame (the
// least any per-frame work costs), and its heap over a long run.
#include "tracker/src/depth_files.h"
#include "tracker/tests/drawn_scene.h"
#include "tracker/src/segmenter.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using tracker::testing::DrawnScene;

// Two people in a furnished room, 640 × 480; `step` moves them (mm).
DrawnScene twoPeople(double step = 0) {
  DrawnScene s;
  s.sensorHeight = 1100;
  s.pitch = 0.12;
  s.backWall = 5000;
  s.table(-1400, 3800);
  s.person(1, -400 + step, 2400, 1750, true);
  s.person(2, 600 - step, 3200);
  return s;
}

struct Frame {
  std::vector<uint16_t> depth, truth;
  tracker::Camera camera;
};

Frame draw(const DrawnScene& s) {
  Frame f;
  s.draw(640, 480, f.depth, f.truth);
  f.camera = s.camera(640, 480);
  return f;
}

void BM_CopyFrame640(benchmark::State& state) {
  const Frame f = draw(twoPeople());
  std::vector<uint16_t> out(f.depth.size());
  for (auto _ : state) {
    std::memcpy(out.data(), f.depth.data(), f.depth.size() * sizeof(uint16_t));
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyFrame640);

// Steady state: the room learned, both people tracked.
void BM_SegmentFrame640TwoPeople(benchmark::State& state) {
  const Frame a = draw(twoPeople()), b = draw(twoPeople(20));
  tracker::Segmenter seg;
  std::vector<uint16_t> labels;
  std::vector<tracker::UserChange> changes;
  for (int i = 0; i < 60; ++i)
    seg.process({640, 480, (i % 2 ? b : a).depth.data()}, a.camera, labels, changes);
  if (seg.users().size() != 2) state.SkipWithError("two people expected");
  bool flip = false;
  for (auto _ : state) {
    const Frame& f = flip ? b : a;
    flip = !flip;
    changes.clear();
    seg.process({640, 480, f.depth.data()}, f.camera, labels, changes);
    benchmark::DoNotOptimize(labels.data());
  }
}
BENCHMARK(BM_SegmentFrame640TwoPeople)->Unit(benchmark::kMicrosecond);

// The real depth frames (upper bodies at 1.2-1.4 m, one with two people), played in turn to one
// segmenter as a stream.
void BM_SegmentRealFrames(benchmark::State& state) {
  const char* const names[] = {"1028894671", "1038901490", "1045879925", "1058893191",
                               "1064898470", "1070905432", "1234568668", "82823944"};
  std::vector<tracker::DepthFrame> frames;
  try {
    for (const char* name : names)
      frames.push_back(tracker::readRawDepth(std::string(POSEWIRE_SHARED_DATA "/depth-frames/depth-data-") +
                                             name + ".gz"));
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  const tracker::Camera camera =
      tracker::cameraFromFieldOfView(640, 480, frames[0].horizontalFov, frames[0].verticalFov);
  tracker::Segmenter seg;
  std::vector<uint16_t> labels;
  std::vector<tracker::UserChange> changes;
  size_t next = 0;
  for (auto _ : state) {
    const tracker::DepthFrame& f = frames[next];
    next = (next + 1) % frames.size();
    changes.clear();
    seg.process({f.width, f.height, f.mm.data()}, camera, labels, changes);
    benchmark::DoNotOptimize(labels.data());
  }
}
BENCHMARK(BM_SegmentRealFrames)->Unit(benchmark::kMicrosecond);

// Heap in use (small blocks and mmap'ed large ones) after 100 and after 10 000 frames of people
// walking about.
size_t heapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

void BM_HeapOver10000Frames(benchmark::State& state) {
  std::vector<Frame> frames;
  for (int i = 0; i < 16; ++i) frames.push_back(draw(twoPeople(40.0 * i)));
  for (auto _ : state) {
    tracker::Segmenter seg;
    std::vector<uint16_t> labels;
    std::vector<tracker::UserChange> changes;
    size_t after100 = 0;
    for (int i = 0; i < 10000; ++i) {
      const Frame& f = frames[(i / 16) % 2 ? 15 - i % 16 : i % 16];  // back and forth
      changes.clear();
      seg.process({640, 480, f.depth.data()}, f.camera, labels, changes);
      if (i == 99) after100 = heapInUse();
    }
    const size_t after10000 = heapInUse();
    state.counters["heap_after_100_frames_bytes"] = static_cast<double>(after100);
    state.counters["heap_after_10000_frames_bytes"] = static_cast<double>(after10000);
    state.counters["growth_bytes"] = static_cast<double>(after10000) - static_cast<double>(after100);
  }
}
BENCHMARK(BM_HeapOver10000Frames)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
