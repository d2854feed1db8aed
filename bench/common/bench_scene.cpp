#include "bench_scene.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace bench {

std::vector<float> Joints(const Person& person, int k) {
  std::vector<float> xyz;
  for (int j = 1; j <= 24; ++j) {
    // Every joint distinct; the waist (4) at the person's place.
    const bool waist = j == 4;
    xyz.push_back(waist ? person.x : person.x + 100.0f + 41.0f * static_cast<float>(j));
    xyz.push_back((waist ? 1000.0f : 1500.0f - 53.0f * static_cast<float>(j)) + kFrameStepMm * static_cast<float>(k));
    xyz.push_back(waist ? person.z : person.z + 11.0f * static_cast<float>(j));
  }
  return xyz;
}

std::string CodedScene(const std::vector<std::string>& header, const std::vector<Person>& people, int frames,
                       bool moving) {
  std::ostringstream out;
  out.precision(9);
  out << "scene 1\n";
  for (const auto& h : header) out << h << '\n';
  for (int k = 0; k < frames; ++k) {
    out << "frame\n";
    for (const Person& p : people) {
      out << "user " << p.id;
      for (float v : Joints(p, moving ? k : 0)) out << ' ' << v;
      out << '\n';
    }
  }
  return out.str();
}

std::string WriteTempFile(const std::string& text, const char* stem) {
  std::string pattern = std::string("/tmp/") + stem + "-XXXXXX";
  std::vector<char> path(pattern.begin(), pattern.end());
  path.push_back('\0');
  const int fd = mkstemp(path.data());
  if (fd < 0) {
    std::perror("mkstemp");
    std::exit(2);
  }
  close(fd);
  std::ofstream(path.data()) << text;
  return path.data();
}

void UseSensor(const std::string& scenePath) {
  setenv("OPEN_NI_INSTALL_PATH", POSEWIRE_OPENNI_ROOT, 1);
  setenv("SIMSENSOR_SCENE", scenePath.c_str(), 1);
}

void UseEmptyRegistry() { setenv("OPEN_NI_INSTALL_PATH", POSEWIRE_OPENNI_EMPTY_ROOT, 1); }

int FrameShown(const SkeletonJoint frame[SKELETON_JOINT_COUNT], const Person& person) {
  if (frame[3].w == 0.0f) return -1;
  // Slot 3 is the head, OpenNI joint 1.
  const double headMm = static_cast<double>(frame[3].y) * 1000.0;
  const double base = Joints(person, 0)[1];
  return static_cast<int>(std::lround((headMm - base) / kFrameStepMm));
}

}  // namespace bench
