// Kernel objects behind handles, shared by the event, thread and wait functions.
//
// All objects' states are guarded by one process-wide mutex, and every change of a signalled state
// wakes all waiters through one condition variable. Handles are numbers that index a table of live
// objects, so a stale or made-up handle is simply not found.
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "winkernel.h"

namespace winkernel {

struct KernelObject {
  enum class Kind { Event, Thread };
  explicit KernelObject(Kind k) : kind(k) {}
  virtual ~KernelObject() = default;

  const Kind kind;
  bool signalled = false;    // guarded by StateMutex()
  bool manualReset = true;   // events only; a thread's end stays signalled
};

struct ThreadObject : KernelObject {
  ThreadObject() : KernelObject(Kind::Thread) {}
  pthread_t thread{};
  bool handleClosed = false;  // guarded by StateMutex(): the thread detaches itself when it ends
};

std::mutex& StateMutex();
std::condition_variable& StateChanged();

// Enters an object into the handle table and returns its new handle.
HANDLE RegisterObject(std::shared_ptr<KernelObject> object);

// The object behind a handle, or null. Call with StateMutex() held.
std::shared_ptr<KernelObject> FindObjectLocked(HANDLE handle);

// Removes a handle from the table and returns its object, or null. Call with StateMutex() held.
std::shared_ptr<KernelObject> RemoveObjectLocked(HANDLE handle);

}  // namespace winkernel
