#include <pthread.h>

#include <cstdint>
#include <memory>
#include <new>

#include "kernel_objects.h"

using namespace winkernel;

namespace {

struct ThreadStart {
  LPTHREAD_START_ROUTINE routine;
  LPVOID parameter;
  ThreadObject* self;  // holds a reference for the thread's lifetime
};

void* RunThread(void* argument) {
  ThreadStart start = *static_cast<ThreadStart*>(argument);
  delete static_cast<ThreadStart*>(argument);
  start.routine(start.parameter);
  LockState();
  start.self->signalled = true;
  // Whoever comes second reclaims the thread: CloseHandle joins an ended thread, and a thread whose
  // handle is already closed detaches itself.
  if (start.self->handleClosed) pthread_detach(pthread_self());
  BroadcastStateChange();
  ReleaseObjectLocked(start.self);
  UnlockState();
  return nullptr;
}

}  // namespace

extern "C" HANDLE CreateThread(void* /*security*/, size_t /*stackSize*/, LPTHREAD_START_ROUTINE routine,
                               LPVOID parameter, DWORD /*flags*/, DWORD* threadId) {
  if (routine == nullptr) return nullptr;
  // Out of memory is a failure result, as on Windows, never an exception into a C caller.
  std::unique_ptr<ThreadObject> selfOwner(new (std::nothrow) ThreadObject);
  std::unique_ptr<ThreadStart> startOwner(new (std::nothrow)
                                              ThreadStart{routine, parameter, selfOwner.get()});
  if (selfOwner == nullptr || startOwner == nullptr) return nullptr;
  ThreadObject* self = selfOwner.release();
  ThreadStart* start = startOwner.release();
  self->references = 2;  // the handle table's and the thread's own
  LockState();
  // The handle exists before the thread runs, so the thread's end always finds its object.
  HANDLE handle = RegisterObjectLocked(self);
  if (handle == nullptr || pthread_create(&self->thread, nullptr, RunThread, start) != 0) {
    if (handle != nullptr) RemoveObjectLocked(handle);
    delete start;
    delete self;
    handle = nullptr;
  }
  UnlockState();
  if (handle != nullptr && threadId != nullptr)
    *threadId = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(handle));
  return handle;
}
