/*
 * Implements the waits and Sleep on the monotonic clock. A wait takes a reference to each object,
 * then alternates between testing the signals and sleeping on the shared state change, all under
 * the state lock, and finally drops its references.
 */
#include <time.h>

#include "kernel_objects.h"

using namespace winkernel;

namespace {

// Index of the object that satisfies the wait, -1 if none yet; consumes auto-reset signals.
// Call with the state lock held.
int TakeSignalled(KernelObject* const* objects, DWORD count, bool waitAll) {
  if (waitAll) {
    // Checks everything before consuming anything, so an incomplete wait-for-all leaves auto-reset
    // events signalled for other waiters.
    for (DWORD i = 0; i < count; ++i)
      if (!objects[i]->signalled) return -1;
    for (DWORD i = 0; i < count; ++i)
      if (objects[i]->kind == KernelObject::Kind::Event && !objects[i]->manualReset)
        objects[i]->signalled = false;
    return 0;
  }
  // The lowest signalled index wins, and later objects keep their signals.
  for (DWORD i = 0; i < count; ++i) {
    KernelObject& o = *objects[i];
    if (!o.signalled) continue;
    if (o.kind == KernelObject::Kind::Event && !o.manualReset) o.signalled = false;
    return static_cast<int>(i);
  }
  return -1;
}

struct timespec DeadlineAfter(DWORD milliseconds) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  t.tv_sec += milliseconds / 1000;
  t.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
  // Both parts are below one second, so one carry is enough: 10.7 s plus 1500 ms gives 11 s and
  // 1200000000 ns, which becomes 12.2 s.
  if (t.tv_nsec >= 1000000000L) {
    t.tv_sec += 1;
    t.tv_nsec -= 1000000000L;
  }
  return t;
}

}  // namespace

extern "C" DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                                        DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr) return WAIT_FAILED;
  // An absolute deadline keeps wake-ups for unrelated objects from extending the wait. For
  // INFINITE it is computed but not used.
  const struct timespec deadline = DeadlineAfter(milliseconds == INFINITE ? 0 : milliseconds);

  // The references taken here keep the objects alive even if their handles are closed meanwhile.
  KernelObject* objects[MAXIMUM_WAIT_OBJECTS];
  DWORD result = WAIT_FAILED;
  DWORD held = 0;
  LockState();
  for (; held < count; ++held) {
    objects[held] = AcquireObjectLocked(handles[held]);
    if (objects[held] == nullptr) break;
  }
  if (held == count) {
    for (;;) {
      int index = TakeSignalled(objects, count, waitAll != FALSE);
      if (index >= 0) {
        result = WAIT_OBJECT_0 + static_cast<DWORD>(index);
        break;
      }
      if (!WaitStateChange(milliseconds == INFINITE ? nullptr : &deadline)) {
        // A signal may have arrived between the time-out and regaining the lock, so it is tested
        // once more.
        index = TakeSignalled(objects, count, waitAll != FALSE);
        result = index >= 0 ? WAIT_OBJECT_0 + static_cast<DWORD>(index) : WAIT_TIMEOUT;
        break;
      }
    }
  }
  // After a bad handle, held counts just the objects acquired before it.
  for (DWORD i = 0; i < held; ++i) ReleaseObjectLocked(objects[i]);
  UnlockState();
  return result;
}

extern "C" DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}

extern "C" void Sleep(DWORD milliseconds) {
  const struct timespec deadline = DeadlineAfter(milliseconds);
  // A signal handler can interrupt the sleep; repeating it with the same absolute deadline adds no
  // extra time.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) != 0) {
  }
}
