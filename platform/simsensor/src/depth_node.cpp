/*
 * Serves the scene as an OpenNI depth generator: a frame is pulled from the feed, painted into a
 * depth map and a label map, and the depth map is handed out by pointer. The constructor paints
 * one picture without a frame, so a map exists before the first update. After that UpdateData
 * paints when the stream moves on, and SetMapOutputMode when the size changes. The output size,
 * current frame, its sequence number and both maps are shared under mutex_, while the mode list is
 * fixed at construction and read without it.
 */
#include "depth_node.h"

#include <XnStatusCodes.h>

#include <cstring>

namespace simsensor {

namespace {
// Kinect-like values some OpenNI programs read to convert depth to world coordinates.
constexpr XnUInt64 kZeroPlaneDistanceMm = 120;
constexpr XnDouble kZeroPlanePixelSizeMm = 0.1042;
}  // namespace

// The painter gets the recordings_ member, not the parameter, which has been moved from by then;
// this relies on recordings_ being declared before painter_. A null argument becomes an empty
// SceneRecordings, so the methods below need no null check.
DepthNode::DepthNode(std::shared_ptr<FrameSource> source, std::shared_ptr<const SceneRecordings> recordings)
    : Generator(std::move(source)),
      recordings_(recordings ? std::move(recordings) : std::make_shared<const SceneRecordings>()),
      painter_(feed()->sharedScene(), recordings_) {
  // What is played sets the sizes: its own, and half of it, as a sensor's scaled mode.
  const uint32_t w = recordings_->width(), h = recordings_->height();
  // The rate stays 0 here and is filled in when modes are listed. Halving needs both sides even:
  // 640 x 480 also offers 320 x 240, while 640 x 481 would offer only itself.
  modes_ = {{w, h, 0}};
  if (w % 2 == 0 && h % 2 == 0) modes_.push_back({w / 2, h / 2, 0});
  checked::LockGuard lock(mutex_);
  width_ = w;
  height_ = h;
  painter_.paint(nullptr, 0, width_, height_, depth_, labels_);
}

// Stops while this class's members still exist; they are destroyed as soon as this body ends.
DepthNode::~DepthNode() { stopBeforeDestruction(); }

void DepthNode::outputSize(uint32_t& width, uint32_t& height) const {
  checked::LockGuard lock(mutex_);
  width = width_;
  height = height_;
}

XnStatus DepthNode::GetGeneralProperty(const XnChar* name, XnUInt32 size, void* buffer) const {
  if (name != nullptr && std::strcmp(name, kFrameSourceProperty) == 0) {
    // What is copied is a pointer, so the buffer must have exactly a pointer's size. The caller
    // gets no ownership and must not use it after the node is gone.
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
  if (name != nullptr && std::strcmp(name, kGenerationStartsProperty) == 0) {
    checked::LockGuard lock(mutex_);
    value = generationStarts_;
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

XnStatus DepthNode::UpdateData() {
  const Pulled pulled = pull();
  checked::LockGuard lock(mutex_);
  // A refused pull returns its own status and leaves the painted map as it was.
  if (!accept(pulled)) return pulled.taken.status;
  // Frames are compared by address. A repeated frame keeps its picture unless noise is on, because
  // noise is keyed by seq and must then be painted anew.
  if (pulled.taken.frame != frame_ || (painter_.changesEveryFrame() && pulled.taken.seq != seq_)) {
    frame_ = pulled.taken.frame;
    seq_ = pulled.taken.seq;
    painter_.paint(frame_, seq_, width_, height_, depth_, labels_);
  }
  return XN_STATUS_OK;
}

XnUInt32 DepthNode::GetDataSize() {
  checked::LockGuard lock(mutex_);
  return static_cast<XnUInt32>(depth_.size() * sizeof(XnDepthPixel));
}

XnUInt32 DepthNode::GetSupportedMapOutputModesCount() { return static_cast<XnUInt32>(modes_.size()); }

XnStatus DepthNode::GetSupportedMapOutputModes(XnMapOutputMode modes[], XnUInt32& count) {
  // On entry count is the capacity of modes, on success the number written; when it is too small,
  // nothing is written.
  if (count < modes_.size()) return XN_STATUS_OUTPUT_BUFFER_OVERFLOW;
  for (size_t i = 0; i < modes_.size(); ++i) {
    modes[i] = modes_[i];
    modes[i].nFPS = feed()->nominalFps();
  }
  count = static_cast<XnUInt32>(modes_.size());
  return XN_STATUS_OK;
}

XnStatus DepthNode::SetMapOutputMode(const XnMapOutputMode& mode) {
  bool known = false;
  for (const XnMapOutputMode& m : modes_) known = known || (m.nXRes == mode.nXRes && m.nYRes == mode.nYRes);
  if (!known || mode.nFPS != feed()->nominalFps()) return XN_STATUS_BAD_PARAM;
  {
    checked::LockGuard lock(mutex_);
    // Asking for the current size neither repaints nor notifies.
    if (width_ == mode.nXRes && height_ == mode.nYRes) return XN_STATUS_OK;
    width_ = mode.nXRes;
    height_ = mode.nYRes;
    painter_.paint(frame_, seq_, width_, height_, depth_, labels_);
  }
  // Raised after the lock's block has ended, because a handler may call GetMapOutputMode, which
  // takes mutex_ itself.
  openni_module::raiseState(outputMode_);
  openni_module::raiseState(fieldOfView_);
  return XN_STATUS_OK;
}

XnStatus DepthNode::GetMapOutputMode(XnMapOutputMode& mode) {
  checked::LockGuard lock(mutex_);
  mode.nXRes = width_;
  mode.nYRes = height_;
  mode.nFPS = feed()->nominalFps();
  return XN_STATUS_OK;
}

XnStatus DepthNode::RegisterToMapOutputModeChange(XnModuleStateChangedHandler h, void* cookie,
                                                  XnCallbackHandle& cb) {
  return outputMode_.add(h, cookie, cb);
}
void DepthNode::UnregisterFromMapOutputModeChange(XnCallbackHandle cb) { outputMode_.remove(cb); }

XnDepthPixel* DepthNode::GetDepthMap() {
  checked::LockGuard lock(mutex_);
  // The lock covers only fetching the pointer. The node keeps the buffer, and the next paint
  // overwrites it or may move it.
  return depth_.data();
}

XnDepthPixel DepthNode::GetDeviceMaxDepth() { return kMaxDepthMm; }

void DepthNode::GetFieldOfView(XnFieldOfView& fov) {
  fov.fHFOV = recordings_->hfov();
  fov.fVFOV = recordings_->vfov();
}

XnStatus DepthNode::RegisterToFieldOfViewChange(XnModuleStateChangedHandler h, void* cookie,
                                                XnCallbackHandle& cb) {
  return fieldOfView_.add(h, cookie, cb);
}
void DepthNode::UnregisterFromFieldOfViewChange(XnCallbackHandle cb) { fieldOfView_.remove(cb); }

}  // namespace simsensor
