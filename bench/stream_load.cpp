// posewire-stream under load: many WebSocket clients on /skeletons, one of which completes the
// handshake and then never reads. For each reading client: which frames it got of those the
// streamer sent (the frame numbers must come one after another: every frame), and its latency, the
// client's clock (CLOCK_REALTIME) when a message is complete minus the frame's JSON "time" (taken
// by the streamer when the update delivered the frame, same clock). Also the streamer's resident
// memory every 10 s.
//
// The measured window is one of frame times: every frame the streamer stamped inside it must reach
// every reading client; frames still on the way when it closes get a grace period to arrive before
// they count as missed. The readers do nothing but read and parse the frame's number and time, in
// one epoll loop per thread, so the figure is the streamer's and the kernel's, not a slow reader's.
//
// A bench tool, not a WebSocket library: it speaks just enough RFC 6455 (the handshake, unmasked
// text frames from the server, continuation, close, a pong for each ping) for posewire-stream.
//
// The streamer (libwebsockets' idle policy) pings a client that has not answered a ping for 300 s
// and hangs up at 310 s without a pong: the readers answer, the never-reading client cannot. So that
// one never-reading client is there all the time, it is replaced by a new one every 240 s
// (--renew-stalled).
//
//   bench_stream_load --port PORT [--pid STREAMER_PID] [--clients N] [--threads T] [--seconds S]
//                     [--warmup S] [--on-time-ms MS] [--renew-stalled S]
//
// bench/stream_load.py starts posewire-stream on the benchmark's scene and runs this against it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "stats.h"

namespace {

constexpr double kRssEveryS = 10.0;
// After the window closes, frames stamped inside it may still arrive for this long (s).
constexpr double kGraceS = 2.0;
// The never-reading client's receive buffer: small, so the streamer's side fills up soon (bytes).
constexpr int kStalledReceiveBufferBytes = 4096;
constexpr size_t kReadBytes = 64 * 1024;
constexpr int kHandshakeTimeoutS = 10;

struct Options {
  int port = 0;
  long pid = 0;  // 0: no memory samples
  int clients = 32;
  int threads = 1;
  double seconds = 60;
  double warmupS = 2;               // the start's backlog, not measured
  double onTimeMs = 1000.0 / 30.0;  // one frame period at 30 fps
  double renewStalledS = 240;       // well before the streamer's hang-up at 310 s
};

double RealNowS() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// One reading client's connection and what it has received.
struct Reader {
  int fd = -1;
  std::vector<unsigned char> in;  // bytes received, not yet parsed
  std::string message;            // a text message being assembled from fragments
  bool closed = false;
  uint64_t malformed = 0;  // messages without the frame's time and number in front
  // Per frame received whose time is in the window.
  std::vector<uint64_t> frames;
  std::vector<double> latencyMs;
};

// Opens a WebSocket to /skeletons; -1 with `error` set when it fails. What came after the server's
// answer stays in `leftover`.
int Connect(int port, int receiveBufferBytes, std::vector<unsigned char>& leftover, std::string& error) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // Before connect, so that the window the kernel offers is small from the start.
  if (receiveBufferBytes > 0)
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
  struct timeval timeout = {kHandshakeTimeoutS, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const std::string request =
      "GET /skeletons HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
      "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: cG9zZXdpcmUtYmVuY2gtMQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
    error = "cannot connect to port " + std::to_string(port) + ": " + std::strerror(errno);
    close(fd);
    return -1;
  }
  std::string answer;
  size_t end;
  while ((end = answer.find("\r\n\r\n")) == std::string::npos) {
    char chunk[4096];
    const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    answer.append(chunk, static_cast<size_t>(n));
  }
  if (end == std::string::npos || answer.compare(0, 13, "HTTP/1.1 101 ") != 0) {
    error = "the streamer refused a client: " + answer.substr(0, answer.find('\r'));
    close(fd);
    return -1;
  }
  leftover.assign(answer.begin() + static_cast<std::ptrdiff_t>(end + 4), answer.end());
  return fd;
}

// `{"time":SECONDS,"frame":N,...`: the frame's time and number, as posewire-stream writes them first.
bool ParseHead(const std::string& text, double& time, uint64_t& number) {
  static const char kTime[] = "{\"time\":";
  static const char kFrame[] = ",\"frame\":";
  if (text.compare(0, sizeof kTime - 1, kTime) != 0) return false;
  const char* p = text.c_str() + sizeof kTime - 1;
  char* end = nullptr;
  time = std::strtod(p, &end);
  if (end == p || std::strncmp(end, kFrame, sizeof kFrame - 1) != 0) return false;
  p = end + sizeof kFrame - 1;
  number = std::strtoull(p, &end, 10);
  return end != p;
}

// Answers a ping (at most 125 bytes, as every control frame) with a masked pong of its payload.
void Pong(int fd, const char* payload, size_t length) {
  unsigned char frame[2 + 4 + 125];
  const unsigned char mask[4] = {0x70, 0x6f, 0x73, 0x65};
  length = std::min<size_t>(length, 125);
  frame[0] = 0x80 | 0xA;
  frame[1] = static_cast<unsigned char>(0x80 | length);
  std::memcpy(frame + 2, mask, 4);
  for (size_t i = 0; i < length; ++i) frame[6 + i] = static_cast<unsigned char>(payload[i]) ^ mask[i % 4];
  send(fd, frame, 6 + length, MSG_DONTWAIT | MSG_NOSIGNAL);
}

// The parsed frames of `reader.in`, received at `nowS`; keeps what is not a whole frame yet.
void ParseFrames(Reader& reader, double nowS, double windowStartS, double windowEndS) {
  size_t at = 0;
  const std::vector<unsigned char>& in = reader.in;
  for (;;) {
    if (in.size() - at < 2) break;
    const bool fin = (in[at] & 0x80) != 0;
    const int opcode = in[at] & 0x0f;
    uint64_t length = in[at + 1] & 0x7f;
    size_t head = 2;
    if (length == 126) {
      if (in.size() - at < 4) break;
      length = (uint64_t{in[at + 2]} << 8) | in[at + 3];
      head = 4;
    } else if (length == 127) {
      if (in.size() - at < 10) break;
      length = 0;
      for (int i = 0; i < 8; ++i) length = (length << 8) | in[at + 2 + static_cast<size_t>(i)];
      head = 10;
    }
    if ((in[at + 1] & 0x80) != 0 || length > (1u << 24)) {  // a server never masks; 16 MiB is nonsense
      reader.closed = true;
      return;
    }
    if (in.size() - at - head < length) break;
    const char* payload = reinterpret_cast<const char*>(in.data() + at + head);
    at += head + static_cast<size_t>(length);
    if (opcode == 0x8) {
      reader.closed = true;
      return;
    }
    if (opcode == 0x9) {
      Pong(reader.fd, payload, static_cast<size_t>(length));
      continue;
    }
    if (opcode != 0x1 && opcode != 0x0) continue;  // a pong: nothing to measure
    reader.message.append(payload, static_cast<size_t>(length));
    if (!fin) continue;
    double time;
    uint64_t number;
    if (!ParseHead(reader.message, time, number)) {
      ++reader.malformed;
    } else if (time >= windowStartS && time < windowEndS) {
      reader.frames.push_back(number);
      reader.latencyMs.push_back((nowS - time) * 1000.0);
    }
    reader.message.clear();
  }
  reader.in.erase(reader.in.begin(), reader.in.begin() + static_cast<std::ptrdiff_t>(at));
}

// Reads `readers` until `stopS` (CLOCK_REALTIME).
void ReadLoop(std::vector<Reader*> readers, double windowStartS, double windowEndS, double stopS) {
  const int poller = epoll_create1(EPOLL_CLOEXEC);
  for (Reader* reader : readers) {
    epoll_event event = {};
    event.events = EPOLLIN;
    event.data.ptr = reader;
    epoll_ctl(poller, EPOLL_CTL_ADD, reader->fd, &event);
    ParseFrames(*reader, RealNowS(), windowStartS, windowEndS);  // what came with the handshake
  }
  std::vector<epoll_event> ready(readers.size());
  std::vector<unsigned char> chunk(kReadBytes);
  constexpr int kWakeMs = 100;  // to see the end
  while (RealNowS() < stopS) {
    const int count = epoll_wait(poller, ready.data(), static_cast<int>(ready.size()), kWakeMs);
    for (int i = 0; i < count; ++i) {
      Reader& reader = *static_cast<Reader*>(ready[static_cast<size_t>(i)].data.ptr);
      const ssize_t n = recv(reader.fd, chunk.data(), chunk.size(), MSG_DONTWAIT);
      const double now = RealNowS();
      if (n > 0) {
        reader.in.insert(reader.in.end(), chunk.begin(), chunk.begin() + n);
        ParseFrames(reader, now, windowStartS, windowEndS);
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        reader.closed = true;
      }
      if (reader.closed) epoll_ctl(poller, EPOLL_CTL_DEL, reader.fd, nullptr);
    }
  }
  close(poller);
}

long RssKiB(long pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.compare(0, 6, "VmRSS:") == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const double value = std::strtod(argv[i + 1], nullptr);
    if (name == "--port") options.port = static_cast<int>(value);
    else if (name == "--pid") options.pid = static_cast<long>(value);
    else if (name == "--clients") options.clients = static_cast<int>(value);
    else if (name == "--threads") options.threads = static_cast<int>(value);
    else if (name == "--seconds") options.seconds = value;
    else if (name == "--warmup") options.warmupS = value;
    else if (name == "--on-time-ms") options.onTimeMs = value;
    else if (name == "--renew-stalled") options.renewStalledS = value;
    else return false;
  }
  return argc % 2 == 1 && options.port > 0 && options.clients >= 2 && options.threads >= 1 &&
         options.seconds > 0 && options.warmupS >= 0 && options.onTimeMs > 0 &&
         options.renewStalledS >= kRssEveryS;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(
        stderr,
        "usage: bench_stream_load --port PORT [--pid STREAMER_PID] [--clients N (32)] [--threads T "
        "(1)]\n                         [--seconds S (60)] [--warmup S (2)] [--on-time-ms MS (33.3)] "
        "[--renew-stalled S (240)]\n");
    return 2;
  }
  // The never-reading client first, so it is there for the whole run.
  std::vector<unsigned char> ignored;
  std::string error;
  int stalled = Connect(options.port, kStalledReceiveBufferBytes, ignored, error);
  double stalledSinceS = RealNowS();
  int stalledCount = 1;
  const int readerCount = options.clients - 1;
  std::vector<std::unique_ptr<Reader>> readers;
  for (int i = 0; stalled >= 0 && i < readerCount; ++i) {
    readers.push_back(std::make_unique<Reader>());
    readers.back()->fd = Connect(options.port, 0, readers.back()->in, error);
    if (readers.back()->fd < 0) break;
  }
  if (stalled < 0 || readers.back()->fd < 0) {
    std::fprintf(stderr, "bench_stream_load: %s\n", error.c_str());
    return 1;
  }

  const double windowStartS = RealNowS() + options.warmupS;
  const double windowEndS = windowStartS + options.seconds;
  const double stopS = windowEndS + kGraceS;
  std::vector<std::thread> threads;
  const int threadCount = std::min(options.threads, readerCount);
  for (int t = 0; t < threadCount; ++t) {
    std::vector<Reader*> mine;
    for (int i = t; i < readerCount; i += threadCount) mine.push_back(readers[static_cast<size_t>(i)].get());
    threads.emplace_back(ReadLoop, mine, windowStartS, windowEndS, stopS);
  }

  // The streamer's memory: at the window's start, every kRssEveryS, and at its end. Between
  // samples, the never-reading client is renewed when it is due.
  std::vector<std::pair<double, long>> rss;  // (s into the window, KiB)
  for (double at = 0;; at = std::min(at + kRssEveryS, options.seconds)) {
    const double wait = windowStartS + at - RealNowS();
    if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    if (options.pid > 0) rss.emplace_back(at, RssKiB(options.pid));
    if (at >= options.seconds) break;
    if (RealNowS() - stalledSinceS >= options.renewStalledS) {
      // Closed with unread data, the socket is reset, and the streamer frees its place at once;
      // the new client may still find the old one counted for a moment.
      close(stalled);
      constexpr int kAttempts = 50;
      constexpr auto kBetweenAttempts = std::chrono::milliseconds(20);
      stalled = -1;
      for (int attempt = 0; stalled < 0 && attempt < kAttempts; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(kBetweenAttempts);
        stalled = Connect(options.port, kStalledReceiveBufferBytes, ignored, error);
      }
      if (stalled < 0)
        std::fprintf(stderr, "bench_stream_load: no new never-reading client: %s\n", error.c_str());
      stalledSinceS = RealNowS();
      stalledCount += stalled >= 0 ? 1 : 0;
    }
  }
  for (std::thread& thread : threads) thread.join();
  if (stalled >= 0) close(stalled);

  // The frames the streamer sent in the window: it numbers every frame it publishes one after
  // another, so they are all the numbers from the first to the last any client saw.
  uint64_t first = UINT64_MAX, last = 0;
  for (const auto& reader : readers)
    for (uint64_t n : reader->frames) first = std::min(first, n), last = std::max(last, n);
  const uint64_t sent = last >= first ? last - first + 1 : 0;

  std::printf(
      "posewire-stream under load: %d WebSocket clients (%d reading, in %d thread%s; 1 never reading), "
      "frames "
      "stamped in %.0f s after %.0f s of start\n",
      options.clients, readerCount, threadCount, threadCount == 1 ? "" : "s", options.seconds,
      options.warmupS);
  std::printf("frames the streamer sent in the window: %" PRIu64 " (numbers %" PRIu64 " to %" PRIu64
              ", %.2f per s)\n",
              sent, sent ? first : 0, last, static_cast<double>(sent) / options.seconds);
  std::printf("on time: latency at most %.1f ms; never-reading clients, each for at most %.0f s: %d\n",
              options.onTimeMs, options.renewStalledS, stalledCount);
  std::printf("client  received  missed  breaks  median ms   p99 ms    max ms  on time  closed\n");
  std::vector<double> all;
  uint64_t allReceived = 0, allMissed = 0, allDisorder = 0, allMalformed = 0, allOnTime = 0;
  int closed = 0;
  for (size_t i = 0; i < readers.size(); ++i) {
    Reader& reader = *readers[i];
    std::vector<uint64_t> numbers = reader.frames;
    // Breaks: a frame number that does not follow the one before (skipped or out of order).
    uint64_t disorder = 0;
    for (size_t k = 1; k < numbers.size(); ++k) disorder += numbers[k] != numbers[k - 1] + 1 ? 1 : 0;
    std::sort(numbers.begin(), numbers.end());
    const uint64_t distinct =
        static_cast<uint64_t>(std::unique(numbers.begin(), numbers.end()) - numbers.begin());
    const uint64_t onTime = static_cast<uint64_t>(std::count_if(
        reader.latencyMs.begin(), reader.latencyMs.end(), [&](double ms) { return ms <= options.onTimeMs; }));
    std::printf("%6zu  %8zu  %6" PRIu64 "  %6" PRIu64 "  %9.3f  %7.3f  %8.3f  %6.2f%%  %s\n", i + 1,
                reader.frames.size(), sent - distinct, disorder, bench::Median(reader.latencyMs),
                bench::Quantile(reader.latencyMs, 0.99), bench::Max(reader.latencyMs),
                reader.frames.empty() ? 0.0 : 100.0 * static_cast<double>(onTime) / reader.frames.size(),
                reader.closed ? "yes" : "no");
    all.insert(all.end(), reader.latencyMs.begin(), reader.latencyMs.end());
    allReceived += reader.frames.size();
    allMissed += sent - distinct;
    allDisorder += disorder;
    allMalformed += reader.malformed;
    allOnTime += onTime;
    closed += reader.closed ? 1 : 0;
  }
  std::printf(
      "   all  %8" PRIu64 "  %6" PRIu64 "  %6" PRIu64 "  %9.3f  %7.3f  %8.3f  %6.2f%%  %d\n", allReceived,
      allMissed, allDisorder, bench::Median(all), bench::Quantile(all, 0.99), bench::Max(all),
      all.empty() ? 0.0 : 100.0 * static_cast<double>(allOnTime) / static_cast<double>(all.size()), closed);
  if (allMalformed > 0)
    std::printf("messages without a frame's time and number: %" PRIu64 "\n", allMalformed);

  if (!rss.empty()) {
    // Least-squares slope over the samples.
    double mt = 0, mk = 0;
    for (const auto& [t, kib] : rss) mt += t, mk += static_cast<double>(kib);
    mt /= static_cast<double>(rss.size());
    mk /= static_cast<double>(rss.size());
    double num = 0, den = 0;
    for (const auto& [t, kib] : rss)
      num += (t - mt) * (static_cast<double>(kib) - mk), den += (t - mt) * (t - mt);
    long peak = 0;
    for (const auto& sample : rss) peak = std::max(peak, sample.second);
    std::printf(
        "streamer's resident memory (VmRSS, every %.0f s, %zu samples): start %ld KiB, end %ld KiB, max %ld "
        "KiB, slope %+.2f KiB/min\n",
        kRssEveryS, rss.size(), rss.front().second, rss.back().second, peak,
        den > 0 ? num / den * 60.0 : 0.0);
  }
  std::printf("every frame to every reading client: %s; on time: %.2f%% of %zu\n",
              allMissed == 0 && allDisorder == 0 && sent > 0 ? "yes" : "no",
              all.empty() ? 0.0 : 100.0 * static_cast<double>(allOnTime) / static_cast<double>(all.size()),
              all.size());
  return 0;
}
