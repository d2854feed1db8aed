// posewire-stream: every user OpenNI's user generator tracks, each frame, as JSON lines on standard
// output, OSC bundles to any number of receivers and a WebSocket with a page that draws them.
//
// The main thread runs the OpenNI session and sends each frame out; the web side runs on a thread of
// its own (ws_server.h) and only ever takes the newest frame, so no client can hold tracking up.

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host_options.h"
#include "osc_output.h"
#include "stream_frame.h"
#include "stream_page.h"
#include "user_session.h"
#include "ws_server.h"

namespace {

// Exit statuses, as listed at the end of --help. Status 0 also covers a closed pipe and an end by
// signal, so a script sees a nonzero status just for a real failure.
constexpr int kOutputFailed = 1;
constexpr int kBadUsage = 2;
constexpr int kNoUserGenerator = 3;
constexpr int kCannotListen = 4;
// OpenNI gives up waiting for a frame after 2000 ms; such an update is no frame.
constexpr XnStatus kNoFrameYet = XN_STATUS_WAIT_DATA_TIMEOUT;
constexpr std::chrono::milliseconds kAfterFailedUpdate{10};  // as posewire waits after one

// Set by the handler and read by the main loop and WriteOut. A handler may portably do little more
// than store to a volatile sig_atomic_t, so the cleanup is left to main.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

// The largest --frames it takes: more than a thousand years at 30 fps.
constexpr double kMaxFrames = 1e12;

// What the command line asked for. The defaults give JSON on standard output in metres, with no
// OSC receiver and no web side. --osc and --ws-origin add an entry each time they are given; for
// the other options that take a value here, a later one replaces the earlier.
struct Options {
  RunLimits limits;
  std::string oni;
  bool raw = false;
  bool json = true;
  std::vector<std::string> osc;
  OscLayout oscLayout = OscLayout::Joint;
  int wsPort = -1;  // -1: no web side
  std::string wsBind = "127.0.0.1";
  std::vector<std::string> wsOrigins;
};

// Goes to standard output for --help. The error messages point to --help rather than print this
// text, so they stay one line long.
void PrintUsage(FILE* to) {
  std::fprintf(
      to,
      "usage: posewire-stream [--osc HOST:PORT]... [--osc-layout joint|address] [--ws PORT]\n"
      "                       [--ws-bind ADDR] [--ws-origin ORIGIN]... [--no-json] [--raw]\n"
      "                       [--oni FILE.oni] [--frames N] [--seconds S]\n"
      "Streams every user OpenNI's user generator reports, each frame: the 15 joints it delivers\n"
      "with their confidences, the user's state, and the users' events (found, lost, out of the\n"
      "picture and back, calibration started, succeeded or failed, tracking started).\n"
      "Positions are in metres, x mirrored, y up, z away from the sensor (as posecat's);\n"
      "--raw gives OpenNI's own, in millimetres.\n"
      "  (default)          one JSON object per frame on standard output:\n"
      "                     {\"time\":UNIX_S,\"frame\":N,\"units\":\"m\",\"users\":[{\"id\":1,\n"
      "                     \"state\":\"tracking\",\"joints\":{\"head\":[x,y,z,confidence],...}}],\n"
      "                     \"events\":[{\"event\":\"new_user\",\"user\":1}]}\n"
      "  --no-json          print nothing\n"
      "  --osc HOST:PORT    send each frame as one time-tagged OSC bundle over UDP; repeat for\n"
      "                     several receivers: /posewire/frame N users, one message per event\n"
      "                     (/new_user, /lost_user, /new_skel, ... with the user), then per joint\n"
      "  --osc-layout joint    /joint name user x y z confidence (default)\n"
      "  --osc-layout address  /posewire/USER/NAME x y z confidence\n"
      "  --ws PORT          serve a page that draws the users at http://127.0.0.1:PORT/ and the\n"
      "                     frames' JSON on the WebSocket ws://127.0.0.1:PORT/skeletons\n"
      "                     (0: a free port, printed on standard error)\n"
      "  --ws-bind ADDR     listen on ADDR instead of 127.0.0.1 (0.0.0.0: every interface)\n"
      "  --ws-origin ORIGIN also let pages from ORIGIN (e.g. http://stage-pc:8080) connect\n"
      "  --oni FILE         play an OpenNI recording as the sensor\n"
      "  --frames N         stop after N frames\n"
      "  --seconds S        stop after S seconds\n"
      "  -h, --help         show this text\n"
      "Ctrl+C or SIGTERM end it. At most %d WebSocket clients at a time; a client that reads slowly\n"
      "gets the newest frame and skips the others.\n"
      "OpenNI reads its module registry from $OPEN_NI_INSTALL_PATH/var/lib/ni/modules.xml\n"
      "(/var/lib/ni/modules.xml when unset).\n"
      "Exit status: 0 done, 1 output failed, 2 bad options, 3 no user generator, 4 cannot listen.\n",
      WsServer::kMaxClients);
}

// 0 when the options are fine, else the exit status (-1: --help, exit 0).
int ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      PrintUsage(stdout);
      return -1;
    }
    if (arg == "--no-json") {
      options.json = false;
      continue;
    }
    if (arg == "--raw") {
      options.raw = true;
      continue;
    }
    // From here on an option must have a value, and an empty one counts as missing. An option
    // without a value has to be handled above this check, or it would swallow the argument after
    // it.
    if (i + 1 >= argc || argv[i + 1][0] == '\0') {
      std::fprintf(stderr, "posewire-stream: %s needs a value (see --help)\n", arg.c_str());
      return kBadUsage;
    }
    const char* value = argv[++i];
    double number = 0;
    if (RunLimits::IsLimit(arg)) {
      const RunLimits::Parsed parsed = options.limits.Set(arg, value, kMaxFrames);
      if (parsed == RunLimits::Parsed::NotAboveZero) {
        std::fprintf(stderr, "posewire-stream: %s needs a number above 0\n", arg.c_str());
        return kBadUsage;
      }
      if (parsed == RunLimits::Parsed::NotWhole) {
        std::fprintf(stderr, "posewire-stream: --frames needs a whole number\n");
        return kBadUsage;
      }
    } else if (arg == "--ws") {
      // The range is tested before the cast because converting a double that does not fit an int
      // is undefined. The cast then finds fractions: 8080.5 becomes 8080, which differs, so it is
      // refused.
      if (!ParseNumber(value, number) || number < 0 || number > 65535 ||
          number != static_cast<double>(static_cast<int>(number))) {
        std::fprintf(stderr, "posewire-stream: --ws needs a port from 0 to 65535\n");
        return kBadUsage;
      }
      options.wsPort = static_cast<int>(number);
    } else if (arg == "--ws-bind") {
      options.wsBind = value;
    } else if (arg == "--ws-origin") {
      options.wsOrigins.push_back(value);
    } else if (arg == "--osc") {
      options.osc.push_back(value);
    } else if (arg == "--osc-layout") {
      if (!ParseOscLayout("posewire-stream", value, options.oscLayout)) return kBadUsage;
    } else if (arg == "--oni") {
      options.oni = value;
    } else {
      std::fprintf(stderr, "posewire-stream: unknown option %s (see --help)\n", arg.c_str());
      return kBadUsage;
    }
  }
  return 0;
}

// Writes all of `text` to standard output; false when it cannot (errno says why), or a signal came.
bool WriteOut(const std::string& text) {
  // write may take just part of the text, for instance when a pipe has little room, so the loop
  // goes on from what was taken. An interrupted write is repeated unless the signal was one that
  // ends the stream.
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR && !g_stop) continue;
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

  // Held by pointer, so an output stays at its address when the vector grows. All targets are
  // opened before the web side and tracking start, so a bad one ends the program with nothing to
  // undo.
  std::vector<std::unique_ptr<OscOutput>> receivers;
  for (const std::string& target : options.osc) {
    receivers.push_back(std::make_unique<OscOutput>());
    std::string error;
    // The layout is the bundle's (BuildOscBundle); the output only sends it.
    if (!receivers.back()->Open(target, options.oscLayout, error)) {
      std::fprintf(stderr, "posewire-stream: %s\n", error.c_str());
      return kBadUsage;
    }
  }

  // sa_flags stays 0, without SA_RESTART: a write blocked on a full pipe then returns EINTR when a
  // signal comes, and WriteOut can give up instead of waiting for the reader.
  struct sigaction onSignal = {};
  onSignal.sa_handler = OnSignal;
  sigemptyset(&onSignal.sa_mask);
  sigaction(SIGINT, &onSignal, nullptr);
  sigaction(SIGTERM, &onSignal, nullptr);
  // A closed output shows as a failed write, which ends the stream properly.
  std::signal(SIGPIPE, SIG_IGN);

  WsServer web;
  if (options.wsPort >= 0) {
    WsServer::Options ws;
    ws.bind = options.wsBind;
    ws.port = options.wsPort;
    ws.origins = options.wsOrigins;
    ws.page = kStreamPage;
    std::string error;
    if (!web.Start(ws, error)) {
      std::fprintf(stderr, "posewire-stream: %s\n", error.c_str());
      return kCannotListen;
    }
    const bool v6 = options.wsBind.find(':') != std::string::npos;
    std::fprintf(stderr, "posewire-stream: page at http://%s%s%s:%d/\n", v6 ? "[" : "",
                 options.wsBind.c_str(), v6 ? "]" : "", web.Port());
  }

  // Declared before the session, which gets a pointer to it: locals are destroyed in reverse
  // order, so the log outlives the session.
  StreamEventLog log;
  UserSession session;
  std::string error;
  if (!session.Start(options.oni, &log, "posewire-stream", error)) {
    std::fprintf(stderr, "posewire-stream: %s\n", error.c_str());
    return kNoUserGenerator;
  }

  int status = 0;
  StreamFrame frame;
  // The limits run on the steady clock, so setting the system's time does not stretch or shorten
  // --seconds.
  const auto start = std::chrono::steady_clock::now();
  while (!g_stop) {
    // Checked on every pass, also after an update without a frame, so --seconds still ends the
    // stream when no sensor data comes, though perhaps one wait late.
    if (options.limits.Reached(frame.number, start)) break;
    const XnStatus update = session.WaitAndUpdate();
    // No pause is needed here, as the wait itself has already taken its full time. Other failures
    // may return at once, and without the sleep below the loop would spin.
    if (update == kNoFrameYet) continue;
    if (update != XN_STATUS_OK) {
      std::this_thread::sleep_for(kAfterFailedUpdate);
      continue;
    }
    // Wall-clock time, taken right after the update so that it marks the frame's arrival and not
    // the work done on it. Timed-out and failed updates do not get this far, so they use up no
    // frame number.
    clock_gettime(CLOCK_REALTIME, &frame.time);
    ++frame.number;
    // Events logged during an update that gave no frame have stayed in the log and go out with
    // this one.
    frame.events = log.Take();
    CaptureUsers(session, log, options.raw, frame);
    const std::string json = FormatJson(frame);
    // The text ends in the newline that JSON lines need on standard output; a WebSocket message
    // has its own bounds, so that last character is dropped.
    if (options.wsPort >= 0) web.Publish(json.substr(0, json.size() - 1));
    if (!receivers.empty()) {
      // Built once and shared by all receivers, so it may be freed, messages included, only after
      // the last send. A failed send just warns: one unreachable receiver stops neither the others
      // nor the stream.
      lo_bundle bundle = BuildOscBundle(frame, options.oscLayout);
      for (auto& receiver : receivers)
        if (!receiver->SendBundle(bundle, error)) receiver->WarnOnce("posewire-stream", error);
      lo_bundle_free_recursive(bundle);
    }
    // Last, because this write can block on a slow reader: the web side and the OSC receivers
    // already have the frame by then. Nothing may come between a failed WriteOut and the errno
    // test below that could change errno.
    if (options.json && !WriteOut(json)) {
      // A closed pipe (posewire-stream | head) is a normal way to end.
      if (errno != EPIPE && !g_stop) {
        std::fprintf(stderr, "posewire-stream: cannot write the frames: %s\n", std::strerror(errno));
        status = kOutputFailed;
      }
      break;
    }
  }
  // Every way out of the loop passes here. The count goes to standard error, so standard output
  // carries nothing but frames.
  web.Stop();
  std::fprintf(stderr, "posewire-stream: %llu frames\n", static_cast<unsigned long long>(frame.number));
  return status;
}
