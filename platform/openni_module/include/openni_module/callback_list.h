// Subscribers of one kind of node event. Several subscribers may register (OpenNI registers its
// own on every node). Handlers are called without the list's lock held, so they may call back into
// the node and register or unregister, themselves or others.
//
// A subscriber frees its cookie once its unregistration returns, so from then on it is never
// called: a raise checks each entry is still registered just before calling it, and remove() waits
// for a call of that entry still running on another thread (not on its own: a handler may
// unregister itself, or another handler of the same raise).
#pragma once

#include "checked_mutex.h"

#include <XnModuleInterface.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

namespace openni_module {

template <typename Handlers>
class CallbackList {
 public:
  XnStatus add(const Handlers& handlers, void* cookie, XnCallbackHandle& handle) {
    checked::LockGuard lock(mutex_);
    uintptr_t id = ++lastId_;
    entries_.push_back({id, handlers, cookie});
    handle = reinterpret_cast<XnCallbackHandle>(id);
    return XN_STATUS_OK;
  }

  // Once this returns the subscriber is not called again and no call of it is running, except
  // one on this thread (the handler that is unregistering).
  void remove(XnCallbackHandle handle) {
    checked::UniqueLock lock(mutex_);
    uintptr_t id = reinterpret_cast<uintptr_t>(handle);
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.id == id; });
    if (it == entries_.end()) return;
    entries_.erase(it);
    const std::thread::id self = std::this_thread::get_id();
    callEnded_.wait(lock.native(), [&]() REQUIRES(mutex_) {
      return std::none_of(running_.begin(), running_.end(),
                          [&](const Running& r) { return r.id == id && r.thread != self; });
    });
  }

  // Calls f(handlers, cookie) for every subscriber registered when the raise starts and still
  // registered when its turn comes; the caller must hold none of the node's locks.
  template <typename F>
  void raise(F&& f) const {
    std::vector<uintptr_t> ids;
    {
      checked::LockGuard lock(mutex_);
      ids.reserve(entries_.size());
      for (const Entry& e : entries_) ids.push_back(e.id);
    }
    const std::thread::id self = std::this_thread::get_id();
    for (uintptr_t id : ids) {
      Entry e;
      {
        checked::LockGuard lock(mutex_);
        auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& x) { return x.id == id; });
        if (it == entries_.end()) continue;
        e = *it;
        running_.push_back({id, self});
      }
      f(e.handlers, e.cookie);
      {
        checked::LockGuard lock(mutex_);
        running_.erase(std::find_if(running_.begin(), running_.end(),
                                    [&](const Running& r) { return r.id == id && r.thread == self; }));
      }
      callEnded_.notify_all();
    }
  }

 private:
  struct Entry {
    uintptr_t id;
    Handlers handlers;
    void* cookie;
  };
  // A handler being called now, and by which thread.
  struct Running {
    uintptr_t id;
    std::thread::id thread;
  };
  mutable checked::Mutex mutex_;
  mutable std::condition_variable callEnded_;
  std::vector<Entry> entries_ GUARDED_BY(mutex_);
  mutable std::vector<Running> running_ GUARDED_BY(mutex_);
  uintptr_t lastId_ GUARDED_BY(mutex_) = 0;
};

// A plain "something changed" subscription (new data, generation running, ...).
using StateCallbacks = CallbackList<XnModuleStateChangedHandler>;

inline void raiseState(const StateCallbacks& list) {
  list.raise([](XnModuleStateChangedHandler h, void* cookie) {
    if (h) h(cookie);
  });
}

}  // namespace openni_module
