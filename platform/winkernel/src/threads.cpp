#include <pthread.h>

#include "kernel_objects.h"

using namespace winkernel;

namespace {

struct ThreadStart {
  LPTHREAD_START_ROUTINE routine;
  LPVOID parameter;
  std::shared_ptr<ThreadObject> self;
};

void* RunThread(void* argument) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(argument));
  start->routine(start->parameter);
  std::shared_ptr<ThreadObject> self = std::move(start->self);
  start.reset();
  std::lock_guard<std::mutex> lock(StateMutex());
  self->signalled = true;
  // Whoever comes second reclaims the thread: CloseHandle joins an ended thread, and a thread whose
  // handle is already closed detaches itself.
  if (self->handleClosed) pthread_detach(pthread_self());
  StateChanged().notify_all();
  return nullptr;
}

}  // namespace

extern "C" HANDLE CreateThread(void* /*security*/, size_t /*stackSize*/, LPTHREAD_START_ROUTINE routine,
                               LPVOID parameter, DWORD /*flags*/, DWORD* threadId) {
  if (routine == nullptr) return nullptr;
  auto self = std::make_shared<ThreadObject>();
  auto* start = new ThreadStart{routine, parameter, self};
  // The handle exists before the thread runs, so the thread's end always finds its object.
  HANDLE handle = RegisterObject(self);
  {
    std::lock_guard<std::mutex> lock(StateMutex());
    if (pthread_create(&self->thread, nullptr, RunThread, start) != 0) {
      delete start;
      RemoveObjectLocked(handle);
      return nullptr;
    }
  }
  if (threadId != nullptr) *threadId = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(handle));
  return handle;
}
