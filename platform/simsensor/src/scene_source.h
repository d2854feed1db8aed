// Where a node's scene comes from: $SIMSENSOR_SCENE, else simsensor.scene in the module's
// configuration folder, else the built-in default scene.
#pragma once

#include "recorded_depth.h"
#include "scene.h"

#include <memory>
#include <string>

namespace simsensor {

constexpr const char* kSceneEnv = "SIMSENSOR_SCENE";
constexpr const char* kConfigSceneName = "simsensor.scene";

struct NodeScene {
  std::shared_ptr<const Scene> scene;
  std::shared_ptr<const SceneRecordings> recordings;  // the depth it plays from files
};

// The scene file a node plays: empty for the built-in default scene.
std::string nodeScenePath(const char* configDir);

// Reads the scene and every file it names. Returns a null scene after telling standard error which
// file, line and problem stopped it.
NodeScene loadNodeScene(const char* configDir);

// Whether the scene a node would play is in depth-only mode (no user generator offered). Reads only
// the scene's settings. OpenNI enumerates before it creates and gives no configuration folder then:
// the module's entry in the registry names it.
bool nodeSceneIsDepthOnly();

}  // namespace simsensor
