#include <chrono>
#include <thread>
#include <vector>

#include "kernel_objects.h"

using namespace winkernel;

namespace {

// Index of the object that satisfies the wait, -1 if none yet; consumes auto-reset signals.
// Call with StateMutex() held.
int TakeSignalled(const std::vector<std::shared_ptr<KernelObject>>& objects, bool waitAll) {
  if (waitAll) {
    for (const auto& o : objects)
      if (!o->signalled) return -1;
    for (const auto& o : objects)
      if (o->kind == KernelObject::Kind::Event && !o->manualReset) o->signalled = false;
    return 0;
  }
  for (size_t i = 0; i < objects.size(); ++i) {
    KernelObject& o = *objects[i];
    if (!o.signalled) continue;
    if (o.kind == KernelObject::Kind::Event && !o.manualReset) o.signalled = false;
    return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

extern "C" DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                                        DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr) return WAIT_FAILED;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);

  std::unique_lock<std::mutex> lock(StateMutex());
  // Holding the objects keeps them alive even if another thread closes their handles meanwhile.
  std::vector<std::shared_ptr<KernelObject>> objects;
  objects.reserve(count);
  for (DWORD i = 0; i < count; ++i) {
    std::shared_ptr<KernelObject> object = FindObjectLocked(handles[i]);
    if (!object) return WAIT_FAILED;
    objects.push_back(std::move(object));
  }
  for (;;) {
    int index = TakeSignalled(objects, waitAll != FALSE);
    if (index >= 0) return WAIT_OBJECT_0 + static_cast<DWORD>(index);
    if (milliseconds == INFINITE) {
      StateChanged().wait(lock);
    } else if (StateChanged().wait_until(lock, deadline) == std::cv_status::timeout) {
      index = TakeSignalled(objects, waitAll != FALSE);
      return index >= 0 ? WAIT_OBJECT_0 + static_cast<DWORD>(index) : WAIT_TIMEOUT;
    }
  }
}

extern "C" DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}

extern "C" void Sleep(DWORD milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
