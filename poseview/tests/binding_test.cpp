// CKinectHelper against fake tracking libraries: what it binds, what it hands on, and that the
// library is always told to stop before it is unloaded.
#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KinectHelper.h"
#include "fake_control.h"

using fake_posewire::Calls;
using fake_posewire::QueuedFrames;
using Strings = std::vector<std::string>;

namespace {

uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

struct Sentinel {
  SkeletonJoint joints[SKELETON_JOINT_COUNT];
  Sentinel() {
    for (SkeletonJoint& j : joints) j = SkeletonJoint{-7.0f, -7.0f, -7.0f, -7.0f};
  }
  bool Untouched() const { return std::memcmp(joints, Sentinel().joints, sizeof joints) == 0; }
};

class Binding : public ::testing::Test {
 protected:
  void SetUp() override { fake_posewire::Reset(); }
};

TEST_F(Binding, WithoutTheLibraryNothingIsCalledAndNoFrameArrives) {
  // A fake is resident in the process, its functions global and a frame queued: a helper that
  // bound anything but the file it was asked for (the program's own symbols, whatever is already
  // loaded) would start tracking or receive the frame.
  void* resident = dlopen(FAKE_POSEWIRE_COMPLETE, RTLD_NOW | RTLD_GLOBAL);
  ASSERT_NE(resident, nullptr) << dlerror();
  QueuedFrames().push_back({});
  {
    // Nothing named libposewire.so is on this program's search path.
    CKinectHelper helper;
    helper.Init();
    Sentinel out;
    EXPECT_EQ(helper.GetSkeleton(out.joints), 1);
    EXPECT_TRUE(out.Untouched());
    CKinectHelper missingFile(L"/nonexistent/libposewire.so");
    missingFile.Init();
    EXPECT_EQ(missingFile.GetSkeleton(out.joints), 1);
    EXPECT_TRUE(out.Untouched());
  }
  EXPECT_EQ(Calls(), Strings{});
  EXPECT_EQ(QueuedFrames().size(), 1u);
  ASSERT_EQ(dlclose(resident), 0);
  EXPECT_EQ(Calls(), Strings{"unload"}) << "the fake was resident, and only here";
}

TEST_F(Binding, WithoutTheCopyFunctionTrackingStartsAndStopsButNoFrameArrives) {
  {
    CKinectHelper helper(L"" FAKE_POSEWIRE_WITHOUT_COPY);
    helper.Init();
    Sentinel out;
    QueuedFrames().push_back({});
    EXPECT_EQ(helper.GetSkeleton(out.joints), 1);
    EXPECT_TRUE(out.Untouched());
  }
  EXPECT_EQ(Calls(), (Strings{"init", "uninit", "unload"}));
}

TEST_F(Binding, FramesArriveScreenOrientedOnceEachAndTheLibraryStopsBeforeItIsUnloaded) {
  {
    CKinectHelper helper(L"" FAKE_POSEWIRE_COMPLETE);
    helper.Init();
    fake_posewire::Frame frame;
    for (int i = 0; i < SKELETON_JOINT_COUNT; ++i) {
      frame.joints[i] = SkeletonJoint{0.1f, 0.2f, 2.0f, 1.0f};
    }
    frame.joints[7] = SkeletonJoint{-0.75f, -1.5f, 0.0f, 0.0f};
    QueuedFrames().push_back(frame);

    Sentinel out;
    EXPECT_EQ(helper.GetSkeleton(out.joints), 0);
    for (int i = 0; i < SKELETON_JOINT_COUNT; ++i) {
      const SkeletonJoint expected = i == 7 ? SkeletonJoint{-0.75f, 1.5f, -0.0f, -7.0f}
                                            : SkeletonJoint{0.1f, -0.2f, -2.0f, -7.0f};  // w: the caller's
      EXPECT_EQ(Bits(out.joints[i].x), Bits(expected.x)) << "joint " << i;
      EXPECT_EQ(Bits(out.joints[i].y), Bits(expected.y)) << "joint " << i;
      EXPECT_EQ(Bits(out.joints[i].z), Bits(expected.z)) << "joint " << i;
      EXPECT_EQ(Bits(out.joints[i].w), Bits(expected.w)) << "joint " << i;
    }

    // No new frame: 1, and the caller's buffer stays as it was.
    Sentinel again;
    EXPECT_EQ(helper.GetSkeleton(again.joints), 1);
    EXPECT_TRUE(again.Untouched());
  }
  EXPECT_EQ(Calls(), (Strings{"init", "copy", "copy", "uninit", "unload"}));
}

}  // namespace
