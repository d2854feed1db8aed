/*
 * Measures how far fitted joints lie from the truth and condenses the distances into summary
 * figures. JointErrors gathers raw distances frame by frame, split by visibility, and merge pools
 * whole collections. Each summary is worked out afresh from the raw distances, so a median stays
 * exact after merging.
 */
#include "tracker/eval/joint_errors.h"

#include <algorithm>
#include <cmath>

namespace tracker::eval {

bool isCoreJoint(Joint j) {
  switch (j) {
    case Joint::Head:
    case Joint::Neck:
    case Joint::Torso:
    case Joint::LeftShoulder:
    case Joint::RightShoulder:
    case Joint::LeftHip:
    case Joint::RightHip:
      return true;
    default:
      return false;
  }
}

bool ErrorSummary::goalMet(Joint j) const {
  if (count == 0) return true;
  return isCoreJoint(j) ? mean <= kCoreMeanGoalMm : within100 >= kLimbShareGoal;
}

ErrorSummary summarise(std::vector<float> e) {
  ErrorSummary s;
  s.count = e.size();
  if (e.empty()) return s;
  double sum = 0;
  size_t within = 0;
  // The limit is inclusive: an error of exactly 100 mm counts as within.
  for (float v : e) sum += v, within += v <= kLimbDistanceMm;
  s.mean = sum / static_cast<double>(e.size());
  s.within100 = static_cast<double>(within) / static_cast<double>(e.size());
  const size_t mid = e.size() / 2;
  // Leaves nothing larger before mid, so for an even count the other middle value is the maximum
  // of that front part: 4, 1, 3, 2 gives 3 and 2, median 2.5.
  std::nth_element(e.begin(), e.begin() + static_cast<long>(mid), e.end());
  s.median = e[mid];
  if (e.size() % 2 == 0)
    s.median = (s.median + *std::max_element(e.begin(), e.begin() + static_cast<long>(mid))) / 2;
  return s;
}

double distanceMm(const Point3& a, const Point3& b) {
  const double dx = static_cast<double>(a.x) - b.x, dy = static_cast<double>(a.y) - b.y,
               dz = static_cast<double>(a.z) - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The truth must belong to this frame: SequencePlayer::draw leaves the old one in place when the
// person is not listed.
void JointErrors::add(const Skeleton& fitted, const JointPositions& truth,
                      const std::array<Visibility, kJoints>& visibility) {
  for (int j = 0; j < kJoints; ++j) {
    const auto e = static_cast<float>(distanceMm(fitted.joints[j].position, truth[j]));
    (visibility[j] == Visibility::Seen ? seen : unseen)[j].push_back(e);
    const Point3& f = fitted.joints[j].position;
    offsetSum[j][0] += static_cast<double>(f.x) - truth[j].x;
    offsetSum[j][1] += static_cast<double>(f.y) - truth[j].y;
    offsetSum[j][2] += static_cast<double>(f.z) - truth[j].z;
  }
}

void JointErrors::merge(const JointErrors& other) {
  for (int j = 0; j < kJoints; ++j) {
    seen[j].insert(seen[j].end(), other.seen[j].begin(), other.seen[j].end());
    unseen[j].insert(unseen[j].end(), other.unseen[j].begin(), other.unseen[j].end());
    for (int k = 0; k < 3; ++k) offsetSum[j][k] += other.offsetSum[j][k];
  }
}

ErrorSummary JointErrors::allSummary(Joint j) const {
  std::vector<float> all = seen[index(j)];
  all.insert(all.end(), unseen[index(j)].begin(), unseen[index(j)].end());
  return summarise(std::move(all));
}

}  // namespace tracker::eval

namespace tracker::eval {

std::array<double, 3> JointErrors::meanOffset(Joint j) const {
  // Each add puts one distance per joint in one of the two lists, so their sizes together count
  // the summed offsets. Opposite offsets cancel: +30 and -30 mm average 0.
  const size_t n = seen[index(j)].size() + unseen[index(j)].size();
  if (n == 0) return {0, 0, 0};
  const auto& sum = offsetSum[index(j)];
  return {sum[0] / static_cast<double>(n), sum[1] / static_cast<double>(n), sum[2] / static_cast<double>(n)};
}

}  // namespace tracker::eval
