/*
 * Tests events and waits through the public calls, with real threads and short sleeps. The cases
 * cover time-outs, the difference between manual and auto reset, which index a multiple wait
 * reports, and the refusal of bad handles and arguments.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "winkernel.h"

namespace {

using Clock = std::chrono::steady_clock;

long ElapsedMs(Clock::time_point since) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

TEST(Events, UnsignalledWaitTimesOutAfterItsTime) {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  auto start = Clock::now();
  EXPECT_EQ(WaitForSingleObject(event, 50), WAIT_TIMEOUT);
  // The lower bound leaves 5 ms of tolerance below the requested 50, and there is no upper bound,
  // since a busy machine may wake the thread late.
  EXPECT_GE(ElapsedMs(start), 45);
  EXPECT_TRUE(CloseHandle(event));
}

TEST(Events, InitialStateAndResetAreHonoured) {
  HANDLE event = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ResetEvent(event));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  CloseHandle(event);
}

TEST(Events, ManualResetReleasesEveryWaiterAndStaysSignalled) {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i)
    waiters.emplace_back([&] {
      if (WaitForSingleObject(event, INFINITE) == WAIT_OBJECT_0) ++released;
    });
  // Gives the waiters time to block. One that starts late still passes, because the event stays
  // signalled.
  Sleep(20);
  EXPECT_TRUE(SetEvent(event));
  for (auto& t : waiters) t.join();
  EXPECT_EQ(released.load(), 4);
  // Two successful polls in a row show that a wait does not consume a manual-reset signal.
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  CloseHandle(event);
}

TEST(Events, AutoResetReleasesOneWaiterPerSignal) {
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
      // A waiter left without a signal gives up after two seconds and is not counted.
      if (WaitForSingleObject(event, 2000) == WAIT_OBJECT_0) ++released;
    });
  Sleep(20);
  SetEvent(event);
  // Leaves time for a wrongly released second waiter to show up in the count.
  Sleep(100);
  EXPECT_EQ(released.load(), 1);
  SetEvent(event);
  while (released.load() < 2) Sleep(1);
  SetEvent(event);  // a signal given while still signalled would be lost, as on Windows
  for (auto& t : waiters) t.join();
  EXPECT_EQ(released.load(), 3);
  // The third waiter consumed the last signal, so nothing is left for this poll.
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  CloseHandle(event);
}

TEST(Waits, MultipleObjectsReportTheFirstSignalledIndex) {
  HANDLE events[3] = {CreateEventA(nullptr, TRUE, FALSE, nullptr),
                      CreateEventA(nullptr, TRUE, FALSE, nullptr),
                      CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 10), WAIT_TIMEOUT);
  SetEvent(events[2]);
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 10), WAIT_OBJECT_0 + 2);
  SetEvent(events[1]);
  // Events 1 and 2 are now both signalled, and the lower index is reported although 2 was set
  // first.
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 10), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(3, events, TRUE, 10), WAIT_TIMEOUT);
  SetEvent(events[0]);
  // A satisfied wait for all reports index 0, whichever event was signalled last.
  EXPECT_EQ(WaitForMultipleObjects(3, events, TRUE, 10), WAIT_OBJECT_0);
  for (HANDLE e : events) CloseHandle(e);
}

TEST(Waits, BadHandlesAndArgumentsFailWithoutCrashing) {
  HANDLE closed = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  ASSERT_TRUE(CloseHandle(closed));
  // Neither value came from the handle table: one is an arbitrary number, the other has all bits
  // set.
  HANDLE madeUp = reinterpret_cast<HANDLE>(0x12345);
  HANDLE invalid = reinterpret_cast<HANDLE>(~static_cast<uintptr_t>(0));
  for (HANDLE h : {static_cast<HANDLE>(nullptr), closed, madeUp, invalid}) {
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_FAILED);
    // Even without a time limit a bad handle must fail at once; waiting for it would hang the
    // test.
    EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_FAILED);
    EXPECT_FALSE(SetEvent(h));
    EXPECT_FALSE(CloseHandle(h));
  }
  HANDLE good = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  HANDLE mixed[2] = {good, nullptr};
  // One unusable handle fails the whole call, even though the other is already signalled and would
  // satisfy a wait for any.
  EXPECT_EQ(WaitForMultipleObjects(2, mixed, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(WaitForMultipleObjects(0, mixed, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(WaitForMultipleObjects(1, nullptr, FALSE, 0), WAIT_FAILED);
  // Named events are refused.
  EXPECT_EQ(CreateEventA(nullptr, TRUE, FALSE, "named"), nullptr);
  CloseHandle(good);
}

}  // namespace
