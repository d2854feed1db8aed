// The simulated depth sensor: an OpenNI depth generator that delivers the scene's depth pictures
// (frame_painter.h: drawn, or played from files). It owns the frame clock; a user node created on
// top of it shares the same clock.
#pragma once

#include "frame_source.h"
#include "frame_painter.h"

#include "openni_module/generator.h"

#include <XnModuleCppInterface.h>

#include <memory>
#include <vector>

namespace simsensor {

// General property through which a user node finds the frame clock of the depth node it reads.
constexpr const char* kFrameSourceProperty = "simsensor.FrameSource";
// Int property: how often generation has been started on this node (for tests of a run's life).
constexpr const char* kGenerationStartsProperty = "simsensor.GenerationStarts";

class DepthNode : public openni_module::Generator<FrameSource>, public virtual xn::ModuleDepthGenerator {
 public:
  DepthNode(std::shared_ptr<FrameSource> source, std::shared_ptr<const SceneRecordings> recordings);
  ~DepthNode() override;

  void outputSize(uint32_t& width, uint32_t& height) const;
  const std::shared_ptr<FrameSource>& frameSource() const { return feed(); }
  const std::shared_ptr<const SceneRecordings>& recordings() const { return recordings_; }

  // ProductionNode
  XnStatus GetGeneralProperty(const XnChar* name, XnUInt32 size, void* buffer) const override;
  XnStatus GetIntProperty(const XnChar* name, XnUInt64& value) const override;
  XnStatus GetRealProperty(const XnChar* name, XnDouble& value) const override;

  // Generator (the rest in openni_module::Generator)
  XnStatus UpdateData() override;
  XnUInt32 GetDataSize() override;

  // MapGenerator
  XnUInt32 GetSupportedMapOutputModesCount() override;
  XnStatus GetSupportedMapOutputModes(XnMapOutputMode modes[], XnUInt32& count) override;
  XnStatus SetMapOutputMode(const XnMapOutputMode& mode) override;
  XnStatus GetMapOutputMode(XnMapOutputMode& mode) override;
  XnStatus RegisterToMapOutputModeChange(XnModuleStateChangedHandler h, void* cookie,
                                         XnCallbackHandle& cb) override;
  void UnregisterFromMapOutputModeChange(XnCallbackHandle cb) override;

  // DepthGenerator
  XnDepthPixel* GetDepthMap() override;
  XnDepthPixel GetDeviceMaxDepth() override;
  void GetFieldOfView(XnFieldOfView& fov) override;
  XnStatus RegisterToFieldOfViewChange(XnModuleStateChangedHandler h, void* cookie,
                                       XnCallbackHandle& cb) override;
  void UnregisterFromFieldOfViewChange(XnCallbackHandle cb) override;

 private:
  const std::shared_ptr<const SceneRecordings> recordings_;
  std::vector<XnMapOutputMode> modes_;  // what is played, full size first; nFPS filled in when asked

  // Under the generator's mutex_. The depth map is written only by UpdateData and SetMapOutputMode.
  uint32_t width_ GUARDED_BY(mutex_) = 640, height_ GUARDED_BY(mutex_) = 480;
  const SceneFrame* frame_ GUARDED_BY(mutex_) = nullptr;
  uint64_t seq_ GUARDED_BY(mutex_) = 0;  // the frame's place in the stream: keys the noise
  std::vector<uint16_t> depth_ GUARDED_BY(mutex_), labels_ GUARDED_BY(mutex_);
  FramePainter painter_ GUARDED_BY(mutex_);

  openni_module::StateCallbacks outputMode_, fieldOfView_;
};

}  // namespace simsensor
