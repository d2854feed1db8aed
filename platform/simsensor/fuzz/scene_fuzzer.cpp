// libFuzzer target for the scene reader: any bytes must be either refused with a message or read
// into a scene that writes out and reads back to the same scene.
#include "scene.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  simsensor::Scene scene;
  simsensor::SceneError error;
  if (!simsensor::parseScene(text, "fuzz", scene, error)) {
    // A refusal always says where and why.
    if (error.problem.empty() || error.message().empty()) std::abort();
    return 0;
  }
  if (scene.frames.empty()) std::abort();

  const std::string written = simsensor::formatScene(scene);
  simsensor::Scene again;
  if (!simsensor::parseScene(written, "rewritten", again, error)) {
    std::fprintf(stderr, "a written scene does not read back: %s\n", error.message().c_str());
    std::abort();
  }
  if (simsensor::formatScene(again) != written) {
    std::fprintf(stderr, "a written scene reads back as another scene\n");
    std::abort();
  }
  return 0;
}
