// The sensor's frame clock, shared by the depth node and the user node of one context.
//
// Threads: the reading thread calls update() from the nodes' UpdateData; in rate mode a clock
// thread publishes a new frame every 1/N s and calls the new-data listeners.
// Locks (each field says which one guards it; Clang checks them):
// - updateMutex_ lets one update() run at a time; it sleeps through a stall holding only that one
//   (mutex_ is released while it waits), so the nodes' other calls go on meanwhile.
// - mutex_ guards the clock's state and the last take-in.
// - listenersMutex_ guards the listeners; the clock thread calls them holding it, and no other.
// - logMutex_ serialises the frame log's lines.
// Order: updateMutex_ before mutex_; the others are never held together with another one. A node's
// own lock is never held while it calls in here.
//
// Frame log: when $SIMSENSOR_FRAME_LOG names a file, every frame that becomes available is appended
// to it as one line "SEQ INDEX NS" (sequence number from 0, scene frame index, CLOCK_MONOTONIC in
// ns): in rate mode when the clock publishes it, in lockstep when an update takes it in. Benchmarks
// use it to measure how long a frame takes to reach a host.
#pragma once

#include "scene.h"

#include "checked_mutex.h"

#include <XnStatus.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace simsensor {

class FrameSource {
 public:
  struct Taken {
    XnStatus status = 0;                // of the attempt that produced this state
    uint64_t takes = 0;                 // frames taken in so far; 0 = none yet
    const SceneFrame* frame = nullptr;  // the frame last taken in
    uint64_t timestampUs = 0;
    uint64_t seq = 0;  // the frame's place in the stream since the sensor started, from 0
  };

  explicit FrameSource(std::shared_ptr<const Scene> scene);
  ~FrameSource();
  FrameSource(const FrameSource&) = delete;
  FrameSource& operator=(const FrameSource&) = delete;

  const Scene& scene() const { return *scene_; }
  const std::shared_ptr<const Scene>& sharedScene() const { return scene_; }
  uint32_t nominalFps() const { return scene_->lockstep ? 30 : scene_->rate; }

  // Each generating node holds the clock running; the last one out stops and joins it.
  void startGenerating() EXCLUDES(mutex_);
  void stopGenerating() EXCLUDES(mutex_);

  // Whether an update would take in something new for a node that has seen `seenAttempts`.
  bool hasNewData(uint64_t seenAttempts) const EXCLUDES(mutex_);

  // One update of one node. The first node updated in a round takes in a frame; a node that is
  // behind (another node already made this round's attempt) only catches up to the same result.
  Taken update(uint64_t& seenAttempts) EXCLUDES(updateMutex_, mutex_);
  Taken current() const EXCLUDES(mutex_);

  // Called from the clock thread whenever a frame is published.
  using Listener = std::function<void()>;
  int addListener(Listener listener) EXCLUDES(listenersMutex_);
  void removeListener(int id) EXCLUDES(listenersMutex_);

 private:
  struct Slot {
    size_t index;
    bool repeat;  // the last frame held after the end of a scene that does not loop
  };
  Slot slotOf(uint64_t seq) const;
  void clockLoop(uint64_t epoch) EXCLUDES(mutex_);
  static uint64_t monotonicNs();
  void logFrame(uint64_t seq, uint64_t ns) EXCLUDES(logMutex_);
  bool waitStopped(checked::UniqueLock& lock, uint64_t ms) REQUIRES(mutex_);

  const std::shared_ptr<const Scene> scene_;
  checked::Mutex updateMutex_ ACQUIRED_BEFORE(mutex_);

  checked::Mutex logMutex_;
  int frameLog_ = -1;  // $SIMSENSOR_FRAME_LOG's descriptor, -1 when unset; set at construction

  mutable checked::Mutex mutex_;
  std::condition_variable wake_;
  int generating_ GUARDED_BY(mutex_) = 0;
  uint64_t stopEpoch_ GUARDED_BY(mutex_) = 0;       // bumped when the last node stops: ends the clock
  uint64_t interruptEpoch_ GUARDED_BY(mutex_) = 0;  // bumped whenever a node stops: ends a stalled update
  // Rate mode: frames the clock has delivered (seq published_ - 1 is newest).
  uint64_t published_ GUARDED_BY(mutex_) = 0;
  uint64_t nextSeq_ GUARDED_BY(mutex_) = 0;  // the sequence number the next take-in would start from
  uint64_t attempts_ GUARDED_BY(mutex_) = 0;
  Taken taken_ GUARDED_BY(mutex_);
  std::thread clock_ GUARDED_BY(mutex_);

  checked::Mutex listenersMutex_;
  std::map<int, Listener> listeners_ GUARDED_BY(listenersMutex_);
  int lastListener_ GUARDED_BY(listenersMutex_) = 0;
};

}  // namespace simsensor
