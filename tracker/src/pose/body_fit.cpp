#include "tracker/src/pose/body_fit.h"

#include "tracker/src/body_parts/cell_parts.h"
#include "tracker/src/joint_confidence.h"
#include "tracker/src/standing_start.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tracker {

BodyFit::BodyFit(const BodyProportions& body, BodyFitSettings settings,
                 std::shared_ptr<const PartForest> parts)
    : settings_(settings),
      objective_(body),
      girth_(objective_.capsules, settings.girth),
      geodesic_(settings.geodesic),
      forest_(std::move(parts)) {
  objective_.settings = settings.objective;
  for (int c = 0; c < kBodyCapsules; ++c) {
    const Capsule& capsule = objective_.capsules[static_cast<size_t>(c)];
    for (Joint j : {capsule.a, capsule.b}) {
      classCapsules_[static_cast<size_t>(index(j))] |= 1u << c;
      eitherSideCapsules_[static_cast<size_t>(index(j))] |= 1u << c;
      eitherSideCapsules_[static_cast<size_t>(index(mirrored(j)))] |= 1u << c;
    }
  }
}

// The forest's reading of the fit's points, and where it puts each joint.
void BodyFit::readParts(const PersonView& view) {
  proposals_ = {};
  parts_.clear();
  if (!forest_) return;
  // Facing the sensor: the trunk's forward axis (z) points back along the line of sight.
  const Vec3 sight = pose_.torso.normalized();
  sidesTrusted_ =
      started_ && -pose_.trunk.col(2).dot(sight) >= std::cos(settings_.parts.sidesTrustedWithin * M_PI / 180);
  const size_t n = objective_.points.size();
  const size_t every = thinningStep(n, static_cast<size_t>(std::max(0, settings_.parts.maxPointsRead)));
  readPoints_.clear(), readCells_.clear(), readPositions_.clear();
  for (size_t i = 0; i < n; i += every) {
    readPoints_.push_back(i);
    readCells_.push_back(fitCells_[i]);
    readPositions_.push_back(objective_.points[i]);
  }
  classifyCells(*forest_, view, readCells_, cutOut_, parts_);
  // Only the joints the fit aims limbs at.
  ProposalSettings wanted = settings_.parts.proposals;
  wanted.classes = 0;
  for (const Limb& limb : kLimbs) {
    const bool leg = limb.hinge == Hinge::LeftKnee || limb.hinge == Hinge::RightKnee;
    if (settings_.parts.aimAtProposals && (!leg || settings_.parts.aimLegsAtProposals))
      wanted.classes |= 1u << index(limb.end);
  }
  proposals_ = proposeJoints(readPositions_, parts_, forest_->depthBehindSurface, wanted);
}

// The capsules of the likeliest classes that together are sure: one class, or two (a hand that
// may be either hand), never more.
CapsuleSet BodyFit::capsulesOf(const PartDistribution& d) const {
  std::array<int, kPartClasses> order;
  for (int c = 0; c < kPartClasses; ++c) order[static_cast<size_t>(c)] = c;
  std::partial_sort(order.begin(), order.begin() + 2, order.end(),
                    [&](int a, int b) { return d[static_cast<size_t>(a)] > d[static_cast<size_t>(b)]; });
  const float first = d[static_cast<size_t>(order[0])], second = d[static_cast<size_t>(order[1])];
  const auto& capsules = sidesTrusted_ ? classCapsules_ : eitherSideCapsules_;
  if (first >= settings_.parts.surePoint) return capsules[static_cast<size_t>(order[0])];
  if (first + second >= settings_.parts.surePoint)
    return capsules[static_cast<size_t>(order[0])] | capsules[static_cast<size_t>(order[1])];
  return 0;
}

bool BodyFit::update(const PersonView& view) {
  points_.gather(view);
  const size_t n = points_.points.size();
  if (static_cast<int>(n) < settings_.minPoints) {
    for (JointEstimate& j : skeleton_.joints) j.confidence = kNotInView;
    skeleton_.torsoAxesConfidence = 0;
    return false;
  }
  const size_t every = thinningStep(n, static_cast<size_t>(settings_.maxPoints));
  objective_.points.clear();
  fitCells_.clear();
  for (size_t i = 0; i < n; i += every) {
    objective_.points.push_back(points_.points[i]);
    fitCells_.push_back(points_.cells[i]);
  }
  readParts(view);
  objective_.pointParts.clear();
  if (forest_ && settings_.parts.labelPoints) {
    objective_.pointParts.assign(objective_.points.size(), 0);  // a point not read may lie on any part
    for (size_t k = 0; k < readPoints_.size(); ++k)
      objective_.pointParts[readPoints_[k]] = capsulesOf(parts_[k]);
  }
  silhouette_.build(view.grid, view.userCells, view.user);
  const Vec3 up =
      view.floor ? Vec3(view.floor->nx, view.floor->ny, view.floor->nz).normalized() : Vec3::UnitY();
  const bool cutByLowerEdge = std::any_of(points_.cells.begin(), points_.cells.end(),
                                          [&](int c) { return c / view.grid.width == view.grid.height - 1; });
  const bool legs = legsInView(points_.points, cutByLowerEdge, up, objective_.body, settings_.legs);
  for (int c = 0; c < kBodyCapsules; ++c) {
    const int chain = objective_.capsules[static_cast<size_t>(c)].chain;
    const bool leg = chain == static_cast<int>(Chain::LeftLeg) || chain == static_cast<int>(Chain::RightLeg);
    objective_.matched[static_cast<size_t>(c)] = legs || !leg;
  }
  objective_.silhouette = &silhouette_;
  objective_.floor = view.floor ? std::optional<FloorPlane>(*view.floor) : std::nullopt;

  objective_.predicted.reset();
  double cost = 0;
  if (!started_) {
    pose_ = solveFrom(standingAtPoints(up), cost);
    framesSinceFreshStart_ = 0;
  } else {
    objective_.predicted = place(objective_.body, pose_).joints;
    pose_ = solveFrom(pose_, cost);
    if (++framesSinceFreshStart_ >= settings_.freshStartEvery) {
      framesSinceFreshStart_ = 0;
      double freshCost = 0;
      const Pose fresh = solveFrom(standingAtPoints(up), freshCost);
      if (freshCost < cost) pose_ = fresh, cost = freshCost;
    }
  }
  pose_ = reachForExtremities(pose_, cost, legs);
  legsInView_ = legs;
  ++framesFitted_;
  faceWhereWalking(up, cost);
  girth_.learn(objective_, pose_);
  started_ = true;
  publish(view);
  return true;
}

// In a fit's first frames, a body walking backwards, as the fit has it, is turned round when the
// turned body explains the points about as well: the first frame took it as facing the sensor.
void BodyFit::faceWhereWalking(const Vec3& up, double& cost) {
  torsoTrail_.push_back(pose_.torso);
  if (torsoTrail_.size() > static_cast<size_t>(settings_.walking.frames))
    torsoTrail_.erase(torsoTrail_.begin());
  if (framesFitted_ > settings_.facingFrames ||
      !walksBackwards(torsoTrail_, pose_.trunk.col(2), up, settings_.walking))
    return;
  Pose turned = pose_;
  turned.trunk = Eigen::AngleAxisd(M_PI, up).toRotationMatrix() * pose_.trunk;
  const auto predicted = objective_.predicted;
  objective_.predicted.reset();  // the last frames were the wrong way round too
  const double now = costOf(pose_);
  double turnedCost = 0;
  const Pose refitted = solveFrom(turned, turnedCost);
  objective_.predicted = predicted;
  if (turnedCost < now * settings_.turnedCostShare) {
    pose_ = refitted, cost = turnedCost;
    torsoTrail_.clear();
  }
}

Pose BodyFit::solveFrom(const Pose& start, double& cost) const {
  const PoseSolution placed = solvePose(objective_, start, settings_.wholeBodySteps, FreeUnknowns::RootOnly);
  const PoseSolution fitted = solvePose(objective_, placed.pose, settings_.jointSteps);
  cost = fitted.cost;
  return fitted.pose;
}

double BodyFit::costOf(const Pose& pose) const {
  NormalEquations equations;
  equations.clear(false);
  objective_.evaluate(pose, equations);
  return equations.cost;
}

// A limb lost in a swing, or raised where no start put it, is found again from the body's
// extremities and from where the forest puts the hands: each limb in turn is aimed at each
// extremity and each arm at either hand's proposal, and kept there if that lowers the objective;
// the body is then fitted again from the limbs so placed.
Pose BodyFit::reachForExtremities(const Pose& pose, double& cost, bool legsInView) {
  const int source = points_.nearest(place(objective_.body, pose).joints[index(Joint::Torso)]);
  if (source < 0) return pose;
  geodesic_.extremities(points_, source, extremities_);
  Pose aimed = pose;
  double aimedCost = cost;
  bool moved = false;
  for (const Limb& limb : kLimbs) {
    const bool leg = limb.hinge == Hinge::LeftKnee || limb.hinge == Hinge::RightKnee;
    if (leg && !legsInView) continue;
    Pose best = aimed;
    const PlacedBody placed = place(objective_.body, aimed);
    for (const Extremity& e : extremities_) {
      if (distanceToSurface(placed, e.blob) < settings_.explainedExtremity) continue;
      const Pose candidate = aimLimb(objective_.body, aimed, limb, e.blob);
      const double c = costOf(candidate);
      if (c < aimedCost) aimedCost = c, best = candidate, moved = true;
    }
    const bool aim = settings_.parts.aimAtProposals && (!leg || settings_.parts.aimLegsAtProposals);
    for (Joint end : {limb.end, mirrored(limb.end)}) {
      const JointProposal& proposal = proposals_[static_cast<size_t>(index(end))];
      if (!aim || proposal.weight < settings_.parts.sureProposal) continue;
      const Pose candidate = aimLimb(objective_.body, aimed, limb, proposal.position);
      const double c = costOf(candidate);
      if (c < aimedCost) aimedCost = c, best = candidate, moved = true;
    }
    aimed = best;
  }
  if (!moved) return pose;
  const PoseSolution refitted = solvePose(objective_, aimed, settings_.jointSteps);
  if (refitted.cost >= cost) return pose;
  cost = refitted.cost;
  return refitted.pose;
}

double BodyFit::distanceToSurface(const PlacedBody& placed, const Vec3& p) const {
  double nearest = std::numeric_limits<double>::infinity();
  for (const Capsule& c : objective_.capsules) {
    const Vec3 onAxis = closestOnSegment(p, placed.joints[index(c.a)], placed.joints[index(c.b)]);
    nearest = std::min(nearest, (p - onAxis).norm() - c.radius);
  }
  return nearest;
}

Pose BodyFit::standingAtPoints(const Vec3& up) const {
  auto radiusOf = [&](Joint a, Joint b) {
    for (const Capsule& c : objective_.capsules)
      if (c.a == a && c.b == b) return c.radius;
    return 0.0;
  };
  const StandingStart standing =
      standingAt(points_.points, up, objective_.body, radiusOf(Joint::Head, Joint::Head),
                 radiusOf(Joint::Neck, Joint::Torso));
  Pose pose;
  pose.torso = standing.torso;
  pose.trunk = standing.trunk;
  return pose;
}

void BodyFit::publish(const PersonView& view) {
  const PlacedBody placed = place(objective_.body, pose_);
  const uint32_t legs = 1u << index(Joint::LeftKnee) | 1u << index(Joint::LeftFoot) |
                        1u << index(Joint::RightKnee) | 1u << index(Joint::RightFoot);
  publishSkeleton(placed.joints, supportRadii(objective_.capsules), points_.points, view.grid, placed.trunk,
                  {settings_.supportPoints, settings_.supportMargin}, skeleton_, legsInView_ ? 0 : legs);
  // Whether a foot is seen is judged at the ankle above: the floor hides the foot's own points.
  const double ahead = settings_.footForward * objective_.body.height;
  skeleton_[Joint::LeftFoot].position = toPoint(footMiddle(placed, Hinge::LeftKnee, ahead));
  skeleton_[Joint::RightFoot].position = toPoint(footMiddle(placed, Hinge::RightKnee, ahead));
}

}  // namespace tracker
