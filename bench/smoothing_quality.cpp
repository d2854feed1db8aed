// Smoothing quality on synthetic motion with a known truth at 30 frames per second: this library's
// filter (SmoothJoints, through a tracker of its own) against the raw input, Holt double-exponential
// smoothing with its common defaults, and the One Euro filter tuned by its authors' procedure.
// Prints a Markdown table and writes the trajectory for the plot to the file given as argument.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "filters/holt_filter.h"
#include "filters/one_euro_filter.h"
#include "joint_history.h"
#include "kinect.h"

namespace bench {
namespace {

constexpr double kRateHz = 30.0;
constexpr double kNoiseM = 0.005;  // sigma per axis
constexpr int kWarmUp = 60;        // frames left out of every figure: the filters settle
const Vec3 kRest = {0.20, 1.00, 2.25};

using Filter = std::function<Vec3(const Vec3&)>;
using FilterFactory = std::function<Filter()>;

// This library's filter, fresh: every raw frame is the given point in all 20 joints; the output is
// joint 0 of what a host copies.
Filter LibraryFilter() {
  auto tracker = std::make_shared<CKinect>();
  g_jointHistory = JointHistory{};
  return [tracker](const Vec3& p) {
    SkeletonJoint frame[SKELETON_JOINT_COUNT];
    for (auto& j : frame)
      j = SkeletonJoint{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z), 1.0f};
    tracker->SmoothJoints(frame);
    SkeletonJoint out[SKELETON_JOINT_COUNT];
    tracker->CopySkeletonData(out);
    return Vec3{out[0].x, out[0].y, out[0].z};
  };
}

FilterFactory Raw() {
  return [] { return Filter([](const Vec3& p) { return p; }); };
}
FilterFactory Library() {
  return [] { return LibraryFilter(); };
}
FilterFactory Holt() {
  return [] {
    auto f = std::make_shared<HoltFilter>();
    return Filter([f](const Vec3& p) { return f->Push(p); });
  };
}
FilterFactory OneEuro(double minCutoff, double beta) {
  return [=] {
    auto f = std::make_shared<OneEuroFilter>(OneEuroParameters{kRateHz, minCutoff, beta, 1.0});
    return Filter([f](const Vec3& p) { return f->Push(p); });
  };
}

std::vector<Vec3> Run(const FilterFactory& make, const std::vector<Vec3>& input) {
  Filter f = make();
  std::vector<Vec3> out;
  for (const Vec3& p : input) out.push_back(f(p));
  return out;
}

struct Figures {
  double jitterRmsMm, errorRmsMm, changedShare;  // static pose with noise
  double lagSlow, lagFast;                       // frames, ramps at 0.05 and 0.5 m/s
  int stepFrames;                                // to 90 % of a 20 cm step
  double spikeMm;                                // peak deviation after a 100 mm single-frame spike
};

std::vector<Vec3> StaticNoisy(int frames) {
  std::mt19937 random(2024);
  std::normal_distribution<double> noise(0.0, kNoiseM);
  std::vector<Vec3> v;
  for (int i = 0; i < frames; ++i) v.push_back(kRest + Vec3{noise(random), noise(random), noise(random)});
  return v;
}

double RampLag(const FilterFactory& make, double speed) {
  const int frames = kWarmUp + 300;
  std::vector<Vec3> input;
  for (int i = 0; i < frames; ++i)
    input.push_back(kRest + Vec3{i < kWarmUp ? 0.0 : speed * (i - kWarmUp) / kRateHz, 0, 0});
  const auto out = Run(make, input);
  // Steady state: the second half of the ramp.
  double lag = 0;
  int n = 0;
  for (int i = kWarmUp + 150; i < frames; ++i, ++n) lag += (input[i].x - out[i].x) / (speed / kRateHz);
  return lag / n;
}

Figures Measure(const FilterFactory& make) {
  Figures f{};
  {
    const auto input = StaticNoisy(kWarmUp + 3000);
    const auto out = Run(make, input);
    double jitter = 0, error = 0;
    int changed = 0, n = 0;
    for (size_t i = kWarmUp; i < out.size(); ++i, ++n) {
      const Vec3 d = out[i] - out[i - 1];
      jitter += d.x * d.x + d.y * d.y + d.z * d.z;
      const Vec3 e = out[i] - kRest;
      error += e.x * e.x + e.y * e.y + e.z * e.z;
      changed += (d.x != 0 || d.y != 0 || d.z != 0) ? 1 : 0;
    }
    f.jitterRmsMm = std::sqrt(jitter / n) * 1000.0;
    f.errorRmsMm = std::sqrt(error / n) * 1000.0;
    f.changedShare = static_cast<double>(changed) / n;
  }
  f.lagSlow = RampLag(make, 0.05);
  f.lagFast = RampLag(make, 0.5);
  {
    std::vector<Vec3> input;
    for (int i = 0; i < kWarmUp + 60; ++i) input.push_back(kRest + Vec3{i < kWarmUp ? 0.0 : 0.2, 0, 0});
    const auto out = Run(make, input);
    f.stepFrames = -1;
    for (int i = kWarmUp; i < static_cast<int>(out.size()); ++i)
      if (out[i].x - kRest.x >= 0.18) {
        f.stepFrames = i - kWarmUp;
        break;
      }
  }
  {
    std::vector<Vec3> input;
    for (int i = 0; i < kWarmUp + 60; ++i) input.push_back(kRest + Vec3{i == kWarmUp ? 0.1 : 0.0, 0, 0});
    const auto out = Run(make, input);
    f.spikeMm = 0;
    for (int i = kWarmUp; i < static_cast<int>(out.size()); ++i)
      f.spikeMm = std::max(f.spikeMm, Length(out[i] - kRest) * 1000.0);
  }
  return f;
}

void Row(const char* name, const Figures& f) {
  std::printf("| %s | %.2f | %.2f | %.0f %% | %.2f | %.2f | %d | %.1f |\n", name, f.jitterRmsMm, f.errorRmsMm,
              f.changedShare * 100.0, f.lagSlow, f.lagFast, f.stepFrames, f.spikeMm);
}

// Truth, raw and every filter's output along one path: rest, a 0.5 m/s ramp, a hold, a 20 cm step
// back, a 100 mm single-frame spike; x in mm.
void WriteTrajectory(const char* path, const std::vector<std::pair<const char*, FilterFactory>>& filters) {
  std::vector<Vec3> truth, raw;
  std::mt19937 random(7);
  std::normal_distribution<double> noise(0.0, kNoiseM);
  const int lead = 30;
  for (int i = -lead; i < 150; ++i) {
    const double t = i / kRateHz;
    const double x = t < 1.0 ? 0.0 : t < 2.0 ? 0.5 * (t - 1.0) : t < 3.0 ? 0.5 : 0.3;
    const Vec3 p = kRest + Vec3{x, 0, 0};
    truth.push_back(p);
    Vec3 r = p + Vec3{noise(random), noise(random), noise(random)};
    if (i == 105) r.x += 0.1;  // the spike, at 3.5 s
    raw.push_back(r);
  }
  std::vector<std::vector<Vec3>> outs;
  for (const auto& [name, make] : filters) outs.push_back(Run(make, raw));
  std::FILE* file = std::fopen(path, "w");
  if (file == nullptr) return;
  std::fprintf(file, "t_s truth_mm raw_mm");
  for (const auto& [name, make] : filters) std::fprintf(file, " \"%s\"", name);
  std::fprintf(file, "\n");
  for (size_t i = lead; i < truth.size(); ++i) {
    std::fprintf(file, "%.4f %.2f %.2f", (static_cast<double>(i) - lead) / kRateHz,
                 (truth[i].x - kRest.x) * 1000.0, (raw[i].x - kRest.x) * 1000.0);
    for (const auto& out : outs) std::fprintf(file, " %.2f", (out[i].x - kRest.x) * 1000.0);
    std::fprintf(file, "\n");
  }
  std::fclose(file);
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  using namespace bench;
  const Figures raw = Measure(Raw());
  const Figures library = Measure(Library());
  const Figures holt = Measure(Holt());

  // One Euro, its authors' procedure: beta 0, lower the minimum cutoff until the output at rest is
  // as steady as this library's; then raise beta until neither ramp lags more than this library.
  const double cutoffs[] = {10,  7,   5,   4,    3,   2,    1.5,  1,    0.7,  0.5,
                            0.4, 0.3, 0.2, 0.15, 0.1, 0.07, 0.05, 0.03, 0.02, 0.01};
  double minCutoff = cutoffs[0];
  for (double c : cutoffs) {
    minCutoff = c;
    if (Measure(OneEuro(c, 0.0)).jitterRmsMm <= library.jitterRmsMm) break;
  }
  const double betas[] = {0, 0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5,
                          1, 2,     5,     10,    20,   50,   100,  200, 500, 1000};
  double beta = betas[0];
  for (double b : betas) {
    beta = b;
    const Figures f = Measure(OneEuro(minCutoff, b));
    if (f.lagSlow <= library.lagSlow && f.lagFast <= library.lagFast) break;
  }
  const Figures euro = Measure(OneEuro(minCutoff, beta));
  const Figures euroStill = Measure(OneEuro(minCutoff, 0.0));

  std::printf(
      "smoothing  30 fps; static pose with sigma 5 mm per axis (3000 frames); noise-free ramps, step and "
      "spike\n\n");
  std::printf(
      "| input / filter | jitter at rest, frame-to-frame RMS (mm) | error at rest, RMS (mm) | frames that "
      "change at rest | lag at 0.05 m/s (frames) | lag at 0.5 m/s (frames) | 20 cm step: frames to 90 %% | "
      "100 mm spike: peak deviation (mm) |\n");
  std::printf("|---|---|---|---|---|---|---|---|\n");
  Row("raw input", raw);
  Row("posewire (median of 3, dead band)", library);
  Row("Holt double exponential (0.5, 0.5, 0.5, 0.05 m, 0.04 m)", holt);
  char name[160];
  std::snprintf(name, sizeof name, "One Euro, min cutoff %.3g Hz, beta 0 (jitter step only)", minCutoff);
  Row(name, euroStill);
  std::snprintf(name, sizeof name, "One Euro, min cutoff %.3g Hz, beta %.3g /m (tuned)", minCutoff, beta);
  Row(name, euro);
  std::printf("\nsmoothing  One Euro tuned: min cutoff %.3g Hz, beta %.3g, derivative cutoff 1 Hz\n",
              minCutoff, beta);

  if (argc > 1) {
    char euroName[96];
    std::snprintf(euroName, sizeof euroName, "One Euro (%.3g Hz, beta %.3g)", minCutoff, beta);
    WriteTrajectory(argv[1],
                    {{"posewire", Library()}, {"Holt", Holt()}, {euroName, OneEuro(minCutoff, beta)}});
  }
  return 0;
}
