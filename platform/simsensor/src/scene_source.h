// Where a node's scene comes from: $SIMSENSOR_SCENE, else simsensor.scene in the module's
// configuration folder, else the built-in default scene.
#pragma once

#include "scene.h"

#include <memory>

namespace simsensor {

constexpr const char* kSceneEnv = "SIMSENSOR_SCENE";
constexpr const char* kConfigSceneName = "simsensor.scene";

// Returns null after telling standard error which file, line and problem stopped it.
std::shared_ptr<const Scene> loadNodeScene(const char* configDir);

}  // namespace simsensor
