// posewire-record: records what OpenNI's user generator sees (a real sensor with a tracker, the open
// tracker on a recording, the simulated sensor) as a scene file that the simulated sensor plays back.
//
// The scene is kept in memory and written when the recording ends (a limit, Ctrl+C or SIGTERM): to a
// temporary file beside the output, made when the recording starts, then renamed over the output, so
// the output's name only ever holds a complete scene.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "scene.h"
#include "scene_recorder.h"

namespace {

constexpr int kBadUsage = 2;
constexpr int kNoUserGenerator = 3;
constexpr int kCannotWrite = 4;

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

struct Options {
  long frames = -1;       // stop after this many frames; -1: no limit
  double seconds = -1.0;  // stop after this long; -1: no limit
  std::string oni;        // an OpenNI recording to play as the sensor; empty: the live sensor
  std::string output;
};

void PrintUsage(FILE* to) {
  std::fprintf(to,
               "usage: posewire-record [--frames N] [--seconds S] [--oni FILE.oni] OUTPUT.scene\n"
               "Records the users OpenNI's user generator tracks (every user's 24 joints each frame,\n"
               "users appearing and leaving, calibration outcomes, the frame rate) as a scene file\n"
               "of the simulated sensor; play it back with SIMSENSOR_SCENE=OUTPUT.scene.\n"
               "  --frames N    stop after N frames\n"
               "  --seconds S   stop after S seconds\n"
               "  --oni FILE    play an OpenNI recording as the sensor (it loops): the user\n"
               "                generator, e.g. posewire's open tracker, works on its depth\n"
               "  -h, --help    show this text\n"
               "Without a limit it records until Ctrl+C or SIGTERM. The scene is written when the\n"
               "recording ends, through a temporary file beside OUTPUT that is then renamed.\n"
               "OpenNI reads its module registry from $OPEN_NI_INSTALL_PATH/var/lib/ni/modules.xml\n"
               "(/var/lib/ni/modules.xml when unset).\n"
               "Exit status: 0 recorded, 2 bad options, 3 no user generator (or a recording that does not\n"
               "play), 4 output not writable.\n");
}

bool ParseNumber(const char* text, double& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtod(text, &end);
  return errno == 0 && end != text && *end == '\0';
}

// 0 when the options are fine, else the exit status (-1: --help, exit 0).
int ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      PrintUsage(stdout);
      return -1;
    }
    if (arg == "--frames" || arg == "--seconds") {
      double value;
      if (i + 1 >= argc || !ParseNumber(argv[i + 1], value) || !(value > 0)) {
        std::fprintf(stderr, "posewire-record: %s needs a number above 0\n", arg.c_str());
        return kBadUsage;
      }
      ++i;
      if (arg == "--frames") {
        if (value != static_cast<double>(static_cast<long>(value)) || value > 1e9) {
          std::fprintf(stderr, "posewire-record: --frames needs a whole number up to 1000000000\n");
          return kBadUsage;
        }
        options.frames = static_cast<long>(value);
      } else {
        options.seconds = value;
      }
      continue;
    }
    if (arg == "--oni") {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') {
        std::fprintf(stderr, "posewire-record: --oni needs a recording's file name\n");
        return kBadUsage;
      }
      options.oni = argv[++i];
      continue;
    }
    if (arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "posewire-record: unknown option %s (see --help)\n", arg.c_str());
      return kBadUsage;
    }
    if (!options.output.empty()) {
      std::fprintf(stderr, "posewire-record: one output file only (see --help)\n");
      return kBadUsage;
    }
    options.output = arg;
  }
  if (options.output.empty()) {
    std::fprintf(stderr, "posewire-record: name the scene file to write (see --help)\n");
    return kBadUsage;
  }
  return 0;
}

// A new temporary file in the output's folder; -1 with the reason printed when it cannot be made.
int MakeTempFile(const std::string& output, std::string& tempPath) {
  const size_t slash = output.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : output.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? output : output.substr(slash + 1);
  tempPath = folder + "." + base + ".recording-XXXXXX";
  const int fd = mkstemp(tempPath.data());
  if (fd < 0) {
    std::fprintf(stderr, "posewire-record: cannot write %s: %s\n", output.c_str(), std::strerror(errno));
    return -1;
  }
  // mkstemp makes the file private; the scene gets the permissions any new file would.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  return fd;
}

bool WriteAll(int fd, const std::string& text) {
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const int parsed = ParseOptions(argc, argv, options);
  if (parsed != 0) return parsed < 0 ? 0 : parsed;

  struct sigaction onSignal = {};
  onSignal.sa_handler = OnSignal;
  sigemptyset(&onSignal.sa_mask);
  sigaction(SIGINT, &onSignal, nullptr);
  sigaction(SIGTERM, &onSignal, nullptr);

  // Handlers first: from here on a signal ends the recording with the file written, never midway.
  std::string tempPath;
  const int fd = MakeTempFile(options.output, tempPath);
  if (fd < 0) return kCannotWrite;

  simsensor::Scene scene;
  {
    SceneRecorder recorder;
    std::string error;
    if (!recorder.Start(options.oni, error)) {
      std::fprintf(stderr, "posewire-record: %s\n", error.c_str());
      close(fd);
      unlink(tempPath.c_str());
      return kNoUserGenerator;
    }
    std::fprintf(stderr, "posewire-record: recording to %s\n", options.output.c_str());
    const auto start = std::chrono::steady_clock::now();
    while (!g_stop) {
      if (options.frames >= 0 && recorder.FrameCount() >= static_cast<size_t>(options.frames)) break;
      if (options.seconds >= 0 &&
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= options.seconds)
        break;
      if (recorder.Full()) {
        std::fprintf(stderr,
                     "posewire-record: stopping: the scene has reached the largest size the "
                     "simulated sensor reads (%zu MiB)\n",
                     simsensor::kMaxSceneBytes >> 20);
        break;
      }
      recorder.RecordNextFrame();
    }
    scene = recorder.Finish();
  }
  if (scene.frames.empty()) {
    std::fprintf(stderr, "posewire-record: no frame came; the scene holds one empty frame\n");
    scene.frames.emplace_back();
  }

  const std::string text = simsensor::formatScene(scene);
  const bool written = WriteAll(fd, text) && fsync(fd) == 0;
  if (close(fd) != 0 || !written) {
    std::fprintf(stderr, "posewire-record: cannot write %s: %s\n", tempPath.c_str(), std::strerror(errno));
    unlink(tempPath.c_str());
    return kCannotWrite;
  }
  if (std::rename(tempPath.c_str(), options.output.c_str()) != 0) {
    std::fprintf(stderr, "posewire-record: cannot rename %s to %s: %s\n", tempPath.c_str(),
                 options.output.c_str(), std::strerror(errno));
    unlink(tempPath.c_str());
    return kCannotWrite;
  }
  std::fprintf(stderr, "posewire-record: %zu frames written to %s\n", scene.frames.size(),
               options.output.c_str());
  return 0;
}
