#include "depth_node.h"

#include <XnStatusCodes.h>

#include <cstring>

namespace simsensor {

namespace {
// Kinect-like values some OpenNI programs read to convert depth to world coordinates.
constexpr XnUInt64 kZeroPlaneDistanceMm = 120;
constexpr XnDouble kZeroPlanePixelSizeMm = 0.1042;
}  // namespace

DepthNode::DepthNode(std::shared_ptr<FrameSource> source, std::shared_ptr<const SceneRecordings> recordings)
    : source_(std::move(source)),
      recordings_(recordings ? std::move(recordings) : std::make_shared<const SceneRecordings>()),
      painter_(source_->sharedScene(), recordings_) {
  // What is played sets the sizes: its own, and half of it, as a sensor's scaled mode.
  const uint32_t w = recordings_->width(), h = recordings_->height();
  modes_ = {{w, h, 0}};
  if (w % 2 == 0 && h % 2 == 0) modes_.push_back({w / 2, h / 2, 0});
  width_ = w;
  height_ = h;
  painter_.paint(nullptr, 0, width_, height_, depth_, labels_);
  listener_ = source_->addListener([this] { raiseState(newData_); });
}

DepthNode::~DepthNode() {
  // OpenNI does not always stop a node before destroying it. Stopping first means that, once the
  // last node is gone, the clock thread has been joined and raises nothing more.
  bool wasGenerating;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    wasGenerating = generating_;
    generating_ = false;
  }
  if (wasGenerating) source_->stopGenerating();
  source_->removeListener(listener_);
}

void DepthNode::outputSize(uint32_t& width, uint32_t& height) const {
  std::lock_guard<std::mutex> lock(mutex_);
  width = width_;
  height = height_;
}

XnStatus DepthNode::GetGeneralProperty(const XnChar* name, XnUInt32 size, void* buffer) const {
  if (name != nullptr && std::strcmp(name, kFrameSourceProperty) == 0) {
    if (buffer == nullptr || size != sizeof(DepthNode*)) return XN_STATUS_INVALID_BUFFER_SIZE;
    const DepthNode* self = this;
    std::memcpy(buffer, &self, sizeof self);
    return XN_STATUS_OK;
  }
  return XN_STATUS_NO_SUCH_PROPERTY;
}

XnStatus DepthNode::GetIntProperty(const XnChar* name, XnUInt64& value) const {
  if (name != nullptr && std::strcmp(name, "ZPD") == 0) {
    value = kZeroPlaneDistanceMm;
    return XN_STATUS_OK;
  }
  return XN_STATUS_NO_SUCH_PROPERTY;
}

XnStatus DepthNode::GetRealProperty(const XnChar* name, XnDouble& value) const {
  if (name != nullptr && std::strcmp(name, "ZPPS") == 0) {
    value = kZeroPlanePixelSizeMm;
    return XN_STATUS_OK;
  }
  return XN_STATUS_NO_SUCH_PROPERTY;
}

XnStatus DepthNode::StartGenerating() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (generating_) return XN_STATUS_OK;
    generating_ = true;
  }
  source_->startGenerating();
  raiseState(generationRunning_);
  return XN_STATUS_OK;
}

XnBool DepthNode::IsGenerating() {
  std::lock_guard<std::mutex> lock(mutex_);
  return generating_;
}

void DepthNode::StopGenerating() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!generating_) return;
    generating_ = false;
  }
  source_->stopGenerating();
  raiseState(generationRunning_);
}

XnStatus DepthNode::RegisterToGenerationRunningChange(XnModuleStateChangedHandler h, void* cookie, XnCallbackHandle& cb) {
  return generationRunning_.add(h, cookie, cb);
}
void DepthNode::UnregisterFromGenerationRunningChange(XnCallbackHandle cb) { generationRunning_.remove(cb); }
XnStatus DepthNode::RegisterToNewDataAvailable(XnModuleStateChangedHandler h, void* cookie, XnCallbackHandle& cb) {
  return newData_.add(h, cookie, cb);
}
void DepthNode::UnregisterFromNewDataAvailable(XnCallbackHandle cb) { newData_.remove(cb); }

XnBool DepthNode::IsNewDataAvailable(XnUInt64& timestamp) {
  uint64_t seen;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    seen = seenAttempts_;
    timestamp = timestampUs_;
  }
  return source_->hasNewData(seen);
}

XnStatus DepthNode::UpdateData() {
  uint64_t seen;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    seen = seenAttempts_;
  }
  const FrameSource::Taken taken = source_->update(seen);
  std::lock_guard<std::mutex> lock(mutex_);
  seenAttempts_ = seen;
  if (taken.status != XN_STATUS_OK || taken.takes == takes_) return taken.status;
  takes_ = taken.takes;
  timestampUs_ = taken.timestampUs;
  if (taken.frame != frame_ || (painter_.changesEveryFrame() && taken.seq != seq_)) {
    frame_ = taken.frame;
    seq_ = taken.seq;
    painter_.paint(frame_, seq_, width_, height_, depth_, labels_);
  }
  return XN_STATUS_OK;
}

XnUInt32 DepthNode::GetDataSize() {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<XnUInt32>(depth_.size() * sizeof(XnDepthPixel));
}

XnUInt64 DepthNode::GetTimestamp() {
  std::lock_guard<std::mutex> lock(mutex_);
  return timestampUs_;
}

XnUInt32 DepthNode::GetFrameID() {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<XnUInt32>(takes_);
}

XnUInt32 DepthNode::GetSupportedMapOutputModesCount() { return static_cast<XnUInt32>(modes_.size()); }

XnStatus DepthNode::GetSupportedMapOutputModes(XnMapOutputMode modes[], XnUInt32& count) {
  if (count < modes_.size()) return XN_STATUS_OUTPUT_BUFFER_OVERFLOW;
  for (size_t i = 0; i < modes_.size(); ++i) {
    modes[i] = modes_[i];
    modes[i].nFPS = source_->nominalFps();
  }
  count = static_cast<XnUInt32>(modes_.size());
  return XN_STATUS_OK;
}

XnStatus DepthNode::SetMapOutputMode(const XnMapOutputMode& mode) {
  bool known = false;
  for (const XnMapOutputMode& m : modes_)
    known = known || (m.nXRes == mode.nXRes && m.nYRes == mode.nYRes);
  if (!known || mode.nFPS != source_->nominalFps()) return XN_STATUS_BAD_PARAM;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (width_ == mode.nXRes && height_ == mode.nYRes) return XN_STATUS_OK;
    width_ = mode.nXRes;
    height_ = mode.nYRes;
    painter_.paint(frame_, seq_, width_, height_, depth_, labels_);
  }
  raiseState(outputMode_);
  raiseState(fieldOfView_);
  return XN_STATUS_OK;
}

XnStatus DepthNode::GetMapOutputMode(XnMapOutputMode& mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  mode.nXRes = width_;
  mode.nYRes = height_;
  mode.nFPS = source_->nominalFps();
  return XN_STATUS_OK;
}

XnStatus DepthNode::RegisterToMapOutputModeChange(XnModuleStateChangedHandler h, void* cookie, XnCallbackHandle& cb) {
  return outputMode_.add(h, cookie, cb);
}
void DepthNode::UnregisterFromMapOutputModeChange(XnCallbackHandle cb) { outputMode_.remove(cb); }

XnDepthPixel* DepthNode::GetDepthMap() {
  std::lock_guard<std::mutex> lock(mutex_);
  return depth_.data();
}

XnDepthPixel DepthNode::GetDeviceMaxDepth() { return kMaxDepthMm; }

void DepthNode::GetFieldOfView(XnFieldOfView& fov) {
  fov.fHFOV = recordings_->hfov();
  fov.fVFOV = recordings_->vfov();
}

XnStatus DepthNode::RegisterToFieldOfViewChange(XnModuleStateChangedHandler h, void* cookie, XnCallbackHandle& cb) {
  return fieldOfView_.add(h, cookie, cb);
}
void DepthNode::UnregisterFromFieldOfViewChange(XnCallbackHandle cb) { fieldOfView_.remove(cb); }

}  // namespace simsensor
