/*
 * Serves OpenNI's user generator calls from the latest depth frame. UpdateData pulls a frame, has
 * the segmenter label its pixels and find the users, hands that result to the skeletons, and
 * raises the resulting events. The getters answer between updates from the state this leaves
 * behind: the user list, the label map and its size. That state is shared under mutex_; the depth
 * node is asked before the lock is taken, and events are raised after it is released.
 */
#include "tracker/module/user_node.h"

#include "tracker/module/body_parts_file.h"

#include <XnStatusCodes.h>

#include <algorithm>
#include <cstring>

namespace tracker {

// The parameter is already moved from when depth_ is initialised, so the depth node is reached
// through the base's feed().
UserNode::UserNode(std::shared_ptr<DepthFeed> feed)
    : Generator(std::move(feed)), depth_(this->feed()->depth()), skeletons_({}, moduleBodyParts()) {}

// Called here because this class's members are destroyed once this body ends, before the base
// destructor starts.
UserNode::~UserNode() { stopBeforeDestruction(); }

XnBool UserNode::IsCapabilitySupported(const XnChar* name) {
  return std::strcmp(name, XN_CAPABILITY_SKELETON) == 0;
}

// ---- Generator ---------------------------------------------------------------------------------

XnStatus UserNode::UpdateData() {
  const Pulled pulled = pull();
  // The depth node's frame, read before taking the lock (no lock is held while calling OpenNI).
  const XnDepthPixel* map = depth_.GetDepthMap();
  XnMapOutputMode mode{};
  XnFieldOfView fov{};
  if (depth_.GetMapOutputMode(mode) != XN_STATUS_OK || depth_.GetFieldOfView(fov) != XN_STATUS_OK)
    map = nullptr;

  // Both lists are filled under the lock and raised after it, so a handler can call back into
  // getters that lock mutex_, such as GetUsers.
  std::vector<UserChange> changes;
  std::vector<SkeletonEvent> skeletonEvents;
  {
    checked::LockGuard lock(mutex_);
    // Nothing new from the depth node (no frame yet, stopped, or updated twice): nothing to segment.
    if (pulled.taken.takes != 0 && accept(pulled)) {
      // Without a readable mode and field of view the frame goes on as 0 by 0 with a null map, so
      // the segmenter and skeletons still get their update.
      const int width = map ? static_cast<int>(mode.nXRes) : 0;
      const int height = map ? static_cast<int>(mode.nYRes) : 0;
      const Camera camera = map ? cameraFromFieldOfView(width, height, fov.fHFOV, fov.fVFOV) : Camera{};
      segmenter_.process({width, height, map}, camera, labels_, changes);
      width_ = width;
      height_ = height;
      skeletons_.update(segmented(), skeletonEvents);
    } else {
      // The events of aborts and resets come with the next update, frame or not.
      skeletons_.takeEndedCalibrations(skeletonEvents);
    }
  }
  for (const UserChange& c : changes) {
    const XnUserID uid = c.id;
    switch (c.event) {
      case UserEvent::New:
        raiseNewUser(uid);
        break;
      case UserEvent::Lost:
        raiseLostUser(uid);
        break;
      case UserEvent::Exit:
        raiseUserExit(uid);
        break;
      case UserEvent::ReEnter:
        raiseUserReEnter(uid);
        break;
    }
  }
  raise(skeletonEvents);
  return XN_STATUS_OK;
}

XnUInt32 UserNode::GetDataSize() {
  checked::LockGuard lock(mutex_);
  return static_cast<XnUInt32>(labels_.size() * sizeof(XnLabel));
}

// ---- UserGenerator -----------------------------------------------------------------------------

bool UserNode::knows(XnUserID user) const {
  const auto& users = segmenter_.users();
  return std::any_of(users.begin(), users.end(), [&](const TrackedUser& u) { return u.id == user; });
}

// Describes the last segmentation, so process() has to run first; the floor is null when the
// segmenter has none. Takes no lock itself: the caller holds mutex_.
SegmentedFrame UserNode::segmented() const {
  const auto& floor = segmenter_.floor();
  return {segmenter_.grid(), segmenter_.userCells(), floor ? &*floor : nullptr, segmenter_.users()};
}

XnUInt16 UserNode::GetNumberOfUsers() {
  checked::LockGuard lock(mutex_);
  return static_cast<XnUInt16>(segmenter_.users().size());
}

XnStatus UserNode::GetUsers(XnUserID* users, XnUInt16& count) {
  if (users == nullptr && count > 0) return XN_STATUS_NULL_OUTPUT_PTR;
  checked::LockGuard lock(mutex_);
  const auto& tracked = segmenter_.users();
  // On entry count is the array's capacity, on return the number written: with 3 users and room
  // for 2, two ids are written and count stays 2.
  const XnUInt16 n = static_cast<XnUInt16>(std::min<size_t>(count, tracked.size()));
  for (XnUInt16 i = 0; i < n; ++i) users[i] = tracked[i].id;
  count = n;
  return XN_STATUS_OK;
}

XnStatus UserNode::GetCoM(XnUserID user, XnPoint3D& com) {
  checked::LockGuard lock(mutex_);
  for (const TrackedUser& u : segmenter_.users())
    if (u.id == user) {
      com = {u.centreOfMass.x, u.centreOfMass.y, u.centreOfMass.z};
      return XN_STATUS_OK;
    }
  return XN_STATUS_NO_SUCH_USER;
}

// The caller gets a pointer into labels_ or labelsOne_, not a copy, so a later update or one-user
// call can change what it sees. User 0 asks for everyone's labels.
XnStatus UserNode::GetUserPixels(XnUserID user, XnSceneMetaData* scene) {
  if (scene == nullptr || scene->pMap == nullptr) return XN_STATUS_NULL_OUTPUT_PTR;
  // OpenNI is asked before the lock is taken: no lock of ours is held while calling into it.
  XnMapOutputMode mode{};
  const bool haveMode = depth_.GetMapOutputMode(mode) == XN_STATUS_OK;
  checked::LockGuard lock(mutex_);
  if (user != 0 && !knows(user)) return XN_STATUS_NO_SUCH_USER;
  if (labels_.empty() && haveMode) {
    // Before the first frame: an empty map of the depth's size.
    width_ = static_cast<int>(mode.nXRes);
    height_ = static_cast<int>(mode.nYRes);
    labels_.assign(static_cast<size_t>(width_) * height_, 0);
  }
  const std::vector<uint16_t>* out = &labels_;
  if (user != 0) {
    labelsOne_.resize(labels_.size());
    // For user 2, labels 1 2 0 2 become 0 2 0 2.
    for (size_t i = 0; i < labels_.size(); ++i) labelsOne_[i] = labels_[i] == user ? labels_[i] : 0;
    out = &labelsOne_;
  }
  sceneOutput_.nTimestamp = timestampUs_;
  sceneOutput_.nFrameID = static_cast<XnUInt32>(takes_);
  sceneOutput_.nDataSize = static_cast<XnUInt32>(out->size() * sizeof(XnLabel));
  sceneOutput_.bIsNew = TRUE;
  XnMapMetaData& map = *scene->pMap;
  if (map.pOutput != nullptr) *map.pOutput = sceneOutput_;
  map.Res.X = map.FullRes.X = width_;
  map.Res.Y = map.FullRes.Y = height_;
  map.Offset.X = map.Offset.Y = 0;
  map.PixelFormat = XN_PIXEL_FORMAT_GRAYSCALE_16_BIT;
  map.nFPS = haveMode ? mode.nFPS : 0;
  scene->pData = out->data();
  return XN_STATUS_OK;
}

}  // namespace tracker
