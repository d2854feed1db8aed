// Subscribers of one kind of node event. Several subscribers may register (OpenNI registers its
// own on every node). Events are raised on a copy of the list taken under the list's own lock, so
// handlers may call back into the node, and even unregister, without deadlock.
#pragma once

#include "checked_mutex.h"

#include <XnModuleInterface.h>

#include <cstdint>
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

  void remove(XnCallbackHandle handle) {
    checked::LockGuard lock(mutex_);
    uintptr_t id = reinterpret_cast<uintptr_t>(handle);
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
      if (it->id == id) {
        entries_.erase(it);
        return;
      }
  }

  // Calls f(handlers, cookie) for every subscriber; the caller must hold none of the node's locks.
  template <typename F>
  void raise(F&& f) const {
    std::vector<Entry> copy;
    {
      checked::LockGuard lock(mutex_);
      copy = entries_;
    }
    for (const Entry& e : copy) f(e.handlers, e.cookie);
  }

 private:
  struct Entry {
    uintptr_t id;
    Handlers handlers;
    void* cookie;
  };
  mutable checked::Mutex mutex_;
  std::vector<Entry> entries_ GUARDED_BY(mutex_);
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
