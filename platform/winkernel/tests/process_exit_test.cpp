// The slim lock, the loader's count and the run at exit: what the library's stop at process exit
// is built on.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "winkernel.h"

namespace {

SRWLOCK g_lock = SRWLOCK_INIT;  // statically initialised, never destroyed
int g_counter GUARDED_BY(g_lock) = 0;

TEST(SlimLock, ExcludesOtherThreads) {
  constexpr int kThreads = 4, kRounds = 10000;
  std::thread threads[kThreads];
  for (std::thread& t : threads)
    t = std::thread([] {
      for (int i = 0; i < kRounds; ++i) {
        AcquireSRWLockExclusive(&g_lock);
        const int seen = g_counter;
        std::this_thread::yield();
        g_counter = seen + 1;
        ReleaseSRWLockExclusive(&g_lock);
      }
    });
  for (std::thread& t : threads) t.join();
  AcquireSRWLockExclusive(&g_lock);
  EXPECT_EQ(g_counter, kThreads * kRounds);
  ReleaseSRWLockExclusive(&g_lock);
}

TEST(LoadCount, GrowsWhenASharedObjectIsLoaded) {
  const unsigned long long before = GetLoadCount();
  EXPECT_GT(before, 0u);
  EXPECT_EQ(GetLoadCount(), before);
  HMODULE module = LoadLibraryW(WINKERNEL_TEST_MODULE);
  ASSERT_NE(module, nullptr);
  EXPECT_GT(GetLoadCount(), before);
  FreeLibrary(module);
}

// Registrations run at exit, newest first, before the static objects constructed before them are
// destroyed.
TEST(RunAtExit, RunsAtExitNewestFirst) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    static int fd = pipeFds[1];
    auto say = [](void* text) { (void)!write(fd, text, 1); };
    if (!RegisterAtExitOrUnload(say, const_cast<char*>("a")) ||
        !RegisterAtExitOrUnload(say, const_cast<char*>("b")))
      _exit(2);
    exit(0);
  }
  close(pipeFds[1]);
  char got[4] = {};
  ssize_t n = 0, total = 0;
  while ((n = read(pipeFds[0], got + total, sizeof got - 1 - total)) > 0) total += n;
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_STREQ(got, "ba");
}

}  // namespace
