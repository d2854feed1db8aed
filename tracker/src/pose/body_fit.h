// Tracks one calibrated person's skeleton by fitting the whole body at once: each frame the
// objective (pose_objective.h: the person's points on the body's surface, no body where the sensor
// sees through, a body's limits, closeness to the last frame) is minimised from several starts —
// the last frame's pose, and the body standing upright where its points are — each first moved as
// one piece and then let go joint by joint; the start that ends lowest is kept. With a body-part
// forest, each arm is also tried aimed at where the forest puts a hand.
#pragma once

#include "tracker/src/body_parts/joint_proposals.h"
#include "tracker/src/body_parts/part_forest.h"
#include "tracker/src/body_points.h"
#include "tracker/src/geodesic.h"
#include "tracker/src/person_view.h"
#include "tracker/src/pose/body_girth.h"
#include "tracker/src/pose/legs_in_view.h"
#include "tracker/src/pose/pose_solver.h"
#include "tracker/src/pose/walking.h"
#include "tracker/src/pose/silhouette.h"
#include "tracker/src/skeleton.h"

#include <memory>
#include <optional>

namespace tracker {

// How the fit uses the body-part forest's reading of the points, when it has a forest.
struct BodyPartUse {
  ProposalSettings proposals;
  // The forest reads at most this many of the fit's points, evenly spread (at least one). Each
  // point read walks every tree; with fewer the hands' proposals grow poorer, a hand showing few
  // points.
  int maxPointsRead = 350;
  // Each arm is tried aimed at each hand's proposal (the forest tells a body seen from behind from
  // one seen from the front poorly, so either hand may be this arm's), kept only where the
  // objective says the body is better explained.
  bool aimAtProposals = true;
  // Legs too, at the feet's: left out, the foot's proposals being the forest's poorest (the floor's
  // band takes most of a foot's points).
  bool aimLegsAtProposals = false;
  // A proposal this heavy is aimed at: its mode's density over the fit's thinned points, in
  // probability × m² of body seen.
  double sureProposal = 0.02;
  // Points sure of their part matched in the data term to that part's capsules only, from farther:
  // left out. It helped arms in front of the body and sitting, but where the forest reads a pose
  // wrong it pulls the limbs wrong with it (the recorded dance's hands, turning, the desk).
  bool labelPoints = false;
  float surePoint = 0.6f;  // a point this likely to show a part is sure of it
  // The forest's left and right are trusted for the points only while the body, as last fitted,
  // faces the sensor within this angle; else a point sure of a left arm's part may lie on either
  // arm.
  double sidesTrustedWithin = 60;  // degrees
};

struct BodyFitSettings {
  PoseObjectiveSettings objective;
  PoseSolverSettings wholeBodySteps{3};  // the body moved as one piece
  PoseSolverSettings jointSteps{6};      // then every joint
  GeodesicSettings geodesic;
  GirthSettings girth;
  int minPoints = 40;   // grid cells: fewer and the person counts as out of view
  int maxPoints = 350;  // the points are thinned evenly to at most this many
  // The body standing at its points is tried again every this many frames (the last frame's pose
  // nearly always fits better; this is how a body lost as a whole comes back).
  int freshStartEvery = 8;  // frames
  // An extremity nearer than this to the body's surface is already explained: no limb is aimed
  // at it.
  double explainedExtremity = 0;  // mm
  // A joint is seen when at least supportPoints points lie within its capsule's radius plus
  // supportMargin of it.
  int supportPoints = 3;
  LegsInViewSettings legs;
  // In a fit's first facingFrames frames, a body that walks backwards (walking.h) is turned round
  // if the turned body, fitted again, costs less than turnedCostShare times the pose's cost (time
  // term left out of both).
  WalkingSettings walking;
  int facingFrames = 60;  // 2 s at 30 fps
  double turnedCostShare = 1.1;
  double supportMargin = 40;  // mm
  // The foot joint lies this share of the height ahead of the ankle, towards the toes (an adult's
  // foot is about 0.15 of the height long, the ankle near its back).
  double footForward = 0.06;
  BodyPartUse parts;
};

class BodyFit {
 public:
  // Without a forest the fit goes by the points' places alone.
  explicit BodyFit(const BodyProportions& body, BodyFitSettings settings = {},
                   std::shared_ptr<const PartForest> parts = nullptr);

  // Fits the body to this frame's view of the person. Returns false when the person is not in
  // view (the skeleton is then the last one, every confidence 0).
  bool update(const PersonView& view);
  const Skeleton& skeleton() const { return skeleton_; }
  const BodyProportions& body() const { return objective_.body; }
  const Pose& pose() const { return pose_; }

 private:
  Pose standingAtPoints(const Vec3& up) const;
  Pose solveFrom(const Pose& start, double& cost) const;
  double costOf(const Pose& pose) const;
  double distanceToSurface(const PlacedBody& placed, const Vec3& p) const;
  void faceWhereWalking(const Vec3& up, double& cost);
  Pose reachForExtremities(const Pose& pose, double& cost, bool legsInView);
  void publish(const PersonView& view);
  void readParts(const PersonView& view);
  CapsuleSet capsulesOf(const PartDistribution& d) const;

  BodyFitSettings settings_;
  PoseObjective objective_;
  BodyGirth girth_;
  BodyPoints points_;
  Silhouette silhouette_;
  Geodesic geodesic_;
  std::vector<Extremity> extremities_;
  Pose pose_;
  bool started_ = false;
  int framesSinceFreshStart_ = 0;
  int framesFitted_ = 0;
  bool legsInView_ = true;
  std::vector<Vec3> torsoTrail_;  // mm: the torso over the last frames
  Skeleton skeleton_;
  std::shared_ptr<const PartForest> forest_;
  // The capsules that meet at each class's joint; and at it or its mirror.
  std::array<CapsuleSet, kPartClasses> classCapsules_{}, eitherSideCapsules_{};
  bool sidesTrusted_ = true;  // this frame
  PersonDepth cutOut_;
  std::vector<int> fitCells_;            // the grid cell of each of the objective's points
  std::vector<size_t> readPoints_;       // the objective's points the forest reads
  std::vector<int> readCells_;           // their grid cells
  std::vector<Vec3> readPositions_;      // mm: their places
  std::vector<PartDistribution> parts_;  // per point read
  JointProposals proposals_{};           // of the joints limbs are aimed at, this frame
};

}  // namespace tracker
