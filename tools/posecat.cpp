// posecat: prints the skeleton frames posewire delivers, as a table, JSON lines or CSV.
//
// It loads libposewire.so at run time, as any host would, starts tracking, polls for new frames and
// stops tracking and unloads the library when it ends (also on Ctrl+C and SIGTERM).
//
// SIGINT and SIGTERM stay blocked except while posecat waits (for the next poll, or for room in its
// output), so a signal always ends the wait at once: never a sleep of a whole poll period, never a
// write stuck on a full pipe.

#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "append_printf.h"
#include "osc_output.h"
#include "posewire.h"

namespace {

const char* const kSlotNames[SKELETON_JOINT_COUNT] = {
    "waist",       "torso",       "neck",       "head",          "right_shoulder",
    "right_elbow", "right_wrist", "right_hand", "left_shoulder", "left_elbow",
    "left_wrist",  "left_hand",   "right_hip",  "right_knee",    "right_ankle",
    "right_foot",  "left_hip",    "left_knee",  "left_ankle",    "left_foot"};

enum class Format { Table, Json, Csv };

struct Options {
  Format format = Format::Table;
  long frames = -1;       // stop after this many frames; -1: no limit
  double seconds = -1.0;  // stop after this long; -1: no limit
  int pollMs = 5;
  double waitSeconds = -1.0;  // longest wait for the first frame; -1: the default below
  std::string osc;            // HOST:PORT to send each frame to as OSC; empty: none
  OscLayout oscLayout = OscLayout::Joint;
};

// With --frames or --seconds a script is waiting for posecat to end: without a frame for this long
// it gives up (exit status 3). Interactive runs wait for ever unless --wait says otherwise.
constexpr double kDefaultFirstFrameWaitS = 30.0;
constexpr int kNoFrameStatus = 3;

// The library is silent about a missing sensor or tracker: after this long without a frame, say
// where to look.
constexpr double kQuietHintMs = 5000.0;

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

// posecat's own library folders, relative to its folder: POSEWIRE_LIBRARY_DIRS_FROM_PROGRAM, ':'
// between them.
std::string ProgramFolderList() {
  std::string list = POSEWIRE_LIBRARY_DIRS_FROM_PROGRAM;
  for (size_t colon; (colon = list.find(':')) != std::string::npos;) list.replace(colon, 1, ", then ");
  return list;
}

void Usage(FILE* out) {
  std::fprintf(out,
               "usage: posecat [--json | --csv] [--frames N] [--seconds S] [--wait S] [--poll-ms MS]\n"
               "               [--osc HOST:PORT [--osc-layout joint|address]]\n"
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
               "  --wait S      give up when no frame has come S seconds after tracking started\n"
               "                (default: 30 with --frames or --seconds, else no limit; 0: no limit)\n"
               "  --poll-ms MS  ask for a frame every MS milliseconds (default 5)\n"
               "  --osc HOST:PORT  also send each frame as one timestamped OSC bundle over UDP\n"
               "                (IPv4, IPv6 as [ADDRESS]:PORT, or a host name): /posewire/frame\n"
               "                ms w (floats), then per joint. A host name goes to its IPv4\n"
               "                address when it has one (most OSC receivers listen on IPv4 only;\n"
               "                localhost is 127.0.0.1), else to its IPv6 address\n"
               "  --osc-layout joint    /joint name user x y z  (string, int 1, floats; default)\n"
               "  --osc-layout address  /posewire/NAME x y z w  (floats)\n"
               "  -h, --help    show this text\n"
               "\n"
               "Slot order: waist, torso, neck, head; right_shoulder, right_elbow, right_wrist,\n"
               "right_hand; the same for left; right_hip, right_knee, right_ankle, right_foot; the\n"
               "same for left (right and left as OpenNI names them).\n"
               "\n"
               "Ctrl+C, SIGTERM or a closed output stop tracking and end. The library is loaded\n"
               "by absolute path from posecat's own library folders, %s\n"
               "(relative to the folder posecat is in), the first that holds libposewire.so;\n"
               "only when none does, by name where the dynamic loader looks (LD_LIBRARY_PATH,\n"
               "where an empty entry means the current directory, then the system's folders).\n"
               "OpenNI finds its sensor and tracker modules through\n"
               "$OPEN_NI_INSTALL_PATH/var/lib/ni/modules.xml (/var/lib/ni/modules.xml if unset).\n"
               "Exit status: 0 done, 1 library missing or incomplete or output failed, 2 bad\n"
               "option, 3 no frame within the --wait time.\n",
               ProgramFolderList().c_str());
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

bool ParseSeconds(const char* name, const char* text, double& out) {
  char* end = nullptr;
  double number = std::strtod(text, &end);
  if (end == text || *end != '\0' || !std::isfinite(number) || number < 0) {
    std::fprintf(stderr, "posecat: %s wants a number of 0 or more, not '%s'\n", name, text);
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
      if (v == nullptr || !ParseSeconds("--seconds", v, options.seconds)) return false;
    } else if (arg == "--osc") {
      const char* v = value("--osc");
      if (v == nullptr) return false;
      options.osc = v;
    } else if (arg == "--osc-layout") {
      const char* v = value("--osc-layout");
      if (v == nullptr || !ParseOscLayout("posecat", v, options.oscLayout)) return false;
    } else if (arg == "--wait") {
      const char* v = value("--wait");
      if (v == nullptr || !ParseSeconds("--wait", v, options.waitSeconds)) return false;
    } else {
      std::fprintf(stderr, "posecat: unknown option '%s'\n", arg.c_str());
      Usage(stderr);
      return false;
    }
  }
  return true;
}

std::string Header(Format format) {
  std::string out;
  if (format != Format::Csv) return out;
  out = "ms";
  for (const char* name : kSlotNames) AppendPrintf(out, ",%s_x,%s_y,%s_z,%s_w", name, name, name, name);
  out += "\n";
  return out;
}

std::string Frame(Format format, long number, double ms, const SkeletonJoint* joints) {
  std::string out;
  switch (format) {
    case Format::Table:
      AppendPrintf(out, "frame %ld at %.1f ms\n", number, ms);
      for (int s = 0; s < SKELETON_JOINT_COUNT; ++s)
        AppendPrintf(out, "  %2d %-15s %9.4f %9.4f %9.4f %4.1f\n", s, kSlotNames[s], joints[s].x, joints[s].y,
                     joints[s].z, joints[s].w);
      break;
    case Format::Json:
      AppendPrintf(out, "{\"ms\":%.3f,\"joints\":{", ms);
      for (int s = 0; s < SKELETON_JOINT_COUNT; ++s)
        AppendPrintf(out, "%s\"%s\":[%.9g,%.9g,%.9g,%.9g]", s ? "," : "", kSlotNames[s], joints[s].x,
                     joints[s].y, joints[s].z, joints[s].w);
      out += "}}\n";
      break;
    case Format::Csv:
      AppendPrintf(out, "%.3f", ms);
      for (int s = 0; s < SKELETON_JOINT_COUNT; ++s)
        AppendPrintf(out, ",%.9g,%.9g,%.9g,%.9g", joints[s].x, joints[s].y, joints[s].z, joints[s].w);
      out += "\n";
      break;
  }
  return out;
}

// The signals that end posecat; blocked except inside WaitForSignalOr.
sigset_t g_endSignals;
// What is blocked while waiting: everything that was before, but not the ending signals.
sigset_t g_waitMask;

// Waits until `fd` is ready for `events` (no fd: only the timeout), at most `timeoutMs` (-1: no
// limit), or until an ending signal arrives. Returns false when one did.
bool WaitForSignalOr(int fd, short events, int timeoutMs) {
  struct pollfd poller = {fd, events, 0};
  struct timespec timeout = {timeoutMs / 1000, (timeoutMs % 1000) * 1000000L};
  ppoll(fd >= 0 ? &poller : nullptr, fd >= 0 ? 1 : 0, timeoutMs >= 0 ? &timeout : nullptr, &g_waitMask);
  return !g_stop;
}

// Writes all of `text` to standard output, waiting for room between pieces. Returns 0 when written,
// -1 when a signal ended the wait, or the errno of a failed write. A piece of at most PIPE_BUF
// bytes goes into a pipe that poll calls writable without blocking.
int WriteOut(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    if (!WaitForSignalOr(STDOUT_FILENO, POLLOUT, -1)) return -1;
    const size_t piece = std::min<size_t>(text.size() - done, PIPE_BUF);
    const ssize_t written = write(STDOUT_FILENO, text.data() + done, piece);
    if (written < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return errno;
    }
    done += static_cast<size_t>(written);
  }
  return 0;
}

// A closed pipe (posecat | head) is a normal way to end; other write failures are reported.
int OutputFailed(int error) {
  if (error == EPIPE) return 0;
  std::fprintf(stderr, "posecat: cannot write the frames: %s\n", std::strerror(error));
  return 1;
}

// Loads libposewire.so from posecat's own library folders by absolute path, else by name.
void* LoadLibrary(std::string& whereTried) {
  char program[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
  if (length > 0) {
    std::string folder(program, static_cast<size_t>(length));
    folder.erase(folder.rfind('/') + 1);
    const std::string dirs = POSEWIRE_LIBRARY_DIRS_FROM_PROGRAM;
    for (size_t start = 0; start < dirs.size();) {
      size_t end = dirs.find(':', start);
      if (end == std::string::npos) end = dirs.size();
      const std::string path = folder + dirs.substr(start, end - start) + "/libposewire.so";
      whereTried += path + ", ";
      if (void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return library;
      start = end + 1;
    }
  }
  whereTried += "then by name (LD_LIBRARY_PATH, the system's library folders)";
  return dlopen("libposewire.so", RTLD_NOW | RTLD_LOCAL);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) return 2;
  if (options.waitSeconds < 0) {
    const bool limited = options.frames >= 0 || options.seconds >= 0;
    options.waitSeconds = limited ? kDefaultFirstFrameWaitS : 0.0;
  }

  OscOutput osc;
  std::string oscError;
  if (!options.osc.empty() && !osc.Open(options.osc, options.oscLayout, oscError)) {
    std::fprintf(stderr, "posecat: %s\n", oscError.c_str());
    return 2;
  }

  std::string whereTried;
  void* library = LoadLibrary(whereTried);
  if (library == nullptr) {
    std::fprintf(stderr, "posecat: cannot load libposewire.so: %s\nposecat: looked for it in %s\n", dlerror(),
                 whereTried.c_str());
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

  // Blocked before tracking starts, so the library's threads inherit the block and the signals
  // always reach this thread's waits.
  sigemptyset(&g_endSignals);
  sigaddset(&g_endSignals, SIGINT);
  sigaddset(&g_endSignals, SIGTERM);
  sigprocmask(SIG_BLOCK, &g_endSignals, &g_waitMask);
  sigdelset(&g_waitMask, SIGINT);
  sigdelset(&g_waitMask, SIGTERM);
  struct sigaction onSignal = {};
  onSignal.sa_handler = OnSignal;
  sigemptyset(&onSignal.sa_mask);
  sigaction(SIGINT, &onSignal, nullptr);
  sigaction(SIGTERM, &onSignal, nullptr);
  // A closed output then shows as a write error instead of killing posecat with tracking running.
  std::signal(SIGPIPE, SIG_IGN);

  init();
  const auto start = std::chrono::steady_clock::now();
  int written = WriteOut(Header(options.format));
  int status = written > 0 ? OutputFailed(written) : 0;
  long frames = 0;
  bool hinted = false;
  SkeletonJoint joints[SKELETON_JOINT_COUNT];
  while (written == 0 && !g_stop && (options.frames < 0 || frames < options.frames)) {
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (options.seconds >= 0 && ms >= options.seconds * 1000.0) break;
    if (copy(joints) == 0) {
      written = WriteOut(Frame(options.format, ++frames, ms, joints));
      if (written > 0) status = OutputFailed(written);
      if (!options.osc.empty() && !osc.Send(ms, joints, kSlotNames, oscError))
        osc.WarnOnce("posecat", oscError);
    }
    if (frames == 0 && options.waitSeconds > 0 && ms >= options.waitSeconds * 1000.0) {
      std::fprintf(stderr,
                   "posecat: no frame within %g s; is a sensor with a user tracker registered with OpenNI "
                   "(see OPEN_NI_INSTALL_PATH in posecat --help), and is someone in front of it?\n",
                   options.waitSeconds);
      status = kNoFrameStatus;
      break;
    }
    if (frames == 0 && !hinted && ms >= kQuietHintMs) {
      std::fprintf(stderr,
                   "posecat: no frame after %.0f s; is a sensor with a user tracker registered with OpenNI "
                   "(see OPEN_NI_INSTALL_PATH in posecat --help), and is someone in front of it?\n",
                   kQuietHintMs / 1000.0);
      hinted = true;
    }
    WaitForSignalOr(-1, 0, options.pollMs);
  }
  // The library's worker must be stopped before its code is unloaded.
  unInit();
  dlclose(library);
  if (options.format == Format::Table) std::fprintf(stderr, "posecat: %ld frames\n", frames);
  return status;
}
