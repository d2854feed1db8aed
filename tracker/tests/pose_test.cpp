// The whole-body fit's model and solver on bodies made from the model itself: the points are
// exactly the surface of a known pose, so whatever the fit misses is the fit's own fault.
#include "tracker/src/pose/body_girth.h"
#include "tracker/src/pose/legs_in_view.h"
#include "tracker/src/pose/pose_solver.h"
#include "tracker/src/pose/walking.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace tracker {
namespace {

Mat3 turnAbout(const Vec3& axis, double angle) {
  return Eigen::AngleAxisd(angle, axis.normalized()).toRotationMatrix();
}

// A person mid-movement: turned a little, bent at the waist, one arm raised forward and bent, one
// leg stepping forward with its knee bent.
Pose movingPose() {
  Pose p;
  p.torso = {120, 150, 2600};
  p.trunk = turnAbout({0, 1, 0}, 0.3) * p.trunk;
  p.ball[static_cast<size_t>(BallJoint::Spine)] = turnAbout({1, 0, 0}, 0.35);
  p.ball[static_cast<size_t>(BallJoint::Neck)] = turnAbout({0, 0, 1}, 0.2);
  p.ball[static_cast<size_t>(BallJoint::LeftShoulder)] = turnAbout({1, 0, 0.3}, -1.2);
  p.ball[static_cast<size_t>(BallJoint::RightShoulder)] = turnAbout({0, 0, 1}, -0.4);
  p.ball[static_cast<size_t>(BallJoint::LeftHip)] = turnAbout({1, 0, 0}, -0.5);
  p.hinge = {0.9, 0.3, 0.3, 0.05};
  return p;
}

std::array<Vec3, kJoints> jointsOf(const BodyProportions& body, const Pose& pose) {
  return place(body, pose).joints;
}

TEST(PoseModel, JointsMoveAsTheirDerivativesSay) {
  const BodyProportions body;
  for (const Pose& pose : {Pose{}, movingPose()}) {
    const PlacedBody placed = place(body, pose);
    JointJacobians jacobians;
    jointJacobians(placed, jacobians);
    for (int dof = 0; dof < kPoseDofs; ++dof) {
      const double h = dof < 3 ? 1e-3 : 1e-6;  // mm, rad
      const PoseVector step = PoseVector::Unit(dof) * h;
      const auto plus = jointsOf(body, stepped(pose, placed, step));
      const auto minus = jointsOf(body, stepped(pose, placed, -step));
      for (int k = 0; k < kJoints; ++k) {
        const Vec3 numeric = (plus[k] - minus[k]) / (2 * h);
        EXPECT_LT((numeric - jacobians[k].col(dof)).norm(), 1e-4 * (1 + numeric.norm()))
            << "joint " << k << ", unknown " << dof;
      }
    }
  }
}

TEST(PoseModel, BonesKeepTheirLengthsInAnyPose) {
  BodyProportions body;
  body.upperArm = 250, body.forearm = 230, body.thigh = 380, body.shin = 360, body.headToNeck = 210;
  std::mt19937 random(7);
  std::normal_distribution<double> angle(0, 1);
  for (int trial = 0; trial < 20; ++trial) {
    Pose pose;
    for (Mat3& r : pose.ball) r = turnAbout({angle(random), angle(random), angle(random)}, angle(random));
    for (double& h : pose.hinge) h = angle(random);
    const auto j = jointsOf(body, pose);
    auto length = [&](Joint a, Joint b) { return (j[index(a)] - j[index(b)]).norm(); };
    EXPECT_NEAR(length(Joint::LeftShoulder, Joint::LeftElbow), body.upperArm, 1e-9);
    EXPECT_NEAR(length(Joint::RightElbow, Joint::RightHand), body.forearm, 1e-9);
    EXPECT_NEAR(length(Joint::LeftHip, Joint::LeftKnee), body.thigh, 1e-9);
    EXPECT_NEAR(length(Joint::RightKnee, Joint::RightFoot), body.shin, 1e-9);
    EXPECT_NEAR(length(Joint::Neck, Joint::Head), body.headToNeck, 1e-9);
    EXPECT_NEAR(length(Joint::Neck, Joint::Torso), body.neckToTorso, 1e-9);
  }
}

TEST(PoseModel, AtRestThePersonStandsFacingTheSensorLeftJointsOnThePicturesLeft) {
  const auto j = jointsOf(BodyProportions{}, Pose{});
  EXPECT_LT(j[index(Joint::LeftShoulder)].x(), j[index(Joint::RightShoulder)].x());
  EXPECT_LT(j[index(Joint::LeftHip)].x(), j[index(Joint::RightHip)].x());
  EXPECT_GT(j[index(Joint::Head)].y(), j[index(Joint::Neck)].y());
  EXPECT_LT(j[index(Joint::LeftFoot)].y(), j[index(Joint::LeftKnee)].y());
  // Bending the elbow brings the hand towards the sensor; bending the knee takes the foot away.
  Pose bent;
  bent.hinge = {1.0, 1.0, 1.0, 1.0};
  const auto b = jointsOf(BodyProportions{}, bent);
  EXPECT_LT(b[index(Joint::LeftHand)].z(), j[index(Joint::LeftHand)].z() - 100);
  EXPECT_GT(b[index(Joint::RightFoot)].z(), j[index(Joint::RightFoot)].z() + 100);
}

TEST(PoseModel, ALimbAimedAtAPointItCanReachEndsThere) {
  const BodyProportions body;
  const Pose base = movingPose();
  const auto joints = jointsOf(body, base);
  struct Case {
    const char* name;
    Limb limb;
    Joint root, end;
    Vec3 offset;  // mm: target from the limb's root
  } cases[] = {
      {"left hand up and out", kLimbs[0], Joint::LeftShoulder, Joint::LeftHand, {-300, 300, -100}},
      {"right hand across the chest", kLimbs[1], Joint::RightShoulder, Joint::RightHand, {350, -100, -200}},
      {"left foot forward", kLimbs[2], Joint::LeftHip, Joint::LeftFoot, {0, -650, -350}},
      {"right foot kicked out", kLimbs[3], Joint::RightHip, Joint::RightFoot, {400, -500, 0}},
  };
  for (const Case& c : cases) {
    const Vec3 target = joints[index(c.root)] + c.offset;
    const Pose aimed = aimLimb(body, base, c.limb, target);
    const auto after = jointsOf(body, aimed);
    EXPECT_LT((after[index(c.end)] - target).norm(), 1.0) << c.name;
    EXPECT_LT((after[index(c.root)] - joints[index(c.root)]).norm(), 1e-6) << c.name;
    EXPECT_GE(aimed.hinge[static_cast<size_t>(c.limb.hinge)], 0) << c.name << ": bent the wrong way";
  }
}

// The foot points where the knee faces, square to the shin: forward when standing, down when the
// shin is raised behind, and it turns with the body.
TEST(PoseModel, TheFootLiesAheadOfTheAnkleSquareToTheShin) {
  const BodyProportions body;
  const double ahead = 100;
  Pose kneeling;  // left shin raised behind, level
  kneeling.hinge[static_cast<size_t>(Hinge::LeftKnee)] = M_PI / 2;
  Pose turned;  // turned a quarter about the upright: facing -x
  turned.trunk = turnAbout({0, 1, 0}, M_PI / 2) * turned.trunk;
  struct Case {
    const char* name;
    Pose pose;
    Hinge knee;
    Joint ankle;
    Vec3 offset;  // mm: foot from ankle
  } cases[] = {
      {"standing, facing the sensor", Pose{}, Hinge::RightKnee, Joint::RightFoot, {0, 0, -ahead}},
      {"shin raised behind", kneeling, Hinge::LeftKnee, Joint::LeftFoot, {0, -ahead, 0}},
      {"turned a quarter", turned, Hinge::LeftKnee, Joint::LeftFoot, {-ahead, 0, 0}},
  };
  for (const Case& c : cases) {
    const PlacedBody placed = place(body, c.pose);
    const Vec3 foot = footMiddle(placed, c.knee, ahead);
    EXPECT_LT((foot - placed.joints[index(c.ankle)] - c.offset).norm(), 1e-6) << c.name;
  }
}

// The surface of the body in `pose` as a sensor at the origin sees it: points on each capsule that
// face the sensor and lie inside no other capsule, about `spacing` apart.
// A girth other than 1 scales every capsule but the head's.
std::vector<Vec3> surfaceSeen(const BodyProportions& body, const Pose& pose, double spacing = 25,
                              double girth = 1) {
  const PlacedBody placed = place(body, pose);
  auto capsules = bodyFitCapsules(body);
  for (Capsule& c : capsules)
    if (c.a != Joint::Head || c.b != Joint::Head) c.radius *= girth;
  auto inside = [&](const Vec3& p, int except) {
    for (int c = 0; c < kBodyCapsules; ++c) {
      if (c == except) continue;
      const Vec3 q =
          closestOnSegment(p, placed.joints[index(capsules[c].a)], placed.joints[index(capsules[c].b)]);
      if ((p - q).norm() < capsules[c].radius - 1) return true;
    }
    return false;
  };
  std::vector<Vec3> out;
  for (int c = 0; c < kBodyCapsules; ++c) {
    const Vec3 a = placed.joints[index(capsules[c].a)], b = placed.joints[index(capsules[c].b)];
    const double r = capsules[c].radius;
    const Vec3 along = (b - a).norm() > 1 ? Vec3((b - a).normalized()) : Vec3::UnitY();
    const Vec3 u = along.unitOrthogonal(), v = along.cross(u);
    const int rings = std::max(1, static_cast<int>((b - a).norm() / spacing));
    const int around = std::max(8, static_cast<int>(2 * M_PI * r / spacing));
    for (int i = 0; i <= rings; ++i)
      for (int k = 0; k < around; ++k) {
        const double phi = 2 * M_PI * k / around;
        const Vec3 normal = std::cos(phi) * u + std::sin(phi) * v;
        const Vec3 p = a + (b - a) * (static_cast<double>(i) / rings) + r * normal;
        if (normal.dot(-p) <= 0 || inside(p, c)) continue;
        out.push_back(p);
      }
  }
  return out;
}

// A person cut by the picture's lower edge keeps their legs unless the cut lies above the hips.
TEST(LegsInView, OnlyACutAboveTheHipsTakesTheLegsOutOfView) {
  const BodyProportions body;
  Pose standing;
  standing.torso = {0, 0, 3000};
  const std::vector<Vec3> whole = surfaceSeen(body, standing);
  const PlacedBody placed = place(body, standing);
  const double feet = placed.joints[index(Joint::LeftFoot)].y(),
               hips = placed.joints[index(Joint::LeftHip)].y();
  const double knees = placed.joints[index(Joint::LeftKnee)].y(),
               chest = placed.joints[index(Joint::Torso)].y();
  struct Case {
    const char* name;
    double cutAt;  // mm: what lies below is out of the picture
    bool cut, legs;
  } cases[] = {
      {"whole body in the picture", feet - 100, false, true},
      {"cut at the shins", (feet + knees) / 2, true, true},
      {"cut at the knees", knees, true, true},
      {"cut at the waist", (hips + chest) / 2, true, false},
      {"cut at the chest", chest, true, false},
  };
  for (const Case& c : cases) {
    std::vector<Vec3> seen;
    for (const Vec3& p : whole)
      if (p.y() > c.cutAt) seen.push_back(p);
    EXPECT_EQ(legsInView(seen, c.cut, Vec3::UnitY(), body), c.legs) << c.name;
  }
}

// A slim or a broad body of one height: the girth learned from its points is its own, though the
// pose it starts from was fitted with the girth its height gives, and so stands too near or too far.
TEST(BodyGirth, LearnsHowThickTheBodyIs) {
  const BodyProportions body;
  const Pose truth = movingPose();
  for (const double girth : {0.9, 1.0, 1.3, 1.6}) {
    PoseObjective objective(body);
    objective.points = surfaceSeen(body, truth, 25, girth);
    GirthSettings settings;
    settings.framesToLearn = 10;  // enough to climb to the broadest
    BodyGirth learned(objective.capsules, settings);
    Pose fitted = truth;  // the front of a body of girth 1 on the points
    fitted.torso.z() -= (girth - 1) * objective.capsules[0].radius;
    while (learned.learning()) {  // as in the fit: the pose fitted again with the girth so far
      learned.learn(objective, fitted);
      fitted = solvePose(objective, fitted, PoseSolverSettings{3}, FreeUnknowns::RootOnly).pose;
    }
    EXPECT_NEAR(learned.girth(), girth, 0.05) << "girth " << girth;
    const double chest = objective.capsules[0].radius / bodyFitCapsules(body)[0].radius;
    EXPECT_NEAR(chest, learned.girth(), 1e-12) << "the objective keeps the girth learned";
  }
}

// A body walking with its back to where it goes is turned the wrong way round; standing, stepping
// sideways or walking forwards, it is not.
TEST(Walking, OnlyABodyWalkingBackwardsIsTakenAsTurnedRound) {
  const Vec3 up = Vec3::UnitY(), forward = -Vec3::UnitZ();  // facing the sensor
  struct Case {
    const char* name;
    Vec3 perFrame;  // mm: the torso's move each frame
    int frames;
    bool backwards;
  } cases[] = {
      {"walking away, facing the sensor", {0, 0, 30}, 6, true},
      {"walking towards the sensor", {0, 0, -30}, 6, false},
      {"stepping sideways", {30, 0, 0}, 6, false},
      {"walking away slowly (swaying)", {0, 0, 5}, 6, false},
      {"falling or jumping (up and down only)", {0, 40, 0}, 6, false},
      {"walking away, too few frames seen", {0, 0, 30}, 5, false},
      {"walking away at an angle, facing the sensor", {20, 0, 25}, 6, true},
  };
  for (const Case& c : cases) {
    std::vector<Vec3> trail;
    for (int k = 0; k < c.frames; ++k) trail.push_back(Vec3(0, 1000, 2500) + k * c.perFrame);
    EXPECT_EQ(walksBackwards(trail, forward, up), c.backwards) << c.name;
  }
}

double meanJointError(const BodyProportions& body, const Pose& a, const Pose& b) {
  const auto ja = jointsOf(body, a), jb = jointsOf(body, b);
  double sum = 0;
  for (int k = 0; k < kJoints; ++k) sum += (ja[k] - jb[k]).norm();
  return sum / kJoints;
}

TEST(PoseSolver, FindsThePoseItsPointsCameFromWhenStartedNearIt) {
  const BodyProportions body;
  const Pose truth = movingPose();
  PoseObjective objective(body);
  objective.points = surfaceSeen(body, truth);
  // Started off by a step to the side, a quarter turn of the trunk's lean, arms and legs 0.3 rad out.
  struct Case {
    const char* name;
    Vec3 move;
    double trunkTurn, limbTurn;
  } cases[] = {
      {"moved", {80, -40, 60}, 0, 0},
      {"turned", {0, 0, 0}, 0.25, 0},
      {"limbs off", {0, 0, 0}, 0, 0.3},
      {"all off", {60, 30, -50}, 0.2, 0.25},
  };
  for (const Case& c : cases) {
    Pose start = truth;
    start.torso += c.move;
    start.trunk = turnAbout({0.3, 1, 0.2}, c.trunkTurn) * start.trunk;
    for (BallJoint b : {BallJoint::LeftShoulder, BallJoint::RightShoulder, BallJoint::LeftHip})
      start.ball[static_cast<size_t>(b)] =
          turnAbout({1, 0.5, 0}, c.limbTurn) * start.ball[static_cast<size_t>(b)];
    const double before = meanJointError(body, start, truth);
    PoseSolverSettings settings;
    settings.iterations = 30;
    settings.iterations = 10;
    const PoseSolution placed = solvePose(objective, start, settings, FreeUnknowns::RootOnly);
    settings.iterations = 30;
    PoseSolution solved = solvePose(objective, placed.pose, settings);
    solved.startCost = placed.startCost;
    EXPECT_LT(solved.cost, solved.startCost) << c.name;
    EXPECT_LT(meanJointError(body, solved.pose, truth), std::min(15.0, before / 4))
        << c.name << ": from " << before;
  }
}

// A hand on the belly: its forearm's points lie just in front of the trunk, whose surface
// explains them well enough, and an arm hanging at the side is not drawn to them. Known to be the
// left arm's, they draw it there.
TEST(PoseSolver, PointsKnownToBeALimbsDrawItFromTheTrunk) {
  const BodyProportions body;
  const Pose start;  // standing, arms hanging
  const Vec3 belly = place(body, start).joints[index(Joint::Torso)] + Vec3(0, -60, -170);
  const Pose truth = aimLimb(body, start, kLimbs[0], belly);
  PoseObjective objective(body);
  objective.points = surfaceSeen(body, truth);
  // Each point of the left arm's capsules in the true pose, known as the left arm's.
  const PlacedBody placed = place(body, truth);
  CapsuleSet leftArm = 0;
  for (int c = 0; c < kBodyCapsules; ++c) {
    const Capsule& capsule = objective.capsules[static_cast<size_t>(c)];
    if (capsule.b == Joint::LeftElbow || capsule.b == Joint::LeftHand) leftArm |= 1u << c;
  }
  std::vector<CapsuleSet> known;
  for (const Vec3& p : objective.points) {
    int nearest = 0;
    double best = 1e9;
    for (int c = 0; c < kBodyCapsules; ++c) {
      const Capsule& capsule = objective.capsules[static_cast<size_t>(c)];
      const double d = (p - closestOnSegment(p, placed.joints[index(capsule.a)], placed.joints[index(capsule.b)])).norm() -
                       capsule.radius;
      if (d < best) best = d, nearest = c;
    }
    known.push_back((leftArm & 1u << nearest) != 0 ? leftArm : 0);
  }
  const Vec3 hand = place(body, truth).joints[index(Joint::LeftHand)];
  ASSERT_GT((place(body, start).joints[index(Joint::LeftHand)] - hand).norm(), 300);
  PoseSolverSettings settings;
  settings.iterations = 60;
  const double unknownMiss =
      (place(body, solvePose(objective, start, settings).pose).joints[index(Joint::LeftHand)] - hand).norm();
  objective.pointParts = known;
  const double knownMiss =
      (place(body, solvePose(objective, start, settings).pose).joints[index(Joint::LeftHand)] - hand).norm();
  EXPECT_GT(unknownMiss, 300);
  EXPECT_LT(knownMiss, 120);
}

TEST(PoseSolver, APoseBeyondABodysLimitsIsBroughtBackWithin) {
  const BodyProportions body;
  struct Case {
    const char* name;
    Pose pose;
  } cases[4];
  cases[0] = {"knee bent forward", Pose{}};
  cases[0].pose.hinge[static_cast<size_t>(Hinge::LeftKnee)] = -0.4;
  cases[1] = {"elbow folded through the arm", Pose{}};
  cases[1].pose.hinge[static_cast<size_t>(Hinge::RightElbow)] = 3.0;
  cases[2] = {"head turned round", Pose{}};
  cases[2].pose.ball[static_cast<size_t>(BallJoint::Neck)] = turnAbout({0, 1, 0}, 1.6);
  cases[3] = {"head drawn out of the neck", Pose{}};
  cases[3].pose.headLonger = body.headToNeck;
  const LimitsTermSettings limits;
  for (const auto& c : cases) {
    PoseObjective objective(body);  // no points: only the limits pull
    const Pose solved = solvePose(objective, c.pose).pose;
    for (double h : solved.hinge) {
      EXPECT_GE(h, limits.hingeMin - 0.01) << c.name;
      EXPECT_LE(h, limits.hingeMax + 0.01) << c.name;
    }
    for (int b = 0; b < kBallJoints; ++b)
      EXPECT_LE(rotationAngle(solved.ball[static_cast<size_t>(b)]),
                limits.ballMax[static_cast<size_t>(b)] + 0.01)
          << c.name;
    EXPECT_LE(solved.headLonger, (limits.headLength[1] - 1) * body.headToNeck + 1) << c.name;
  }
}

TEST(PoseSolver, LimbsAreKeptOutOfTheTrunkAndOutOfEachOther) {
  const BodyProportions body;
  struct Case {
    const char* name;
    BallJoint turned;
    Vec3 axis;
    double angle;  // rad
  } cases[] = {
      {"left thigh swung across the right", BallJoint::LeftHip, {0, 0, 1}, -0.4},
      {"right arm swung into the chest", BallJoint::RightShoulder, {0, 0, 1}, 0.6},
  };
  for (const Case& c : cases) {
    Pose pose;
    pose.ball[static_cast<size_t>(c.turned)] = turnAbout(c.axis, c.angle);
    PoseObjective objective(body);  // no points: only the body's own limits pull
    NormalEquations before;
    before.clear(false);
    objective.evaluate(pose, before);
    ASSERT_GT(before.cost, 1000) << c.name << ": the case must collide";
    PoseSolverSettings settings;
    settings.iterations = 20;
    const Pose solved = solvePose(objective, pose, settings).pose;
    NormalEquations after;
    after.clear(false);
    objective.evaluate(solved, after);
    EXPECT_LT(after.cost, 1) << c.name;
  }
}

TEST(PoseSolver, WithoutPointsTheBodyStaysWhereItsLastFramesPutIt) {
  const BodyProportions body;
  const Pose truth = movingPose();
  PoseObjective objective(body);
  NormalEquations atTruth;
  atTruth.clear(false);
  objective.evaluate(truth, atTruth);
  ASSERT_EQ(atTruth.cost, 0) << "the pose must lie within the body's limits";
  objective.predicted = jointsOf(body, truth);
  Pose start = truth;
  start.torso += Vec3(50, 0, -30);
  const Pose solved = solvePose(objective, start).pose;
  EXPECT_LT(meanJointError(body, solved, truth), 1.0);
}

}  // namespace
}  // namespace tracker
