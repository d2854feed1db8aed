/*
 * Decides which scene a node plays and loads it. Loading and the depth-only query both get their
 * path from nodeScenePath, so they follow the same order of precedence. The query comes without a
 * configuration folder, so it first recovers one by finding this module's own entry in OpenNI's
 * registry. Nothing is cached: each call looks at the environment and the files afresh.
 */
#include "scene_source.h"

#include "default_scene.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace simsensor {

std::string nodeScenePath(const char* configDir) {
  // An empty variable counts as unset. A path given here is not checked for existence, so a wrong
  // one fails in loadNodeScene instead of falling back to the default scene.
  if (const char* env = std::getenv(kSceneEnv); env != nullptr && *env != '\0') return env;
  if (configDir != nullptr && *configDir != '\0') {
    std::string candidate = std::string(configDir) + "/" + kConfigSceneName;
    struct stat st;
    if (::stat(candidate.c_str(), &st) == 0) return candidate;
  }
  return "";
}

NodeScene loadNodeScene(const char* configDir) {
  const std::string path = nodeScenePath(configDir);
  if (path.empty())
    return {std::make_shared<const Scene>(makeDefaultScene()), std::make_shared<SceneRecordings>()};

  auto scene = std::make_shared<Scene>();
  auto recordings = std::make_shared<SceneRecordings>();
  SceneError error;
  // The recordings are read second because the parsed scene names them. Both steps fill the same
  // error, so one message serves either failure.
  if (!loadSceneFile(path, *scene, error) || !loadSceneRecordings(*scene, path, *recordings, error)) {
    std::fprintf(stderr, "simsensor: cannot use the scene: %s\n", error.message().c_str());
    return {};
  }
  return {std::move(scene), std::move(recordings)};
}

namespace {

std::string canonical(const std::string& path) {
  char buf[PATH_MAX];
  // A path that cannot be resolved is compared as written.
  return ::realpath(path.c_str(), buf) != nullptr ? std::string(buf) : path;
}

// The value of attribute `name` in one XML start tag, or "".
std::string attribute(const std::string& tag, const std::string& name) {
  for (char quote : {'"', '\''}) {
    const std::string key = name + "=" + quote;
    size_t at = tag.find(key);
    // A match counts only after white space or at the very start, so a search for path is not
    // satisfied by the tail of a longer name such as xpath.
    while (at != std::string::npos && at > 0 && tag[at - 1] != ' ' && tag[at - 1] != '\t' &&
           tag[at - 1] != '\n')
      at = tag.find(key, at + 1);
    if (at == std::string::npos) continue;
    const size_t start = at + key.size(), end = tag.find(quote, start);
    if (end != std::string::npos) return tag.substr(start, end - start);
  }
  return "";
}

// The configDir of this module's entry in the registry OpenNI reads, or "".
std::string registeredConfigDir() {
  Dl_info self;
  // The address of a function in this module leads dladdr to the file the module was loaded from.
  if (::dladdr(reinterpret_cast<void*>(&registeredConfigDir), &self) == 0 || self.dli_fname == nullptr)
    return "";
  const std::string me = canonical(self.dli_fname);
  const char* root = std::getenv("OPEN_NI_INSTALL_PATH");
  std::ifstream in(std::string(root != nullptr ? root : "") + "/var/lib/ni/modules.xml");
  std::stringstream text;
  text << in.rdbuf();
  const std::string xml = text.str();
  for (size_t at = xml.find("<Module"); at != std::string::npos; at = xml.find("<Module", at + 1)) {
    // Without a closing '>' the length npos - at is huge, and substr cuts it down to the rest of
    // the text.
    const std::string tag = xml.substr(at, xml.find('>', at) - at);
    if (canonical(attribute(tag, "path")) == me) return attribute(tag, "configDir");
  }
  return "";
}

}  // namespace

bool nodeSceneIsDepthOnly() {
  const char* env = std::getenv(kSceneEnv);
  // With the variable set the folder would not be used, so the registry is not read.
  const std::string configDir = env != nullptr && *env != '\0' ? "" : registeredConfigDir();
  const std::string path = nodeScenePath(configDir.c_str());
  if (path.empty()) return false;
  Scene scene;
  SceneError error;
  // A scene that cannot be read is reported when the node is created.
  return loadSceneFile(path, scene, error, true) && scene.depthOnly;
}

}  // namespace simsensor
