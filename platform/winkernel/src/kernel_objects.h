// Kernel objects behind handles, shared by the event, thread and wait functions.
//
// All objects' states are guarded by one process-wide mutex, and every change of a signalled state
// wakes all waiters through one condition variable. Handles index a fixed table of live objects and
// carry a generation count, so a stale or made-up handle is simply not found.
//
// The mutex, the condition variable and the table are plain static data that need no destruction:
// the layer leaves nothing behind when the library holding it is unloaded, and a thread that outlives
// static teardown at process exit still finds them intact.
#pragma once

#include <pthread.h>

#include "winkernel.h"

namespace winkernel {

struct KernelObject {
  enum class Kind { Event, Thread };
  explicit KernelObject(Kind k) : kind(k) {}
  virtual ~KernelObject() = default;

  const Kind kind;
  // All below guarded by the state lock.
  int references = 1;  // the handle table's, plus one per waiter and per running thread
  bool signalled = false;
  bool manualReset = true;  // events only; a thread's end stays signalled
};

struct ThreadObject : KernelObject {
  ThreadObject() : KernelObject(Kind::Thread) {}
  pthread_t thread{};
  bool handleClosed = false;  // the thread detaches itself when it ends
};

// The state lock and the condition variable every signal is broadcast on (CLOCK_MONOTONIC waits).
void LockState();
void UnlockState();
void BroadcastStateChange();
// Waits for a state change until the monotonic deadline (null: no deadline); false on time-out.
bool WaitStateChange(const struct timespec* deadline);

// Enters an object into the handle table and returns its handle, or null when the table is full.
HANDLE RegisterObjectLocked(KernelObject* object);
// The object behind a handle with one more reference, or null. Call with the state lock held.
KernelObject* AcquireObjectLocked(HANDLE handle);
// Removes a handle from the table and returns its object (still holding the table's reference).
KernelObject* RemoveObjectLocked(HANDLE handle);
// Drops one reference; the last one deletes the object. Call with the state lock held.
void ReleaseObjectLocked(KernelObject* object);

}  // namespace winkernel
