#include "scene_source.h"

#include "default_scene.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace simsensor {

std::shared_ptr<const Scene> loadNodeScene(const char* configDir) {
  std::string path;
  if (const char* env = std::getenv(kSceneEnv); env != nullptr && *env != '\0') {
    path = env;
  } else if (configDir != nullptr && *configDir != '\0') {
    std::string candidate = std::string(configDir) + "/" + kConfigSceneName;
    struct stat st;
    if (::stat(candidate.c_str(), &st) == 0) path = candidate;
  }
  if (path.empty()) return std::make_shared<const Scene>(makeDefaultScene());

  auto scene = std::make_shared<Scene>();
  SceneError error;
  if (!loadSceneFile(path, *scene, error)) {
    std::fprintf(stderr, "simsensor: cannot use the scene: %s\n", error.message().c_str());
    return nullptr;
  }
  return scene;
}

}  // namespace simsensor
