// simsensor-scene [--scene NAME | --osceleton RECORDING] [FILE] - writes one of the built-in
// scenes as a scene file (standard output without FILE): the default scene, as a starting point
// for scenes of one's own, or one of the scenes for testing a user tracker; or a depth-only scene
// that draws the people of an OSCeleton skeleton recording.
#include "default_scene.h"
#include "example_scenes.h"
#include "osceleton.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

namespace {

struct Named {
  const char* name;
  simsensor::Scene (*make)();
} const kScenes[] = {
    {"default", simsensor::makeDefaultScene},
    {"furnished-room", simsensor::makeFurnishedRoomScene},
    {"walk-behind", simsensor::makeWalkBehindScene},
};

int usage(const char* program) {
  std::fprintf(stderr,
               "usage: %s [--scene default|furnished-room|walk-behind | --osceleton RECORDING] [FILE]\n",
               program);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const Named* chosen = &kScenes[0];
  const char* recording = nullptr;
  int arg = 1;
  if (arg < argc && std::strcmp(argv[arg], "--osceleton") == 0) {
    if (arg + 1 >= argc) return usage(argv[0]);
    recording = argv[arg + 1];
    arg += 2;
  } else if (arg < argc && std::strcmp(argv[arg], "--scene") == 0) {
    if (arg + 1 >= argc) return usage(argv[0]);
    chosen = nullptr;
    for (const Named& n : kScenes)
      if (std::strcmp(argv[arg + 1], n.name) == 0) chosen = &n;
    if (chosen == nullptr) return usage(argv[0]);
    arg += 2;
  }
  if (argc - arg > 1 || (arg < argc && argv[arg][0] == '-')) return usage(argv[0]);
  std::string text;
  if (recording != nullptr) {
    std::vector<simsensor::SceneFrame> frames;
    std::string error;
    if (!simsensor::readOsceleton(recording, frames, error)) {
      std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
      return 1;
    }
    text = simsensor::formatScene(simsensor::makeOsceletonScene(std::move(frames)));
  } else {
    text = simsensor::formatScene(chosen->make());
  }
  if (arg == argc) {
    std::cout << text;
    return std::cout ? 0 : 1;
  }
  std::ofstream out(argv[arg], std::ios::binary);
  out << text;
  if (!out.flush()) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[arg]);
    return 1;
  }
  return 0;
}
