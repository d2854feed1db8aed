#include <gtest/gtest.h>

#include <thread>

#include "winkernel.h"

namespace {

TEST(CriticalSection, OwnerMayEnterAgainAndOthersWaitUntilFullyLeft) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  EnterCriticalSection(&section);
  EnterCriticalSection(&section);  // recursive, as on Windows
  int counter = 0;
  std::thread other([&] {
    EnterCriticalSection(&section);
    counter += 1;
    LeaveCriticalSection(&section);
  });
  Sleep(20);
  LeaveCriticalSection(&section);
  Sleep(20);
  counter += 10;  // still held once: the other thread cannot have run yet
  EXPECT_EQ(counter, 10);
  LeaveCriticalSection(&section);
  other.join();
  EXPECT_EQ(counter, 11);
  DeleteCriticalSection(&section);
}

}  // namespace
