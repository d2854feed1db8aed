#include "frame_source.h"

#include <XnStatusCodes.h>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <chrono>
#include <cstdlib>
#include <vector>

namespace simsensor {

namespace {
using Clock = std::chrono::steady_clock;
}

FrameSource::FrameSource(std::shared_ptr<const Scene> scene) : scene_(std::move(scene)) {
  if (const char* path = std::getenv("SIMSENSOR_FRAME_LOG"); path != nullptr && *path != '\0') {
    // Non-blocking: opening a FIFO that nobody reads fails at once (instead of waiting for a
    // reader), and a line that a full FIFO cannot take is dropped rather than stalling the clock.
    frameLog_ = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (frameLog_ < 0)
      std::fprintf(stderr, "simsensor: cannot write the frame log %s: %s\n", path, std::strerror(errno));
  }
}

FrameSource::~FrameSource() {
  std::thread clock;
  {
    checked::LockGuard lock(mutex_);
    generating_ = 0;
    ++stopEpoch_;
    ++interruptEpoch_;
    clock = std::move(clock_);
  }
  wake_.notify_all();
  if (clock.joinable()) clock.join();
  if (frameLog_ >= 0) ::close(frameLog_);
}

uint64_t FrameSource::monotonicNs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

void FrameSource::logFrame(uint64_t seq, uint64_t ns) {
  if (frameLog_ < 0) return;
  // One write per line, far below PIPE_BUF: a FIFO takes the whole line or none of it.
  char line[80];
  const int n = std::snprintf(line, sizeof line, "%llu %zu %llu\n", static_cast<unsigned long long>(seq),
                              slotOf(seq).index, static_cast<unsigned long long>(ns));
  checked::LockGuard lock(logMutex_);
  const ssize_t written = ::write(frameLog_, line, static_cast<size_t>(n));
  (void)written;  // a line that a full FIFO cannot take is dropped
}

FrameSource::Slot FrameSource::slotOf(uint64_t seq) const {
  const size_t n = scene_->frames.size();
  if (seq < n) return {static_cast<size_t>(seq), false};
  if (scene_->loop) return {static_cast<size_t>(seq % n), false};
  return {n - 1, true};
}

void FrameSource::startGenerating() {
  std::thread old;
  {
    checked::LockGuard lock(mutex_);
    if (generating_++ > 0 || scene_->lockstep) return;
    old = std::move(clock_);
  }
  if (old.joinable()) old.join();
  checked::LockGuard lock(mutex_);
  // The clock runs until the epoch it was started in ends. Taken here, not by the thread itself: a
  // stop that comes before the new thread first runs must still end it.
  if (generating_ > 0 && !clock_.joinable()) clock_ = std::thread(&FrameSource::clockLoop, this, stopEpoch_);
}

void FrameSource::stopGenerating() {
  std::thread clock;
  {
    checked::LockGuard lock(mutex_);
    if (generating_ == 0) return;
    ++interruptEpoch_;  // any node that stops ends a stalled update
    if (--generating_ == 0) {
      ++stopEpoch_;
      clock = std::move(clock_);
    }
  }
  wake_.notify_all();
  if (clock.joinable()) clock.join();
}

bool FrameSource::waitStopped(checked::UniqueLock& lock, uint64_t ms) {
  const uint64_t epoch = stopEpoch_;
  return wake_.wait_for(lock.native(), std::chrono::milliseconds(ms),
                        [&]() REQUIRES(mutex_) { return stopEpoch_ != epoch; });
}

void FrameSource::clockLoop(uint64_t epoch) {
  checked::UniqueLock lock(mutex_);
  const auto period = std::chrono::nanoseconds(1000000000ull / scene_->rate);
  auto deadline = Clock::now();
  while (stopEpoch_ == epoch) {
    Slot slot = slotOf(published_);
    const uint32_t stall = slot.repeat ? 0 : scene_->frames[slot.index].extras().stallMs;
    if (stall > 0) {
      // A stalled sensor delivers nothing for `stall` ms, then goes on at its rate.
      if (waitStopped(lock, stall)) break;
      deadline = Clock::now();
    }
    ++published_;
    const uint64_t seq = published_ - 1;
    const uint64_t publishedNs = frameLog_ >= 0 ? monotonicNs() : 0;
    lock.unlock();
    {
      checked::LockGuard l(listenersMutex_);
      for (auto& [id, listener] : listeners_) listener();
    }
    logFrame(seq, publishedNs);  // written after the listeners, so that it does not delay them
    lock.lock();
    deadline += period;
    wake_.wait_until(lock.native(), deadline, [&]() REQUIRES(mutex_) { return stopEpoch_ != epoch; });
  }
}

bool FrameSource::hasNewData(uint64_t seenAttempts) const {
  if (scene_->lockstep) return true;
  checked::LockGuard lock(mutex_);
  return attempts_ > seenAttempts || published_ > nextSeq_;
}

FrameSource::Taken FrameSource::current() const {
  checked::LockGuard lock(mutex_);
  return taken_;
}

FrameSource::Taken FrameSource::update(uint64_t& seenAttempts) {
  checked::LockGuard serial(updateMutex_);
  checked::UniqueLock lock(mutex_);
  if (attempts_ > seenAttempts) {
    seenAttempts = attempts_;
    return taken_;
  }
  uint64_t seq;
  if (scene_->lockstep) {
    seq = nextSeq_;
    Slot slot = slotOf(seq);
    const uint32_t stall = slot.repeat ? 0 : scene_->frames[slot.index].extras().stallMs;
    if (stall > 0) {
      const uint64_t epoch = interruptEpoch_;
      wake_.wait_for(lock.native(), std::chrono::milliseconds(stall),
                     [&]() REQUIRES(mutex_) { return interruptEpoch_ != epoch; });
    }
  } else {
    if (published_ <= nextSeq_) {
      Taken nothing = taken_;
      nothing.status = XN_STATUS_OK;
      return nothing;  // nothing new since the last take-in
    }
    seq = published_ - 1;  // a slow reader misses frames and gets the newest
  }
  Slot slot = slotOf(seq);
  ++attempts_;
  seenAttempts = attempts_;
  nextSeq_ = seq + 1;
  const SceneFrame& frame = scene_->frames[slot.index];
  if (!slot.repeat && frame.extras().failUpdate) {
    taken_.status = XN_STATUS_DEVICE_NOT_CONNECTED;
    return taken_;
  }
  taken_.status = XN_STATUS_OK;
  ++taken_.takes;
  taken_.frame = &frame;
  taken_.timestampUs = seq * 1000000ull / nominalFps();
  taken_.seq = seq;
  if (scene_->lockstep && frameLog_ >= 0) logFrame(seq, monotonicNs());
  return taken_;
}

int FrameSource::addListener(Listener listener) {
  checked::LockGuard lock(listenersMutex_);
  listeners_[++lastListener_] = std::move(listener);
  return lastListener_;
}

void FrameSource::removeListener(int id) {
  checked::LockGuard lock(listenersMutex_);
  listeners_.erase(id);
}

}  // namespace simsensor
