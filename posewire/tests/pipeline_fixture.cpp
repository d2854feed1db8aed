/*
 * Runs a tracker on a scene written to a temporary file and computes the frames it should deliver.
 * SetUp clears the shared filter history and creates the tracker; the scene reaches OpenNI through
 * environment variables, so a test picks it before starting. Expected values go from a body in mm
 * through Metric and SettledValue, slot by slot, and are compared bit for bit or within a
 * tolerance.
 */
#include "pipeline_fixture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include "joint_history.h"
#include "test_support/temp_file.h"

namespace pipeline {

// Written from the joint names, independently of the library's own table.
const int kSlotJoint[SKELETON_JOINT_COUNT] = {
    XN_SKEL_WAIST,          XN_SKEL_TORSO,       XN_SKEL_NECK,        XN_SKEL_HEAD,
    XN_SKEL_RIGHT_SHOULDER, XN_SKEL_RIGHT_ELBOW, XN_SKEL_RIGHT_WRIST, XN_SKEL_RIGHT_HAND,
    XN_SKEL_LEFT_SHOULDER,  XN_SKEL_LEFT_ELBOW,  XN_SKEL_LEFT_WRIST,  XN_SKEL_LEFT_HAND,
    XN_SKEL_RIGHT_HIP,      XN_SKEL_RIGHT_KNEE,  XN_SKEL_RIGHT_ANKLE, XN_SKEL_RIGHT_FOOT,
    XN_SKEL_LEFT_HIP,       XN_SKEL_LEFT_KNEE,   XN_SKEL_LEFT_ANKLE,  XN_SKEL_LEFT_FOOT};

void PipelineTest::SetUp() {
  // The history is a global that outlives a tracker, so without this reset the previous test's
  // positions would enter the first medians.
  g_jointHistory = JointHistory{};
  setenv("OPEN_NI_INSTALL_PATH", POSEWIRE_OPENNI_ROOT, 1);
  tracker_ = std::make_unique<CKinect>();
}

void PipelineTest::TearDown() {
  // The stop comes first, while the tracker, the scene variable and the scene file still exist.
  if (tracker_) tracker_->UnInit();
  tracker_.reset();
  unsetenv("SIMSENSOR_SCENE");
  if (!scenePath_.empty()) std::remove(scenePath_.c_str());
}

void PipelineTest::UseScene(const std::string& text) {
  scenePath_ = test_support::WriteTempFile(text, "posewire-scene");
  setenv("SIMSENSOR_SCENE", scenePath_.c_str(), 1);
}

void PipelineTest::UseEmptyRegistry() { setenv("OPEN_NI_INSTALL_PATH", POSEWIRE_OPENNI_EMPTY_ROOT, 1); }

bool PipelineTest::Copy(Frame& out) { return tracker_->CopySkeletonData(out.data()) == 0; }

bool PipelineTest::WaitForFrame(const std::function<bool(const Frame&)>& match, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  Frame frame;
  while (std::chrono::steady_clock::now() < deadline) {
    // The predicate runs on the calling thread, once per copied frame, so it may count frames or
    // hold EXPECT checks. Frames it rejects are dropped.
    if (Copy(frame) && match(frame)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

float SettledValue(float v) {
  // The sum is rounded to float after each addition, so the result can differ from v in its last
  // bit: 0.1f comes back one step higher, about 0.100000009. Returning v would break bitwise
  // comparisons.
  float sum = 0.0f;
  for (int i = 0; i < 3; ++i) sum = static_cast<float>(static_cast<double>(sum) + v);
  return static_cast<float>(static_cast<double>(sum) - (static_cast<double>(v) + v));
}

SkeletonJoint Metric(const Point& p) {
  const double unit = 0.001f;
  return SkeletonJoint{static_cast<float>(-(p.x * unit)), static_cast<float>(p.y * unit),
                       static_cast<float>(p.z * unit), 1.0f};
}

Frame SettledFrame(const Body& body) {
  Frame f;
  for (int s = 0; s < SKELETON_JOINT_COUNT; ++s) {
    // OpenNI numbers joints from 1 and the body array starts at 0: slot 0 is the waist, joint 4,
    // at body[3].
    SkeletonJoint m = Metric(body[kSlotJoint[s] - 1]);
    f[s] = SkeletonJoint{SettledValue(m.x), SettledValue(m.y), SettledValue(m.z), 1.0f};
  }
  return f;
}

// Unlike ==, comparing bytes tells 0.0 from -0.0.
bool SameBits(const SkeletonJoint& a, const SkeletonJoint& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool SameBits(const Frame& a, const Frame& b) { return std::memcmp(a.data(), b.data(), sizeof(Frame)) == 0; }

bool Near(const Frame& a, const Frame& b) {
  for (int s = 0; s < SKELETON_JOINT_COUNT; ++s)
    if (std::fabs(a[s].x - b[s].x) > 1e-4f || std::fabs(a[s].y - b[s].y) > 1e-4f ||
        std::fabs(a[s].z - b[s].z) > 1e-4f || a[s].w != b[s].w)
      return false;
  return true;
}

std::string Describe(const Frame& f) {
  std::ostringstream out;
  // Nine significant digits are enough to tell any two different floats apart.
  out.precision(9);
  for (int s = 0; s < SKELETON_JOINT_COUNT; ++s)
    out << "\n  " << s << ": " << f[s].x << ' ' << f[s].y << ' ' << f[s].z << ' ' << f[s].w;
  return out.str();
}

}  // namespace pipeline
