// Tracks one calibrated person's skeleton from frame to frame: the body model (body_model.h) is
// fitted to the person's points, starting from the last frame's pose.
//
// Each frame: the rigid trunk is moved by a few Gauss-Newton steps that bring its capsules' surfaces
// onto the points nearest to them; then the geodesic extremities of the body (geodesic.h) are
// matched to the ends of the five chains (head, hands, feet) they could belong to, and each chain is
// fitted to its points bone by bone, its end drawn to its extremity where it has one. Joints are
// then given a confidence: seen, inferred, or out of the picture.
#pragma once

#include "tracker/src/body_model.h"
#include "tracker/src/body_points.h"
#include "tracker/src/geodesic.h"
#include "tracker/src/floor_plane.h"
#include "tracker/src/person_view.h"
#include "tracker/src/skeleton.h"

#include <Eigen/Core>

#include <array>
#include <optional>
#include <vector>

namespace tracker {

struct FitSettings {
  GeodesicSettings geodesic;
  int minPoints = 40;  // grid cells: fewer and the person counts as out of view
  int trunkIterations = 3;
  int chainIterations = 2;
  // Points farther than this from the surface they are nearest to are ignored by the fit.
  double trunkReach = 100;  // mm
  double chainReach = 90;   // mm
  double huber = 15;        // mm: residuals beyond this weigh less
  // When the picture's lower edge cuts the body, the top of the head (the highest point within
  // headTopAside head radii of the head joint, seen sideways) holds the neck below it with the
  // weight of this many points.
  double headTopAside = 0.8;
  double headTopWeight = 30;
  // An extremity is taken as a chain's end when it lies this close to where the end was (mm), and
  // within the chain's reach (times reachSlack) of its root.
  double maxEndJump = 450;  // mm
  double reachSlack = 1.15;
  // Matching cost: distance from where the end was, less this share of the extremity's distance
  // from the body's centre along its surface.
  double farPreference = 0.3;
  double maxTurn = 1.57;  // rad (90°): how far the trunk may turn from facing the sensor
  double maxLean = 0.9;   // rad (52°): how far it may lean
  // After the trunk's fit, at least this share of the points must lie within explainedWithin of
  // the body's surface; else the pose starts afresh.
  double minExplained = 0.5;
  double explainedWithin = 50;  // mm
  // The head: the extremity at least headAbove head-to-neck lengths above the neck and nearest the
  // trunk's axis (within headAside); its centre where its points put it, between headStretch times
  // its calibrated distance from the neck.
  double headAbove = 0.3;
  double headAside = 350;  // mm
  double headStretch[2] = {0.75, 1.35};
  // A foot's extremity lies at least feetBelow thigh lengths below the hips. A foot this low over
  // the floor stands on it, footHeight times the person's height above it.
  double feetBelow = 0.4;
  double footOnFloor = 250;   // mm
  double footHeight = 0.045;  // the ankle's height
  // A forearm's points that run on past the hand place it handInset (mm, at the reference height)
  // short of their end, at most maxForearmStretch times the calibrated forearm from the elbow.
  double handInset = 60;
  double maxForearmStretch = 1.3;
  int minBonePoints = 4;    // a bone seen by fewer points keeps its last direction
  int minUpperPoints = 12;  // an upper bone seen by this many places its middle joint itself
  // A joint is seen when at least supportPoints points lie within its capsule's radius plus
  // supportMargin of it.
  int supportPoints = 3;
  double supportMargin = 40;  // mm
};

class SkeletonFit {
 public:
  explicit SkeletonFit(const BodyProportions& body, FitSettings settings = {});

  // Fits the body to this frame's view of the person, starting from the last frame's pose. Returns
  // false when the person is not in view (the skeleton is then the last one, every confidence 0).
  bool update(const PersonView& view);
  const Skeleton& skeleton() const { return skeleton_; }
  const BodyProportions& body() const { return body_; }
  // This frame's extremities, for tools.
  const std::vector<Extremity>& extremities() const { return extremities_; }
  int restarts() const { return restarts_; }  // times the fit slipped and started again

 private:
  void start(const PersonView& view);
  void assign();
  void fitTrunk();
  void matchExtremities();
  void fitChain(int chain);
  void placeTrunk();
  void keepTrunkPlausible();
  double explainedShare();
  void publish(const PersonView& view);

  BodyProportions body_;
  FitSettings settings_;
  std::array<Capsule, kCapsules> capsules_;
  Skeleton skeleton_;
  bool started_ = false;
  bool firstFrame_ = false;
  int restarts_ = 0;
  bool cutBelow_ = false;  // the picture's lower edge cuts the body

  std::array<Vec3, kJoints> joints_;
  Eigen::Matrix3d trunk_;  // columns: towards the Left joints, up, forward
  Vec3 up_{0, 1, 0};
  std::optional<FloorPlane> floor_;
  BodyPoints body_points_;
  std::vector<int> nearest_;  // capsule nearest each point
  std::vector<double> residual_;
  std::vector<Vec3> axisPoints_;  // distance of each point from that capsule's surface (mm)
  Geodesic geodesic_;
  std::vector<Extremity> extremities_;
  std::array<int, kChains> endExtremity_;
  std::array<bool, kChains> endCut_{};  // the chain's end lies beyond the picture's edge  // extremity
                                        // matched to each chain's end, -1 none
};

}  // namespace tracker
