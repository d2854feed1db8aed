// posewire-record: records what OpenNI's user generator sees (a real sensor with a tracker, the open
// tracker on a recording, the simulated sensor) as a scene file that the simulated sensor plays back.
//
// The scene is kept in memory and written when the recording ends (a limit, Ctrl+C or SIGTERM): to a
// file without a name (O_TMPFILE) in the output's folder, made when the recording starts, then
// linked under a short hidden name and renamed over the output, so the output's name only ever holds
// a complete scene and a killed recorder leaves nothing behind. Where the filesystem has no
// O_TMPFILE, the file is made with a short hidden name (.posewire-record-XXXXXX), which a killed
// recorder leaves. A finished recording is never deleted: when it cannot take the output's name it
// keeps its own, and the recorder prints it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "host_options.h"
#include "scene.h"
#include "scene_recorder.h"

namespace {

constexpr int kBadUsage = 2;
constexpr int kNoUserGenerator = 3;
constexpr int kCannotWrite = 4;

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

// The largest --frames it takes.
constexpr double kMaxFrames = 1e9;

struct Options {
  RunLimits limits;
  std::string oni;  // an OpenNI recording to play as the sensor; empty: the live sensor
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
               "recording ends, through a temporary file beside OUTPUT that is then renamed (a file\n"
               "without a name, or .posewire-record-XXXXXX where the filesystem has none; if the\n"
               "rename fails, the recording keeps that name, which is printed).\n"
               "OpenNI reads its module registry from $OPEN_NI_INSTALL_PATH/var/lib/ni/modules.xml\n"
               "(/var/lib/ni/modules.xml when unset).\n"
               "Exit status: 0 recorded, 2 bad options, 3 no user generator (or a recording that does not\n"
               "play), 4 output not writable.\n");
}

// 0 when the options are fine, else the exit status (-1: --help, exit 0).
int ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      PrintUsage(stdout);
      return -1;
    }
    if (RunLimits::IsLimit(arg)) {
      switch (options.limits.Set(arg, i + 1 < argc ? argv[++i] : nullptr, kMaxFrames)) {
        case RunLimits::Parsed::Ok:
          continue;
        case RunLimits::Parsed::NotAboveZero:
          std::fprintf(stderr, "posewire-record: %s needs a number above 0\n", arg.c_str());
          return kBadUsage;
        case RunLimits::Parsed::NotWhole:
          std::fprintf(stderr, "posewire-record: --frames needs a whole number up to %.0f\n", kMaxFrames);
          return kBadUsage;
      }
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

bool WriteAll(int fd, const std::string& text) {
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The scene's file while it is written: in the output's folder, so that a rename gives it the
// output's name. The temporary names are short and of fixed length, so any output name the
// filesystem takes works.
struct SceneFile {
  int fd = -1;
  std::string folder;  // the output's, "" or ending in '/'
  std::string name;    // empty while the file has none (O_TMPFILE)
};

constexpr const char* kTempPrefix = ".posewire-record-";

// Opens the scene's file; false with the reason printed when the output cannot be written.
bool OpenSceneFile(const std::string& output, SceneFile& file) {
  const size_t slash = output.rfind('/');
  file.folder = slash == std::string::npos ? "" : output.substr(0, slash + 1);
  struct stat st;
  if (lstat(output.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fprintf(stderr, "posewire-record: cannot write %s: it is a folder\n", output.c_str());
    return false;
  }
  const std::string folder = file.folder.empty() ? "." : file.folder;
  file.fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (file.fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) {
    file.name = file.folder + kTempPrefix + "XXXXXX";
    file.fd = mkostemp(file.name.data(), O_CLOEXEC);
    if (file.fd >= 0) {
      // mkstemp makes the file private; the scene gets the permissions any new file would.
      const mode_t mask = umask(0);
      umask(mask);
      fchmod(file.fd, 0666 & ~mask);
    }
  }
  if (file.fd < 0) {
    std::fprintf(stderr, "posewire-record: cannot write %s: %s\n", output.c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

// Gives the unnamed file a short hidden name in its folder (linkat cannot replace the output).
bool NameSceneFile(SceneFile& file) {
  const std::string self = "/proc/self/fd/" + std::to_string(file.fd);
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%06x", random() & 0xffffffu);
    const std::string name = file.folder + kTempPrefix + suffix;
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      file.name = name;
      return true;
    }
    if (errno != EEXIST) break;
  }
  return false;
}

// The last resort for a finished recording that cannot be named in the output's folder: a copy in
// the folder for temporary files. Returns its name, or "" when that fails too.
std::string KeepCopy(const std::string& text) {
  const char* tmp = std::getenv("TMPDIR");
  std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/posewire-record-XXXXXX.scene";
  const int fd = mkostemps(name.data(), 6, O_CLOEXEC);
  if (fd < 0) return "";
  const bool written = WriteAll(fd, text);
  if (close(fd) != 0 || !written) return "";
  return name;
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
  SceneFile file;
  if (!OpenSceneFile(options.output, file)) return kCannotWrite;

  simsensor::Scene scene;
  {
    SceneRecorder recorder;
    std::string error;
    if (!recorder.Start(options.oni, error)) {
      std::fprintf(stderr, "posewire-record: %s\n", error.c_str());
      close(file.fd);
      if (!file.name.empty()) unlink(file.name.c_str());
      return kNoUserGenerator;
    }
    std::fprintf(stderr, "posewire-record: recording to %s\n", options.output.c_str());
    const auto start = std::chrono::steady_clock::now();
    while (!g_stop) {
      if (options.limits.Reached(recorder.FrameCount(), start)) break;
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
  const bool written = WriteAll(file.fd, text) && fsync(file.fd) == 0;
  const int writeError = errno;
  const bool named = written && (!file.name.empty() || NameSceneFile(file));
  const int nameError = errno;
  if (close(file.fd) != 0 || !written) {
    // Nothing complete to keep: the scene is not all on the disk.
    std::fprintf(stderr, "posewire-record: cannot write %s: %s\n", options.output.c_str(),
                 std::strerror(written ? errno : writeError));
    if (!file.name.empty()) unlink(file.name.c_str());
    return kCannotWrite;
  }
  if (!named) {
    const std::string copy = KeepCopy(text);
    std::fprintf(stderr, "posewire-record: cannot name the recording in %s: %s; %s%s\n",
                 file.folder.empty() ? "." : file.folder.c_str(), std::strerror(nameError),
                 copy.empty() ? "it is lost" : "it is kept in ", copy.c_str());
    return kCannotWrite;
  }
  if (std::rename(file.name.c_str(), options.output.c_str()) != 0) {
    std::fprintf(stderr, "posewire-record: cannot rename the recording to %s: %s; it is kept in %s\n",
                 options.output.c_str(), std::strerror(errno), file.name.c_str());
    return kCannotWrite;
  }
  std::fprintf(stderr, "posewire-record: %zu frames written to %s\n", scene.frames.size(),
               options.output.c_str());
  return 0;
}
