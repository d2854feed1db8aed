// posecat: prints the skeleton frames posewire delivers, as a table, JSON lines or CSV.
//
// It loads libposewire.so at run time by name, as any host would, starts tracking, polls for new
// frames and stops tracking and unloads the library when it ends (also on Ctrl+C and SIGTERM).

#include <dlfcn.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "posewire.h"

namespace {

const char* const kSlotNames[SKELETON_JOINT_COUNT] = {
    "waist",          "torso",       "neck",         "head",
    "right_shoulder", "right_elbow", "right_wrist",  "right_hand",
    "left_shoulder",  "left_elbow",  "left_wrist",   "left_hand",
    "right_hip",      "right_knee",  "right_ankle",  "right_foot",
    "left_hip",       "left_knee",   "left_ankle",   "left_foot"};

enum class Format { Table, Json, Csv };

struct Options {
  Format format = Format::Table;
  long frames = -1;       // stop after this many frames; -1: no limit
  double seconds = -1.0;  // stop after this long; -1: no limit
  int pollMs = 5;
};

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

void Usage(FILE* out) {
  std::fprintf(out,
               "usage: posecat [--json | --csv] [--frames N] [--seconds S] [--poll-ms MS]\n"
               "Starts tracking with libposewire.so and prints every new skeleton frame:\n"
               "20 joints in metres (x mirrored, y up, z away from the sensor) and w.\n"
               "  --json        one JSON object per line\n"
               "  --csv         one CSV row per frame, with a header line\n"
               "  --frames N    stop after N frames\n"
               "  --seconds S   stop after S seconds\n"
               "  --poll-ms MS  poll every MS milliseconds (default 5)\n"
               "Ctrl+C stops. Joint order: waist, torso, neck, head, OpenNI's right arm, left arm,\n"
               "right leg, left leg (shoulder/hip first).\n");
}

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "posecat: %s needs a value\n", name);
        return nullptr;
      }
      return argv[++i];
    };
    if (arg == "--help" || arg == "-h") {
      Usage(stdout);
      std::exit(0);
    } else if (arg == "--json") {
      options.format = Format::Json;
    } else if (arg == "--csv") {
      options.format = Format::Csv;
    } else if (arg == "--frames" || arg == "--seconds" || arg == "--poll-ms") {
      const char* v = value(arg.c_str());
      if (v == nullptr) return false;
      char* end = nullptr;
      double number = std::strtod(v, &end);
      if (end == v || *end != '\0' || number < 0) {
        std::fprintf(stderr, "posecat: %s wants a non-negative number, not '%s'\n", arg.c_str(), v);
        return false;
      }
      if (arg == "--frames") options.frames = static_cast<long>(number);
      if (arg == "--seconds") options.seconds = number;
      if (arg == "--poll-ms") options.pollMs = static_cast<int>(number);
    } else {
      std::fprintf(stderr, "posecat: unknown option '%s'\n", arg.c_str());
      Usage(stderr);
      return false;
    }
  }
  return true;
}

void PrintHeader(Format format) {
  if (format != Format::Csv) return;
  std::printf("ms");
  for (const char* name : kSlotNames) std::printf(",%s_x,%s_y,%s_z,%s_w", name, name, name, name);
  std::printf("\n");
}

void PrintFrame(Format format, long number, double ms, const SkeletonJoint* joints) {
  switch (format) {
    case Format::Table:
      std::printf("frame %ld at %.1f ms\n", number, ms);
      for (int s = 0; s < SKELETON_JOINT_COUNT; ++s)
        std::printf("  %2d %-15s %9.4f %9.4f %9.4f %4.1f\n", s, kSlotNames[s], joints[s].x, joints[s].y,
                    joints[s].z, joints[s].w);
      break;
    case Format::Json:
      std::printf("{\"ms\":%.3f,\"joints\":{", ms);
      for (int s = 0; s < SKELETON_JOINT_COUNT; ++s)
        std::printf("%s\"%s\":[%.9g,%.9g,%.9g,%.9g]", s ? "," : "", kSlotNames[s], joints[s].x, joints[s].y,
                    joints[s].z, joints[s].w);
      std::printf("},\"order\":[");
      for (int s = 0; s < SKELETON_JOINT_COUNT; ++s) std::printf("%s\"%s\"", s ? "," : "", kSlotNames[s]);
      std::printf("]}\n");
      break;
    case Format::Csv:
      std::printf("%.3f", ms);
      for (int s = 0; s < SKELETON_JOINT_COUNT; ++s)
        std::printf(",%.9g,%.9g,%.9g,%.9g", joints[s].x, joints[s].y, joints[s].z, joints[s].w);
      std::printf("\n");
      break;
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) return 2;

  void* library = dlopen("libposewire.so", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "posecat: cannot load libposewire.so: %s\n", dlerror());
    return 1;
  }
  auto init = reinterpret_cast<int32_t (*)()>(dlsym(library, "pwKinectInit"));
  auto unInit = reinterpret_cast<int32_t (*)()>(dlsym(library, "pwKinectUnInit"));
  auto copy = reinterpret_cast<int32_t (*)(SkeletonJoint*)>(dlsym(library, "pwKinectCopySkeletonData"));
  if (init == nullptr || unInit == nullptr || copy == nullptr) {
    std::fprintf(stderr, "posecat: libposewire.so lacks %s\n",
                 init == nullptr ? "pwKinectInit" : unInit == nullptr ? "pwKinectUnInit" : "pwKinectCopySkeletonData");
    dlclose(library);
    return 1;
  }

  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);

  init();
  const auto start = std::chrono::steady_clock::now();
  PrintHeader(options.format);
  long frames = 0;
  SkeletonJoint joints[SKELETON_JOINT_COUNT];
  while (!g_stop && (options.frames < 0 || frames < options.frames)) {
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (options.seconds >= 0 && ms >= options.seconds * 1000.0) break;
    if (copy(joints) == 0) PrintFrame(options.format, ++frames, ms, joints);
    std::this_thread::sleep_for(std::chrono::milliseconds(options.pollMs));
  }
  unInit();
  dlclose(library);
  if (options.format == Format::Table) std::fprintf(stderr, "posecat: %ld frames\n", frames);
  return 0;
}
