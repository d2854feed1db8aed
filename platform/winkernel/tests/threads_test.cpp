/*
 * Tests thread handles as waitable objects: unsignalled while the routine runs, signalled for good
 * once it ends, and closable at either time. An event passed as the parameter holds a thread in
 * its routine until the test lets it go.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "winkernel.h"

namespace {

DWORD Quick(LPVOID parameter) {
  static_cast<std::atomic<int>*>(parameter)->fetch_add(1);
  return 0;
}

DWORD WaitForGo(LPVOID parameter) {
  WaitForSingleObject(static_cast<HANDLE>(parameter), INFINITE);
  return 0;
}

TEST(Threads, HandleOfAnEndedThreadStaysSignalled) {
  std::atomic<int> ran{0};
  HANDLE thread = CreateThread(nullptr, 0, Quick, &ran, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  // This wait also keeps ran, a local variable, alive until the thread has finished with it.
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(ran.load(), 1);
  // Waiting again on a thread that ended long ago returns at once, every time.
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(thread, 1000), WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(thread));
  // The closed handle is no longer found, so the wait fails instead of timing out.
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_FAILED);
}

TEST(Threads, RunningThreadTimesOutUntilItEnds) {
  HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = CreateThread(nullptr, 0, WaitForGo, go, 0, nullptr);
  EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT);
  HANDLE both[2] = {go, thread};
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 20), WAIT_TIMEOUT);
  SetEvent(go);
  // The event is manual-reset: the thread's own wait leaves it signalled, so both objects can be
  // signalled together.
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 5000), WAIT_OBJECT_0);
  CloseHandle(thread);
  CloseHandle(go);
}

TEST(Threads, ClosingTheHandleOfARunningThreadLetsItFinish) {
  HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = CreateThread(nullptr, 0, WaitForGo, go, 0, nullptr);
  // The thread cannot have ended, since go is still unsignalled.
  EXPECT_TRUE(CloseHandle(thread));
  SetEvent(go);
  Sleep(50);  // the thread ends and reclaims itself
  CloseHandle(go);
}

TEST(Threads, NullRoutineCreatesNothing) {
  EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
}

}  // namespace
