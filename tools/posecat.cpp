// posecat: prints the skeleton frames posewire delivers, as a table, JSON lines or CSV.
//
// It loads libposewire.so at run time by name, as any host would, starts tracking, polls for new
// frames and stops tracking and unloads the library when it ends (also on Ctrl+C and SIGTERM).

#include <dlfcn.h>

#include <cerrno>
#include <chrono>
#include <cmath>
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

// The library is silent about a missing sensor or tracker: after this long without a frame, say
// where to look.
constexpr double kQuietHintMs = 5000.0;

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

void Usage(FILE* out) {
  std::fprintf(out,
               "usage: posecat [--json | --csv] [--frames N] [--seconds S] [--poll-ms MS]\n"
               "\n"
               "Loads libposewire.so, starts tracking, asks for a new skeleton frame every few\n"
               "milliseconds and prints each one: 20 joints, x y z in metres (x mirrored, y up,\n"
               "z away from the sensor) and w (0 until the first filtered frame, then 1).\n"
               "\n"
               "  (default)     a table per frame: slot, joint name, x, y, z, w\n"
               "  --json        one JSON object per line:\n"
               "                {\"ms\":T,\"joints\":{\"waist\":[x,y,z,w],\"torso\":[...],...}}\n"
               "                T: when the frame was received, in ms since tracking started;\n"
               "                the joints in slot order\n"
               "  --csv         a header line, then one row per frame: ms, then x,y,z,w per joint\n"
               "  --frames N    stop after N frames\n"
               "  --seconds S   stop after S seconds (decimals allowed)\n"
               "  --poll-ms MS  ask for a frame every MS milliseconds (default 5)\n"
               "  -h, --help    show this text\n"
               "\n"
               "Slot order: waist, torso, neck, head; right_shoulder, right_elbow, right_wrist,\n"
               "right_hand; the same for left; right_hip, right_knee, right_ankle, right_foot; the\n"
               "same for left (right and left as OpenNI names them).\n"
               "\n"
               "Ctrl+C, SIGTERM or a closed output stop tracking and end. The library is looked\n"
               "for beside posecat (../posewire, ../lib), then where the dynamic loader looks\n"
               "(LD_LIBRARY_PATH, the system's folders). OpenNI finds its sensor and tracker\n"
               "modules through $OPEN_NI_INSTALL_PATH/var/lib/ni/modules.xml.\n"
               "Exit status: 0 done, 1 library missing or incomplete or output failed, 2 bad option.\n");
}

// Whole numbers only: a count or a period given as 2.5 or 1e30 is a mistake worth reporting.
bool ParseCount(const char* name, const char* text, long& out) {
  char* end = nullptr;
  errno = 0;
  long number = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno == ERANGE || number < 0) {
    std::fprintf(stderr, "posecat: %s wants a whole number of 0 or more, not '%s'\n", name, text);
    return false;
  }
  out = number;
  return true;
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
    } else if (arg == "--frames") {
      const char* v = value("--frames");
      if (v == nullptr || !ParseCount("--frames", v, options.frames)) return false;
    } else if (arg == "--poll-ms") {
      const char* v = value("--poll-ms");
      long ms = 0;
      if (v == nullptr || !ParseCount("--poll-ms", v, ms)) return false;
      if (ms > 60000) {
        std::fprintf(stderr, "posecat: --poll-ms is at most 60000\n");
        return false;
      }
      options.pollMs = static_cast<int>(ms);
    } else if (arg == "--seconds") {
      const char* v = value("--seconds");
      if (v == nullptr) return false;
      char* end = nullptr;
      double number = std::strtod(v, &end);
      if (end == v || *end != '\0' || !std::isfinite(number) || number < 0) {
        std::fprintf(stderr, "posecat: --seconds wants a number of 0 or more, not '%s'\n", v);
        return false;
      }
      options.seconds = number;
    } else {
      std::fprintf(stderr, "posecat: unknown option '%s'\n", arg.c_str());
      Usage(stderr);
      return false;
    }
  }
  return true;
}

// Both printers report whether the output still takes what is written.
bool PrintHeader(Format format) {
  if (format != Format::Csv) return true;
  std::printf("ms");
  for (const char* name : kSlotNames) std::printf(",%s_x,%s_y,%s_z,%s_w", name, name, name, name);
  std::printf("\n");
  return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

bool PrintFrame(Format format, long number, double ms, const SkeletonJoint* joints) {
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
      std::printf("}}\n");
      break;
    case Format::Csv:
      std::printf("%.3f", ms);
      for (int s = 0; s < SKELETON_JOINT_COUNT; ++s)
        std::printf(",%.9g,%.9g,%.9g,%.9g", joints[s].x, joints[s].y, joints[s].z, joints[s].w);
      std::printf("\n");
      break;
  }
  return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

// A closed pipe (posecat | head) is a normal way to end; other write failures are reported.
int OutputFailed() {
  if (errno == EPIPE) return 0;
  std::fprintf(stderr, "posecat: cannot write the frames: %s\n", std::strerror(errno));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) return 2;

  // By name, as the viewer does: the run path (beside the program), then the loader's search.
  void* library = dlopen("libposewire.so", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr,
                 "posecat: cannot load libposewire.so: %s\n"
                 "posecat: it is looked for beside posecat (../posewire, ../lib), in LD_LIBRARY_PATH and in "
                 "the system's library folders\n",
                 dlerror());
    return 1;
  }
  auto init = reinterpret_cast<int32_t (*)()>(dlsym(library, "pwKinectInit"));
  auto unInit = reinterpret_cast<int32_t (*)()>(dlsym(library, "pwKinectUnInit"));
  auto copy = reinterpret_cast<int32_t (*)(SkeletonJoint*)>(dlsym(library, "pwKinectCopySkeletonData"));
  if (init == nullptr || unInit == nullptr || copy == nullptr) {
    std::fprintf(stderr, "posecat: libposewire.so has no function%s%s%s (is it posewire's library?)\n",
                 init == nullptr ? " pwKinectInit" : "", unInit == nullptr ? " pwKinectUnInit" : "",
                 copy == nullptr ? " pwKinectCopySkeletonData" : "");
    dlclose(library);
    return 1;
  }

  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  // A closed output then shows as a write error instead of killing posecat with tracking running.
  std::signal(SIGPIPE, SIG_IGN);

  init();
  const auto start = std::chrono::steady_clock::now();
  bool writing = PrintHeader(options.format);
  int status = writing ? 0 : OutputFailed();
  long frames = 0;
  bool hinted = false;
  SkeletonJoint joints[SKELETON_JOINT_COUNT];
  while (writing && !g_stop && (options.frames < 0 || frames < options.frames)) {
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (options.seconds >= 0 && ms >= options.seconds * 1000.0) break;
    if (copy(joints) == 0 && !PrintFrame(options.format, ++frames, ms, joints)) {
      status = OutputFailed();
      writing = false;
    }
    if (frames == 0 && !hinted && ms >= kQuietHintMs) {
      std::fprintf(stderr,
                   "posecat: no frame after %.0f s; is a sensor with a user tracker registered with OpenNI "
                   "(see OPEN_NI_INSTALL_PATH in posecat --help), and is someone in front of it?\n",
                   kQuietHintMs / 1000.0);
      hinted = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(options.pollMs));
  }
  // The library's worker must be stopped before its code is unloaded.
  unInit();
  dlclose(library);
  if (options.format == Format::Table) std::fprintf(stderr, "posecat: %ld frames\n", frames);
  return status;
}
