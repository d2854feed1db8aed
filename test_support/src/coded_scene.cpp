/*
 * Builds the raised bodies and appends them frame by frame to the caller's SceneBuilder.
 */
#include "test_support/coded_scene.h"

namespace test_support {

Body CodedBody(const CodedUser& user, int k) {
  Body body = StandingBody(user.x, user.z);
  for (auto& p : body) p.y += kFrameStepMm * static_cast<float>(k);
  return body;
}

void AddCodedFrames(SceneBuilder& scene, const std::vector<CodedUser>& users, int first, int last,
                    const std::string& line, bool moving) {
  for (int k = first; k <= last; ++k) {
    scene.Frame();
    if (!line.empty()) scene.FrameLine(line);
    // A still user holds the pose of frame first: with first 5 it stays raised by 100 mm.
    for (const CodedUser& u : users) scene.User(u.id, CodedBody(u, moving ? k : first));
  }
}

}  // namespace test_support
