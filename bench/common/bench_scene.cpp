/*
 * Writes coded scenes, points the sensor at them through environment variables, and turns a
 * delivered head height back into a scene frame number.
 */
#include "bench_scene.h"

#include <cmath>
#include <cstdlib>

namespace bench {

std::string CodedScene(const std::vector<std::string>& header, const std::vector<Person>& people, int frames,
                       bool moving) {
  test_support::SceneBuilder scene;
  scene.Rate("");  // the header says it
  for (const auto& h : header) scene.Header(h);
  test_support::AddCodedFrames(scene, people, 0, frames - 1, "", moving);
  return scene.Text();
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
  // Element 0 is the head in frame 0, in millimetres.
  const double base = test_support::CodedBody(person, 0)[0].y;
  // With 20 mm steps, a head 60 mm above base gives frame 3; rounding absorbs float error.
  return static_cast<int>(std::lround((headMm - base) / kFrameStepMm));
}

}  // namespace bench
