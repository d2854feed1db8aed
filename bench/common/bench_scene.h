// Scenes and environment for the benchmarks: coded scenes (test_support/coded_scene.h), a standing
// person whose every joint is raised by kFrameStepMm per scene frame, so that a delivered frame
// tells which scene frame it shows.
#pragma once

#include <string>
#include <vector>

#include "posewire.h"
#include "test_support/bare_tracking.h"
#include "test_support/coded_scene.h"
#include "test_support/temp_file.h"

namespace bench {

using test_support::kFrameStepMm;  // above the filter's 1 cm jump threshold: taken at once
using Person = test_support::CodedUser;
using test_support::SetUpBareTracking;
using test_support::WriteTempFile;

// A scene: header lines (e.g. "rate 30", "loop on"), then frames 0..frames-1 with everyone present.
// `moving` false keeps everyone at frame 0's pose.
std::string CodedScene(const std::vector<std::string>& header, const std::vector<Person>& people, int frames,
                       bool moving = true);

// Points OpenNI at the build's registry and the simulated sensor at the scene file. Call while no
// worker runs: OpenNI and the sensor read the environment on the worker's thread.
void UseSensor(const std::string& scenePath);
void UseEmptyRegistry();

// The scene frame a delivered frame shows (from its head's height), or -1 for the filter's initial
// zeros.
int FrameShown(const SkeletonJoint frame[SKELETON_JOINT_COUNT], const Person& person);

}  // namespace bench
