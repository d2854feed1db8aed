// The generation plumbing every OpenNI generator node of ours has in common: start and stop, the
// generation-running and new-data subscriptions, timestamp and frame id, and the first half of
// UpdateData (taking in from the node's frame feed). A node derives from Generator<Feed> beside its
// OpenNI interface and writes only what is its own: GetDataSize, the second half of UpdateData and
// its type's calls.
//
//   class MyNode : public openni_module::Generator<MyFeed>, public virtual xn::ModuleUserGenerator {
//     MyNode(std::shared_ptr<MyFeed> feed) : Generator(std::move(feed)) {}
//     ~MyNode() override { stopBeforeDestruction(); }
//     XnStatus UpdateData() override {
//       const Pulled pulled = pull();          // no lock held: the feed may block
//       checked::LockGuard lock(mutex_);
//       if (!accept(pulled)) return pulled.taken.status;
//       ...take in pulled.taken (mutex_ held), then raise events with the lock released...
//     }
//   };
//
// The feed is what the node reads frames from (a sensor's clock, the depth node a tracker reads),
// shared by the nodes of one context. It needs:
//   void startGenerating();  void stopGenerating();      one call per node that starts or stops
//   bool hasNewData(uint64_t seenAttempts) const;          would an update bring something new
//   Taken update(uint64_t& seenAttempts);                  one update of one node (may block)
//   int addListener(std::function<void()>);  void removeListener(int);   new-data notifications
// where Taken has at least `XnStatus status`, `uint64_t takes` (frames taken in so far, the frame
// id) and `uint64_t timestampUs`. seenAttempts is the node's own count of the feed's update
// attempts, kept here.
//
// Locks: mutex_ guards the fields below and whatever the node marks GUARDED_BY(mutex_). Events are
// raised with mutex_ released (handlers call straight back into the node), and the feed is called
// with mutex_ released too: a node's mutex_ is never held while another lock is taken.
#pragma once

#include "openni_module/callback_list.h"

#include "checked_mutex.h"

#include <XnModuleCppInterface.h>
#include <XnStatusCodes.h>

#include <cstdint>
#include <memory>
#include <utility>

namespace openni_module {

template <typename Feed>
class Generator : public virtual xn::ModuleGenerator {
 public:
  using Taken = typename Feed::Taken;

  explicit Generator(std::shared_ptr<Feed> feed) : feed_(std::move(feed)) {
    listener_ = feed_->addListener([this] { raiseState(newData_); });
  }

  XnStatus StartGenerating() override {
    {
      checked::LockGuard lock(mutex_);
      if (generating_) return XN_STATUS_OK;
      generating_ = true;
      ++generationStarts_;
    }
    feed_->startGenerating();
    raiseState(generationRunning_);
    return XN_STATUS_OK;
  }

  XnBool IsGenerating() override {
    checked::LockGuard lock(mutex_);
    return generating_;
  }

  void StopGenerating() override {
    {
      checked::LockGuard lock(mutex_);
      if (!generating_) return;
      generating_ = false;
    }
    feed_->stopGenerating();
    raiseState(generationRunning_);
  }

  XnStatus RegisterToGenerationRunningChange(XnModuleStateChangedHandler h, void* cookie,
                                             XnCallbackHandle& cb) override {
    return generationRunning_.add(h, cookie, cb);
  }
  void UnregisterFromGenerationRunningChange(XnCallbackHandle cb) override { generationRunning_.remove(cb); }
  XnStatus RegisterToNewDataAvailable(XnModuleStateChangedHandler h, void* cookie,
                                      XnCallbackHandle& cb) override {
    return newData_.add(h, cookie, cb);
  }
  void UnregisterFromNewDataAvailable(XnCallbackHandle cb) override { newData_.remove(cb); }

  XnBool IsNewDataAvailable(XnUInt64& timestamp) override {
    uint64_t seen;
    {
      checked::LockGuard lock(mutex_);
      seen = seenAttempts_;
      timestamp = timestampUs_;
    }
    return feed_->hasNewData(seen);
  }

  XnUInt64 GetTimestamp() override {
    checked::LockGuard lock(mutex_);
    return timestampUs_;
  }

  XnUInt32 GetFrameID() override {
    checked::LockGuard lock(mutex_);
    return static_cast<XnUInt32>(takes_);
  }

 protected:
  // What one update brought from the feed, before the node takes it in.
  struct Pulled {
    Taken taken;
    uint64_t seenAttempts;
  };

  // First half of UpdateData, with no lock held: one update of this node from the feed.
  Pulled pull() EXCLUDES(mutex_) {
    Pulled pulled;
    {
      checked::LockGuard lock(mutex_);
      pulled.seenAttempts = seenAttempts_;
    }
    pulled.taken = feed_->update(pulled.seenAttempts);
    return pulled;
  }

  // Records the update; true when it took in a new frame, which the node then takes in under the
  // same lock. False for a failed attempt or nothing new: UpdateData returns pulled.taken.status.
  bool accept(const Pulled& pulled) REQUIRES(mutex_) {
    seenAttempts_ = pulled.seenAttempts;
    if (pulled.taken.status != XN_STATUS_OK || pulled.taken.takes == takes_) return false;
    takes_ = pulled.taken.takes;
    timestampUs_ = pulled.taken.timestampUs;
    return true;
  }

  // For the node's destructor. OpenNI does not always stop a node before destroying it. Stopping
  // first means that, once the last node is gone, the feed has stopped and raises nothing more.
  void stopBeforeDestruction() EXCLUDES(mutex_) {
    bool wasGenerating;
    {
      checked::LockGuard lock(mutex_);
      wasGenerating = generating_;
      generating_ = false;
    }
    if (wasGenerating) feed_->stopGenerating();
    feed_->removeListener(listener_);
  }

  const std::shared_ptr<Feed>& feed() const { return feed_; }

  mutable checked::Mutex mutex_;
  uint64_t takes_ GUARDED_BY(mutex_) = 0;             // frames taken in; the frame id
  uint64_t timestampUs_ GUARDED_BY(mutex_) = 0;       // of the frame last taken in, µs
  uint64_t generationStarts_ GUARDED_BY(mutex_) = 0;  // how often generation was started

 private:
  const std::shared_ptr<Feed> feed_;
  int listener_ = 0;
  bool generating_ GUARDED_BY(mutex_) = false;
  uint64_t seenAttempts_ GUARDED_BY(mutex_) = 0;
  StateCallbacks newData_, generationRunning_;
};

}  // namespace openni_module
