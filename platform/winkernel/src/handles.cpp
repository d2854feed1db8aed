/*
 * Keeps the process-wide table that turns opaque handles into reference-counted kernel objects,
 * with the one lock and condition variable that guard and announce their state. Looking a handle
 * up adds a reference, so the object outlives the closing of its handle until that reference is
 * released. Functions ending in Locked need the state lock held.
 */
#include <pthread.h>

#include <cstdint>

#include "kernel_objects.h"

namespace winkernel {
namespace {

constexpr std::uintptr_t kSlotBits = 10;
constexpr std::uintptr_t kSlots = std::uintptr_t{1} << kSlotBits;

pthread_mutex_t g_stateLock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t g_stateChanged = PTHREAD_COND_INITIALIZER;

struct Slot {
  KernelObject* object;
  std::uintptr_t generation;
};
Slot g_slots[kSlots];

// Handle value: (generation << kSlotBits | slot) + 1, so that no handle is null.
std::uintptr_t SlotOf(HANDLE handle, bool& valid) {
  auto value = reinterpret_cast<std::uintptr_t>(handle);
  valid = value != 0;
  if (!valid) return 0;
  // Slot 3 in generation 2 has the value (2 << 10 | 3) + 1 = 2052; taking 1 off gives back 2051,
  // low bits 3, high bits 2.
  value -= 1;
  std::uintptr_t slot = value & (kSlots - 1);
  valid = g_slots[slot].object != nullptr && g_slots[slot].generation == (value >> kSlotBits);
  return slot;
}

}  // namespace

void LockState() { pthread_mutex_lock(&g_stateLock); }
void UnlockState() { pthread_mutex_unlock(&g_stateLock); }
void BroadcastStateChange() { pthread_cond_broadcast(&g_stateChanged); }

// Call with the state lock held and recheck the condition afterwards, as wakeups can be spurious.
// The deadline is an absolute CLOCK_MONOTONIC time; false means timeout or error.
bool WaitStateChange(const struct timespec* deadline) {
  if (deadline == nullptr) return pthread_cond_wait(&g_stateChanged, &g_stateLock) == 0;
  return pthread_cond_clockwait(&g_stateChanged, &g_stateLock, CLOCK_MONOTONIC, deadline) == 0;
}

// Null when all 1024 slots are taken; the caller then still owns its reference.
HANDLE RegisterObjectLocked(KernelObject* object) {
  for (std::uintptr_t slot = 0; slot < kSlots; ++slot) {
    if (g_slots[slot].object != nullptr) continue;
    g_slots[slot].object = object;
    // A new generation per use keeps a closed handle from finding the slot's next object.
    std::uintptr_t generation = ++g_slots[slot].generation;
    return reinterpret_cast<HANDLE>(((generation << kSlotBits) | slot) + 1);
  }
  return nullptr;
}

KernelObject* AcquireObjectLocked(HANDLE handle) {
  bool valid = false;
  std::uintptr_t slot = SlotOf(handle, valid);
  if (!valid) return nullptr;
  g_slots[slot].object->references += 1;
  return g_slots[slot].object;
}

// The table's reference passes to the caller, who must release it.
KernelObject* RemoveObjectLocked(HANDLE handle) {
  bool valid = false;
  std::uintptr_t slot = SlotOf(handle, valid);
  if (!valid) return nullptr;
  KernelObject* object = g_slots[slot].object;
  g_slots[slot].object = nullptr;
  return object;
}

void ReleaseObjectLocked(KernelObject* object) {
  if (--object->references == 0) delete object;
}

}  // namespace winkernel

using namespace winkernel;

extern "C" BOOL CloseHandle(HANDLE handle) {
  bool join = false;
  pthread_t thread{};
  LockState();
  KernelObject* object = RemoveObjectLocked(handle);
  if (object == nullptr) {
    UnlockState();
    return FALSE;
  }
  if (object->kind == KernelObject::Kind::Thread) {
    auto* t = static_cast<ThreadObject*>(object);
    t->handleClosed = true;
    // An ended thread is reclaimed here; a running one detaches itself when it ends.
    join = t->signalled;
    // Copied out now because the release below may delete the object.
    thread = t->thread;
  }
  ReleaseObjectLocked(object);
  UnlockState();
  if (join) pthread_join(thread, nullptr);
  return TRUE;
}
