// What a published joint's confidence says: seen where the person's points hold it, maybe hidden
// where something nearer could stand in front of it, and nothing there where the sensor sees past it
// or the fit knows the joint to be out of view.
#include "tracker/src/joint_confidence.h"

#include <gtest/gtest.h>

namespace tracker {
namespace {

// A 3 × 3 grid looking straight ahead, each cell 0.1 of the depth wide; the middle cell's depth is
// given, the others see a wall at 3 m.
DepthGrid gridWithMiddle(uint16_t middleMm) {
  DepthGrid g;
  g.width = g.height = 3;
  g.colFactor = {-0.1F, 0.0F, 0.1F};
  g.rowFactor = {0.1F, 0.0F, -0.1F};
  g.cellSizePerMm = 0.1F;
  g.mm.assign(9, 3000);
  g.mm[4] = middleMm;
  return g;
}

TEST(JointConfidence, SeenHiddenSeenPastAndOutOfThePicture) {
  const Vec3 middle(0, 0, 2000);
  struct Case {
    const char* name;
    Vec3 joint;
    uint16_t measuredMm;  // in the middle cell
    int points;           // of the person's, at the joint
    float confidence;
    bool knownOutOfView = false;
  } cases[] = {
      {"held by the person's points", middle, 3000, 3, kSeen},
      {"behind something nearer", middle, 1500, 0, kInferred},
      {"no depth where it falls", middle, 0, 0, kInferred},
      {"against the surface it falls on", middle, 2100, 0, kInferred},
      {"the sensor sees the wall behind it", middle, 3000, 0, kNotInView},
      {"outside the picture", {600, 0, 2000}, 1500, 0, kNotInView},
      {"known to be out of view, points or none", middle, 1500, 3, kNotInView, true},
  };
  const std::array<double, kJoints> radius = [] {
    std::array<double, kJoints> r;
    r.fill(50);
    return r;
  }();
  for (const Case& c : cases) {
    const DepthGrid grid = gridWithMiddle(c.measuredMm);
    std::array<Vec3, kJoints> joints;
    joints.fill(Vec3(0, 0, 3000));  // the others: on the wall, unsupported, not seen past
    joints[index(Joint::LeftHand)] = c.joint;
    const std::vector<Vec3> points(static_cast<size_t>(c.points), c.joint);
    Skeleton out;
    const uint32_t outOfView = c.knownOutOfView ? 1u << index(Joint::LeftHand) : 0;
    publishSkeleton(joints, radius, points, grid, Eigen::Matrix3d::Identity(), {}, out, outOfView);
    EXPECT_EQ(out[Joint::LeftHand].confidence, c.confidence) << c.name;
  }
}

}  // namespace
}  // namespace tracker
