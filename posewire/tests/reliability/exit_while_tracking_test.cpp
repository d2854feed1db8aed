// A host that returns from main while the worker is still setting up or tracking must exit cleanly:
// exit code 0 and nothing on standard error (the sanitizers report there). The host is run many
// times, each time exiting at another moment of the worker's first 40 ms, where OpenNI loads the
// simulated sensor's module.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

extern char** environ;

namespace {

constexpr int kRuns = 600;
constexpr int kLatestExitUs = 40000;
constexpr auto kTimeBudget = std::chrono::seconds(60);

// Runs the host once; returns its wait status and what it wrote on standard error.
int RunHost(int exitAfterUs, std::string& errors) {
  char errPath[] = "/tmp/posewire-exit-host-XXXXXX";
  const int errFd = mkstemp(errPath);
  if (errFd < 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
  const std::string delay = std::to_string(exitAfterUs);
  char* argv[] = {const_cast<char*>(POSEWIRE_EXIT_HOST), const_cast<char*>(delay.c_str()), nullptr};
  pid_t pid = -1;
  int status = -1;
  if (posix_spawn(&pid, POSEWIRE_EXIT_HOST, &actions, nullptr, argv, environ) == 0) waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  close(errFd);
  std::ostringstream text;
  text << std::ifstream(errPath).rdbuf();
  errors = text.str();
  std::remove(errPath);
  return status;
}

TEST(ExitWhileTracking, HostThatReturnsFromMainRightAfterStartingExitsCleanly) {
  setenv("OPEN_NI_INSTALL_PATH", POSEWIRE_OPENNI_ROOT, 1);
  // Leak checks at each host's exit would take most of the time budget; OpenNI's own losses are
  // covered elsewhere. What counts here is a clean exit.
  const char* asan = std::getenv("ASAN_OPTIONS");
  setenv("ASAN_OPTIONS", (std::string(asan != nullptr ? asan : "") + ":detect_leaks=0").c_str(), 1);
  const auto deadline = std::chrono::steady_clock::now() + kTimeBudget;
  int runs = 0;
  for (; runs < kRuns && std::chrono::steady_clock::now() < deadline; ++runs) {
    const int exitAfterUs = (runs * 7919) % kLatestExitUs;  // spread over the first 40 ms
    std::string errors;
    const int status = RunHost(exitAfterUs, errors);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "run " << runs << ", exit after " << exitAfterUs << " us: status " << status << "\n"
        << errors;
    ASSERT_EQ(errors, "") << "run " << runs << ", exit after " << exitAfterUs << " us";
  }
  EXPECT_GE(runs, 100) << "too few runs within the time budget to mean anything";
}

}  // namespace
