// Peak memory of reading a scene file, against the file's size, for scenes just under the 64 MiB
// limit made of the statements that cost the most memory per byte of file. Each scene is read in a
// child process of its own; its peak resident size (ru_maxrss) less that of a child that reads
// nothing is what the reading took.
#include "scene.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

constexpr size_t kTargetBytes = simsensor::kMaxSceneBytes - 4096;  // just under the limit

// A user line with the shortest coordinates there are.
std::string ShortUser(int id) {
  std::string line = "user " + std::to_string(id);
  for (int i = 0; i < 3 * simsensor::kJointCount; ++i) line += " 0";
  return line + "\n";
}

std::string Fill(const std::string& frame) {
  std::string text = "scene 1\n";
  text.reserve(kTargetBytes);
  while (text.size() + frame.size() <= kTargetBytes) text += frame;
  return text;
}

// Peak resident KiB of a child that reads the scene at `path`, or does nothing (the baseline).
long PeakKiB(const std::string& path, bool read) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (read) {
      simsensor::Scene scene;
      simsensor::SceneError error;
      if (!simsensor::loadSceneFile(path, scene, error)) {
        std::fprintf(stderr, "%s\n", error.message().c_str());
        _exit(1);
      }
    }
    _exit(0);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss;
}

}  // namespace

int main() {
  struct Kind {
    const char* name;
    std::string frame;
  } kinds[] = {
      {"empty frames", "frame\n"},
      {"1 user a frame", "frame\n" + ShortUser(1)},
      {"15 users a frame",
       [] {
         std::string f = "frame\n";
         for (int u = 1; u <= 15; ++u) f += ShortUser(u);
         return f;
       }()},
  };
  const std::string path = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                           std::string("/scene_memory_") + std::to_string(getpid()) + ".scene";
  for (const Kind& k : kinds) {
    const std::string text = Fill(k.frame);
    std::ofstream(path, std::ios::binary) << text;
    const long base = PeakKiB(path, false);
    const long peak = PeakKiB(path, true);
    if (base < 0 || peak < 0) return 1;
    const double fileMiB = text.size() / 1048576.0, readMiB = (peak - base) / 1024.0;
    std::printf("scene    %-16s %5.1f MiB file: peak resident +%6.1f MiB while read (%.1f x the file)\n",
                k.name, fileMiB, readMiB, readMiB / fileMiB);
  }
  std::remove(path.c_str());
  return 0;
}
