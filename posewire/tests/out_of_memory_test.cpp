// Out of memory on the host's thread: nothing may throw into a C host. The kernel layer's event and
// thread creation report it as their failure results, and a start that meets it stays Stopped (or
// runs, when the failure hit something it can do without) and leaks no handle.

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "kinect.h"

namespace {

// Allocations by operator new on this thread left before one fails; -1: none fails.
thread_local int t_allocationsBeforeFailure = -1;

bool NextAllocationFails() {
  if (t_allocationsBeforeFailure < 0) return false;
  return t_allocationsBeforeFailure-- == 0;
}

}  // namespace

void* operator new(std::size_t size) {
  void* p = NextAllocationFails() ? nullptr : std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return NextAllocationFails() ? nullptr : std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

DWORD Idle(LPVOID) { return 0; }

size_t HandlesLeft() {
  std::vector<HANDLE> hoard;
  for (HANDLE h; (h = CreateEventA(nullptr, TRUE, FALSE, nullptr)) != nullptr;) hoard.push_back(h);
  for (HANDLE h : hoard) CloseHandle(h);
  return hoard.size();
}

TEST(OutOfMemory, KernelCreationsReturnNullInsteadOfThrowing) {
  HANDLE event = reinterpret_cast<HANDLE>(1);
  t_allocationsBeforeFailure = 0;
  EXPECT_NO_THROW(event = CreateEventA(nullptr, TRUE, FALSE, nullptr));
  EXPECT_EQ(event, nullptr);
  for (int n : {0, 1}) {
    HANDLE thread = reinterpret_cast<HANDLE>(1);
    t_allocationsBeforeFailure = n;
    EXPECT_NO_THROW(thread = CreateThread(nullptr, 0, Idle, nullptr, 0, nullptr)) << n;
    EXPECT_EQ(thread, nullptr) << n;
  }
  t_allocationsBeforeFailure = -1;
}

TEST(OutOfMemory, StartThatRunsOutOfMemoryDoesNotThrowAndLeaksNothing) {
  const size_t handles = HandlesLeft();
  CKinect tracker;
  // Every allocation a start makes on the host's thread, failing in turn.
  for (int n = 0; n < 6; ++n) {
    int result = 0;
    t_allocationsBeforeFailure = n;
    EXPECT_NO_THROW(result = tracker.Init()) << "allocation " << n;
    t_allocationsBeforeFailure = -1;
    EXPECT_EQ(result, 1);
    EXPECT_EQ(tracker.UnInit(), 0);
  }
  EXPECT_EQ(tracker.Init(), 1);
  EXPECT_EQ(tracker.UnInit(), 0);
  EXPECT_EQ(HandlesLeft(), handles);
}

}  // namespace
