#include "tracker/module/depth_feed.h"

#include <vector>

namespace tracker {

DepthFeed::DepthFeed(const xn::DepthGenerator& depth) : depth_(depth) {
  depth_.RegisterToNewDataAvailable(&DepthFeed::onNewData, this, newData_);
}

DepthFeed::~DepthFeed() {
  if (newData_ != nullptr) depth_.UnregisterFromNewDataAvailable(newData_);
}

void XN_CALLBACK_TYPE DepthFeed::onNewData(xn::ProductionNode&, void* cookie) {
  auto* feed = static_cast<DepthFeed*>(cookie);
  std::vector<std::function<void()>> copy;
  {
    std::lock_guard<std::mutex> lock(feed->mutex_);
    for (const auto& [id, f] : feed->listeners_) copy.push_back(f);
  }
  for (const auto& f : copy) f();
}

// The user node runs only with its depth running.
void DepthFeed::startGenerating() {
  if (!depth_.IsGenerating()) depth_.StartGenerating();
}

// A frame the depth node is about to take, or one it took that this node has not. Frame id 0: no
// frame yet.
bool DepthFeed::hasNewData(uint64_t) const {
  XnUInt64 stamp = 0;
  if (depth_.IsNewDataAvailable(&stamp)) return true;
  const XnUInt32 id = depth_.GetFrameID();
  return id != 0 && id != taken_;
}

DepthFeed::Taken DepthFeed::update(uint64_t& seenAttempts) {
  ++seenAttempts;
  Taken t;
  t.takes = depth_.GetFrameID();
  t.timestampUs = depth_.GetTimestamp();
  taken_ = t.takes;
  return t;
}

int DepthFeed::addListener(std::function<void()> listener) {
  std::lock_guard<std::mutex> lock(mutex_);
  listeners_[++lastId_] = std::move(listener);
  return lastId_;
}

void DepthFeed::removeListener(int id) {
  std::lock_guard<std::mutex> lock(mutex_);
  listeners_.erase(id);
}

}  // namespace tracker
