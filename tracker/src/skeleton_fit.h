// Tracks one calibrated person's skeleton from frame to frame.
#pragma once

#include "person_view.h"
#include "skeleton.h"

namespace tracker {

class SkeletonFit {
 public:
  explicit SkeletonFit(const BodyProportions& body);

  // Fits the body to this frame's view of the person, starting from the last frame's pose. Returns
  // false when the person is not in view (the skeleton is then the last one, every confidence 0).
  bool update(const PersonView& view);
  const Skeleton& skeleton() const { return skeleton_; }
  const BodyProportions& body() const { return body_; }

 private:
  BodyProportions body_;
  Skeleton skeleton_;
  bool started_ = false;
};

}  // namespace tracker
