#include "tracker/src/skeleton_fit.h"

#include "tracker/src/floor_plane.h"
#include "tracker/src/joint_confidence.h"
#include "tracker/src/standing_start.h"

#include <Eigen/Cholesky>
#include <Eigen/Eigenvalues>
#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace tracker {

namespace {

using Mat3 = Eigen::Matrix3d;

// Capsule index of bone `bone` of chain `chain`.
int capsuleOf(const std::array<Capsule, kCapsules>& capsules, int chain, int bone) {
  for (int i = 0; i < kCapsules; ++i)
    if (capsules[i].chain == chain && capsules[i].bone == bone) return i;
  return -1;
}

// Places `middle` at `first` from `root` and `end` at `second` from `middle` so that `end` comes as
// near `target` as the bones allow, bending in the plane that holds the present middle.
void reachFor(const Vec3& root, const Vec3& target, double first, double second, Vec3& middle, Vec3& end) {
  Vec3 towards = target - root;
  double d = towards.norm();
  if (d < 1e-6) return;
  towards /= d;
  d = std::clamp(d, std::abs(first - second) + 1.0, first + second - 1e-3);
  const double cosA = std::clamp((first * first + d * d - second * second) / (2 * first * d), -1.0, 1.0);
  Vec3 bend = (middle - root) - towards * (middle - root).dot(towards);
  if (bend.norm() < 1e-6) {
    bend = towards.unitOrthogonal();
  }
  bend.normalize();
  middle = root + first * (cosA * towards + std::sqrt(1 - cosA * cosA) * bend);
  end = root + towards * d;
}

}  // namespace

SkeletonFit::SkeletonFit(const BodyProportions& body, FitSettings settings)
    : body_(body), settings_(settings), capsules_(bodyCapsules(body)), geodesic_(settings.geodesic) {
  endExtremity_.fill(-1);
}

bool SkeletonFit::update(const PersonView& view) {
  body_points_.gather(view);
  cutBelow_ = false;
  for (int c : body_points_.cells) cutBelow_ = cutBelow_ || c / view.grid.width == view.grid.height - 1;
  if (static_cast<int>(body_points_.points.size()) < settings_.minPoints) {
    for (JointEstimate& j : skeleton_.joints) j.confidence = kNotInView;
    skeleton_.torsoAxesConfidence = 0;
    return false;
  }
  if (view.floor) up_ = Vec3(view.floor->nx, view.floor->ny, view.floor->nz).normalized();
  floor_ = view.floor ? std::optional<FloorPlane>(*view.floor) : std::nullopt;
  firstFrame_ = !started_;
  if (!started_) start(view);
  started_ = true;
  if (!firstFrame_) fitTrunk();  // a first pose stands where the body's outline put it
  if (!firstFrame_ && explainedShare() < settings_.minExplained) {
    // The fit has slipped off the body: start again from the body as it stands.
    ++restarts_;
    firstFrame_ = true;
    start(view);
    fitTrunk();
  }
  matchExtremities();
  for (int it = 0; it < settings_.chainIterations; ++it) {
    assign();
    for (int c = 0; c < kChains; ++c) fitChain(c);
  }
  publish(view);
  return true;
}

// A first pose: upright, facing the sensor, arms and legs hanging, the trunk placed under the top of
// the head; the fit and the extremities take it from there.
void SkeletonFit::start(const PersonView&) {
  const StandingStart standing = standingAt(
      body_points_.points, up_, body_, capsules_[capsuleOf(capsules_, 0, 0)].radius, capsules_[0].radius);
  trunk_ = standing.trunk;
  const Vec3 side = trunk_.col(0);
  joints_[index(Joint::Torso)] = standing.torso;
  placeTrunk();
  for (int c = 0; c < kChains; ++c) {
    const ChainJoints& cj = kChainJoints[c];
    double first, second;
    chainLengths(body_, static_cast<Chain>(c), first, second);
    const Vec3& root = joints_[index(cj.root)];
    if (c == 0) {
      joints_[index(Joint::Head)] = root + up_ * first;
      continue;
    }
    const double outward = c == 1 || c == 3 ? 1 : -1;  // the Left chains lie towards +side
    const Vec3 hang = (-up_ + side * outward * (c <= 2 ? 0.15 : 0.03)).normalized();
    joints_[index(cj.middle)] = root + hang * first;
    joints_[index(cj.end)] = joints_[index(cj.middle)] + hang * second;
  }
}

double SkeletonFit::explainedShare() {
  assign();
  size_t near = 0;
  for (double r : residual_) near += std::abs(r) <= settings_.explainedWithin;
  return residual_.empty() ? 0 : static_cast<double>(near) / residual_.size();
}

// The trunk joints from the torso joint and the trunk's axes.
void SkeletonFit::placeTrunk() {
  const Vec3 torso = joints_[index(Joint::Torso)];
  for (Joint j : kTrunkJoints) joints_[index(j)] = torso + trunk_ * trunkOffset(body_, j);
}

void SkeletonFit::assign() {
  const auto& pts = body_points_.points;
  nearest_.assign(pts.size(), -1);
  residual_.assign(pts.size(), std::numeric_limits<double>::infinity());
  for (int k = 0; k < kCapsules; ++k) {
    const Capsule& cap = capsules_[k];
    const Vec3 a = joints_[index(cap.a)], b = joints_[index(cap.b)];
    for (size_t i = 0; i < pts.size(); ++i) {
      const double r = (pts[i] - closestOnSegment(pts[i], a, b)).norm() - cap.radius;
      if (r < residual_[i]) residual_[i] = r, nearest_[i] = k;
    }
  }
}

// Gauss-Newton on the trunk's six degrees of freedom: each point near a trunk capsule pulls that
// capsule's surface onto itself. The whole body moves with the trunk.
void SkeletonFit::fitTrunk() {
  const double reach = firstFrame_ ? 2 * settings_.trunkReach : settings_.trunkReach;
  // Where the picture's lower edge cuts the body (a person close to the sensor), the chest and arms
  // alone let the trunk sink: the top of the head then holds the neck at its height.
  const double headRadius = capsules_[capsuleOf(capsules_, 0, 0)].radius;
  double headTop = -std::numeric_limits<double>::infinity();
  int headPoints = 0;
  {
    const Vec3 head = joints_[index(Joint::Head)];
    for (const Vec3& p : body_points_.points) {
      const Vec3 v = p - head;
      const double h = v.dot(up_);
      if ((v - up_ * h).norm() > settings_.headTopAside * headRadius || std::abs(h) > 3 * headRadius)
        continue;
      headTop = std::max(headTop, p.dot(up_));
      ++headPoints;
    }
  }
  const bool anchored = headPoints >= settings_.minBonePoints && cutBelow_;
  const double neckHeight = headTop - headRadius - body_.headToNeck;
  for (int it = 0; it < settings_.trunkIterations; ++it) {
    assign();
    const Vec3 centre = joints_[index(Joint::Torso)];
    Eigen::Matrix<double, 6, 6> a = Eigen::Matrix<double, 6, 6>::Zero();
    Eigen::Matrix<double, 6, 1> g = Eigen::Matrix<double, 6, 1>::Zero();
    int used = 0;
    for (size_t i = 0; i < body_points_.points.size(); ++i) {
      if (nearest_[i] < 0 || capsules_[nearest_[i]].chain != -1 || std::abs(residual_[i]) > reach) continue;
      const Capsule& cap = capsules_[nearest_[i]];
      const Vec3& p = body_points_.points[i];
      const Vec3 q = closestOnSegment(p, joints_[index(cap.a)], joints_[index(cap.b)]);
      const Vec3 d = p - q;
      const double len = d.norm();
      if (len < 1e-6) continue;
      const Vec3 n = d / len;
      const double r = residual_[i];
      Eigen::Matrix<double, 6, 1> j;
      j << -n, -(q - centre).cross(n);
      const double w = std::abs(r) <= settings_.huber ? 1 : settings_.huber / std::abs(r);
      a += w * j * j.transpose();
      g -= w * j * r;
      ++used;
    }
    if (used < settings_.minPoints / 2) return;
    if (anchored) {
      const Vec3 neck = joints_[index(Joint::Neck)];
      Eigen::Matrix<double, 6, 1> j;
      j << up_, (neck - centre).cross(up_);
      const double r = neck.dot(up_) - neckHeight;
      a += settings_.headTopWeight * j * j.transpose();
      g -= settings_.headTopWeight * j * r;
    }
    for (int k = 0; k < 6; ++k) a(k, k) = a(k, k) * 1.01 + 1e-3;
    const Eigen::Matrix<double, 6, 1> step = a.ldlt().solve(g);
    const Vec3 t = step.head<3>();
    const Vec3 w = step.tail<3>();
    const double angle = w.norm();
    const Mat3 turn =
        angle > 1e-9 ? Eigen::AngleAxisd(angle, w / angle).toRotationMatrix() : Mat3::Identity();
    for (Vec3& p : joints_) p = centre + t + turn * (p - centre);
    trunk_ = turn * trunk_;
  }
  // Keep the axes orthonormal against rounding.
  Eigen::JacobiSVD<Mat3> svd(trunk_, Eigen::ComputeFullU | Eigen::ComputeFullV);
  trunk_ = svd.matrixU() * svd.matrixV().transpose();
  keepTrunkPlausible();
  placeTrunk();
}

// Depth alone does not tell a person's front from their back, so the trunk is held facing the
// sensor (turned at most maxTurn either way) and leaning at most maxLean from the floor's normal.
void SkeletonFit::keepTrunkPlausible() {
  const Vec3 centre = joints_[index(Joint::Torso)];
  auto turnBody = [&](const Mat3& turn) {
    for (Vec3& p : joints_) p = centre + turn * (p - centre);
    trunk_ = turn * trunk_;
  };
  const Vec3 up = trunk_.col(1);
  const double lean = std::acos(std::clamp(up.dot(up_), -1.0, 1.0));
  if (lean > settings_.maxLean) {
    const Vec3 axis = up.cross(up_);
    if (axis.norm() > 1e-9)
      turnBody(Eigen::AngleAxisd(lean - settings_.maxLean, axis.normalized()).toRotationMatrix());
  }
  Vec3 facing = trunk_.col(2) - up_ * trunk_.col(2).dot(up_);
  Vec3 towardsSensor = -centre - up_ * (-centre).dot(up_);
  if (facing.norm() < 1e-6 || towardsSensor.norm() < 1e-6) return;
  facing.normalize();
  towardsSensor.normalize();
  const double turned = std::atan2(towardsSensor.cross(facing).dot(up_), towardsSensor.dot(facing));
  if (std::abs(turned) > settings_.maxTurn) {
    const double back = (std::abs(turned) - settings_.maxTurn) * (turned > 0 ? -1 : 1);
    turnBody(Eigen::AngleAxisd(back, up_).toRotationMatrix());
  }
}

// Matches the body's extremities to the chain ends they could be: nearest to where each end was,
// within its chain's reach, the head above the neck and the feet below the hips.
void SkeletonFit::matchExtremities() {
  const int source = body_points_.nearest(joints_[index(Joint::Torso)]);
  geodesic_.extremities(body_points_, source, extremities_);
  endExtremity_.fill(-1);
  struct Pair {
    double cost;
    int chain, extremity;
  };
  std::vector<Pair> pairs;
  const Vec3 hips = (joints_[index(Joint::LeftHip)] + joints_[index(Joint::RightHip)]) / 2;
  const Vec3 up = trunk_.col(1);
  for (int c = 0; c < kChains; ++c) {
    const ChainJoints& cj = kChainJoints[c];
    double first, second;
    chainLengths(body_, static_cast<Chain>(c), first, second);
    const double reach = (c == 0 ? first + capsules_[capsuleOf(capsules_, 0, 0)].radius : first + second) *
                         settings_.reachSlack;
    for (size_t e = 0; e < extremities_.size(); ++e) {
      const Vec3& at = extremities_[e].blob;
      if ((at - joints_[index(cj.root)]).norm() > reach) continue;
      if (c == 0 && (at - joints_[index(Joint::Neck)]).dot(up) <= 0) continue;
      if (c >= 3 && (at - hips).dot(up) >= -settings_.feetBelow * first) continue;
      // Near where the end was, and far along the body: a limb ends at its farthest point, not at
      // a bump on the way (an elbow out). A first pose knows nothing of where the ends were.
      const double cost = (firstFrame_ ? 0 : (at - joints_[index(cj.end)]).norm()) -
                          settings_.farPreference * extremities_[e].distance;
      if (!firstFrame_ && (at - joints_[index(cj.end)]).norm() > settings_.maxEndJump) continue;
      pairs.push_back({cost, c, static_cast<int>(e)});
    }
  }
  std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.cost < b.cost; });
  std::vector<bool> taken(extremities_.size(), false);
  // The head first: of the extremities well above the neck, the one nearest the trunk's axis.
  {
    const Vec3 neck = joints_[index(Joint::Neck)];
    int best = -1;
    double bestAside = settings_.headAside;
    for (const Pair& p : pairs) {
      if (p.chain != 0) continue;
      const Vec3 v = extremities_[p.extremity].blob - neck;
      if (v.dot(up) < settings_.headAbove * body_.headToNeck) continue;
      const double aside = (v - up * v.dot(up)).norm();
      if (aside < bestAside) bestAside = aside, best = p.extremity;
    }
    if (best >= 0) endExtremity_[0] = best, taken[best] = true;
  }
  for (const Pair& p : pairs) {
    if (endExtremity_[p.chain] >= 0 || taken[p.extremity]) continue;
    endExtremity_[p.chain] = p.extremity;
    taken[p.extremity] = true;
  }
}

// One chain, bone by bone from its root: each bone turns about its upper joint to run along the
// axis its points lie around; then the end reaches for its extremity, if it has one.
void SkeletonFit::fitChain(int c) {
  const ChainJoints& cj = kChainJoints[c];
  double length[2];
  chainLengths(body_, static_cast<Chain>(c), length[0], length[1]);
  const double reach = firstFrame_ ? 2 * settings_.chainReach : settings_.chainReach;
  const auto& pts = body_points_.points;
  bool upperSeen = false;
  for (int bone = 0; bone < cj.bones; ++bone) {
    const int k = capsuleOf(capsules_, c, bone);
    const Capsule& cap = capsules_[k];
    const Vec3 root = joints_[index(bone == 0 ? cj.root : cj.middle)];
    const Joint movedJoint = bone == 0 ? cj.middle : cj.end;
    const Vec3 a = joints_[index(cap.a)], b = joints_[index(cap.b)];
    Mat3 moment = Mat3::Zero();
    Vec3 sum = Vec3::Zero();
    int count = 0;
    std::vector<Vec3>& axisPoints = axisPoints_;
    axisPoints.clear();
    for (size_t i = 0; i < pts.size(); ++i) {
      if (nearest_[i] != k || std::abs(residual_[i]) > reach) continue;
      const Vec3 q = closestOnSegment(pts[i], a, b);
      const Vec3 d = pts[i] - q;
      const double len = d.norm();
      if (len < 1e-6) continue;
      const Vec3 axisPoint = pts[i] - d / len * cap.radius;
      const Vec3 v = axisPoint - root;
      moment += v * v.transpose();
      sum += v;
      ++count;
      axisPoints.push_back(v);
    }
    if (count < settings_.minBonePoints) continue;
    if (bone == 0) upperSeen = count >= settings_.minUpperPoints;
    Vec3 dir;
    if (cap.a == cap.b) {  // the head: a sphere whose centre is the mean of the axis points
      dir = sum / count;
    } else {
      Eigen::SelfAdjointEigenSolver<Mat3> eigen(moment);
      dir = eigen.eigenvectors().col(2);
      if (dir.dot(sum) < 0) dir = -dir;
    }
    if (dir.norm() < 1e-6) continue;
    dir.normalize();
    const Vec3 oldMoved = joints_[index(movedJoint)];
    if (cap.a == cap.b) {  // the head sits where its points put it, near its calibrated distance
      const double d = std::clamp((sum / count).norm(), settings_.headStretch[0] * length[0],
                                  settings_.headStretch[1] * length[0]);
      joints_[index(movedJoint)] = root + dir * d;
      continue;
    }
    double boneLength = length[bone];
    if (bone == 1 && (c == 1 || c == 2) && count >= settings_.minUpperPoints) {
      // A forearm whose points run on past the model's hand (a longer arm, fingers) ends where they
      // end, less the inset from the fingertips to the hand's middle.
      double far = 0;
      for (const Vec3& v : axisPoints) far = std::max(far, v.dot(dir));
      const double inset = settings_.handInset * body_.height / kReferenceHeight;
      boneLength = std::clamp(far - inset, boneLength, settings_.maxForearmStretch * boneLength);
    }
    joints_[index(movedJoint)] = root + dir * boneLength;
    if (bone == 0 && cj.bones == 2) {  // the lower bone keeps its direction
      Vec3 lower = joints_[index(cj.end)] - oldMoved;
      if (lower.norm() > 1e-6)
        joints_[index(cj.end)] = joints_[index(cj.middle)] + lower.normalized() * length[1];
    }
  }
  const int e = endExtremity_[c];
  endCut_[c] = false;
  if (e < 0 || c == 0) return;
  if (extremities_[e].onEdge) {
    // The limb runs out of the picture: its end lies beyond the edge, a whole lower bone from the
    // middle joint towards where the limb leaves.
    endCut_[c] = true;
    const Vec3 towards = extremities_[e].tip - joints_[index(cj.middle)];
    if (towards.norm() > 1e-6)
      joints_[index(cj.end)] = joints_[index(cj.middle)] + towards.normalized() * length[1];
    return;
  }
  // The end blob's centroid lies on the near surface, and past the joint along the bone.
  const double endRadius = capsules_[capsuleOf(capsules_, c, 1)].radius;
  const Vec3& blob = extremities_[e].blob;
  Vec3 target = blob + blob.normalized() * (2.0 / 3.0 * endRadius);
  const Vec3 along = target - joints_[index(cj.middle)];
  if (along.norm() > 1e-6) target -= along.normalized() * (0.5 * endRadius);
  if (c >= 3 && floor_) {
    // A foot on the floor is cut off by the floor's band: it stands on the floor.
    const double height = floor_->height(toPoint(target));
    const double footHeight = settings_.footHeight * body_.height;
    if (height < settings_.footOnFloor) target -= up_ * (height - footHeight);
  }
  if (upperSeen && (target - joints_[index(cj.middle)]).norm() <= settings_.maxForearmStretch * length[1]) {
    // The upper bone's own points placed the middle joint and the end goes to its extremity from
    // there. Two-bone reaching would turn a small error in the bone lengths into a strong bend of a
    // straight limb; it is kept for an end the lower bone cannot reach from there.
    joints_[index(cj.end)] = target;
    return;
  }
  if (c >= 3) {  // knees bend forwards: a knee behind the hip-foot line is a fit gone wrong
    const Vec3 forward = trunk_.col(2);
    Vec3& knee = joints_[index(cj.middle)];
    const Vec3 hip = joints_[index(cj.root)];
    Vec3 line = target - hip;
    if (line.norm() > 1e-6) {
      line.normalize();
      const Vec3 off = (knee - hip) - line * (knee - hip).dot(line);
      if (off.dot(forward) < 0) knee -= 2 * forward * off.dot(forward);
      if (off.norm() < 1e-3) knee += forward;  // straight: bend, if at all, forwards
    }
  }
  reachFor(joints_[index(cj.root)], target, length[0], length[1], joints_[index(cj.middle)],
           joints_[index(cj.end)]);
}
void SkeletonFit::publish(const PersonView& view) {
  publishSkeleton(joints_, supportRadii(capsules_), body_points_.points, view.grid, trunk_,
                  {settings_.supportPoints, settings_.supportMargin}, skeleton_);
  for (int c = 1; c < kChains; ++c)
    if (endCut_[c]) skeleton_.joints[index(kChainJoints[c].end)].confidence = kNotInView;
}

}  // namespace tracker
