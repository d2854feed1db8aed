// Scenes and environment for the benchmarks: a standing person whose every joint is raised by
// kFrameStepMm per scene frame, so that a delivered frame tells which scene frame it shows.
#pragma once

#include <string>
#include <vector>

#include "posewire.h"

namespace bench {

constexpr float kFrameStepMm = 20.0f;  // above the filter's 1 cm jump threshold: taken at once

struct Person {
  int id;
  float x, z;  // waist, mm
};

// x y z of joints 1..24 in mm for the person in scene frame k.
std::vector<float> Joints(const Person& person, int k);

// A scene: header lines (e.g. "rate 30", "loop on"), then frames 0..frames-1 with everyone present.
// `moving` false keeps everyone at frame 0's pose.
std::string CodedScene(const std::vector<std::string>& header, const std::vector<Person>& people,
                       int frames, bool moving = true);

// Writes text to a new temporary file and returns its path.
std::string WriteTempFile(const std::string& text, const char* stem);

// Points OpenNI at the build's registry and the simulated sensor at the scene file. Call while no
// worker runs: OpenNI and the sensor read the environment on the worker's thread.
void UseSensor(const std::string& scenePath);
void UseEmptyRegistry();

// The scene frame a delivered frame shows (from its head's height), or -1 for the filter's initial
// zeros.
int FrameShown(const SkeletonJoint frame[SKELETON_JOINT_COUNT], const Person& person);

}  // namespace bench
