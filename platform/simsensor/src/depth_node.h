// The simulated depth sensor: an OpenNI depth generator that delivers the scene's depth pictures
// (frame_painter.h: drawn, or played from files). It owns the frame clock; a user node created on
// top of it shares the same clock.
#pragma once

#include "callback_list.h"
#include "frame_source.h"
#include "frame_painter.h"

#include <XnModuleCppInterface.h>

#include <memory>
#include <mutex>
#include <vector>

namespace simsensor {

// General property through which a user node finds the frame clock of the depth node it reads.
constexpr const char* kFrameSourceProperty = "simsensor.FrameSource";

class DepthNode : public virtual xn::ModuleDepthGenerator {
 public:
  DepthNode(std::shared_ptr<FrameSource> source, std::shared_ptr<const SceneRecordings> recordings);
  ~DepthNode() override;

  void outputSize(uint32_t& width, uint32_t& height) const;
  const std::shared_ptr<FrameSource>& frameSource() const { return source_; }
  const std::shared_ptr<const SceneRecordings>& recordings() const { return recordings_; }

  // ProductionNode
  XnStatus GetGeneralProperty(const XnChar* name, XnUInt32 size, void* buffer) const override;
  XnStatus GetIntProperty(const XnChar* name, XnUInt64& value) const override;
  XnStatus GetRealProperty(const XnChar* name, XnDouble& value) const override;

  // Generator
  XnStatus StartGenerating() override;
  XnBool IsGenerating() override;
  void StopGenerating() override;
  XnStatus RegisterToGenerationRunningChange(XnModuleStateChangedHandler h, void* cookie, XnCallbackHandle& cb) override;
  void UnregisterFromGenerationRunningChange(XnCallbackHandle cb) override;
  XnStatus RegisterToNewDataAvailable(XnModuleStateChangedHandler h, void* cookie, XnCallbackHandle& cb) override;
  void UnregisterFromNewDataAvailable(XnCallbackHandle cb) override;
  XnBool IsNewDataAvailable(XnUInt64& timestamp) override;
  XnStatus UpdateData() override;
  XnUInt32 GetDataSize() override;
  XnUInt64 GetTimestamp() override;
  XnUInt32 GetFrameID() override;

  // MapGenerator
  XnUInt32 GetSupportedMapOutputModesCount() override;
  XnStatus GetSupportedMapOutputModes(XnMapOutputMode modes[], XnUInt32& count) override;
  XnStatus SetMapOutputMode(const XnMapOutputMode& mode) override;
  XnStatus GetMapOutputMode(XnMapOutputMode& mode) override;
  XnStatus RegisterToMapOutputModeChange(XnModuleStateChangedHandler h, void* cookie, XnCallbackHandle& cb) override;
  void UnregisterFromMapOutputModeChange(XnCallbackHandle cb) override;

  // DepthGenerator
  XnDepthPixel* GetDepthMap() override;
  XnDepthPixel GetDeviceMaxDepth() override;
  void GetFieldOfView(XnFieldOfView& fov) override;
  XnStatus RegisterToFieldOfViewChange(XnModuleStateChangedHandler h, void* cookie, XnCallbackHandle& cb) override;
  void UnregisterFromFieldOfViewChange(XnCallbackHandle cb) override;

 private:
  const std::shared_ptr<FrameSource> source_;
  const std::shared_ptr<const SceneRecordings> recordings_;
  std::vector<XnMapOutputMode> modes_;  // full size first; nFPS filled in when asked
  int listener_ = 0;

  // Guards everything below. The depth map is written only by UpdateData, on the reading thread.
  mutable std::mutex mutex_;
  bool generating_ = false;
  uint32_t width_ = 640, height_ = 480;
  uint64_t seenAttempts_ = 0;
  uint64_t takes_ = 0;
  uint64_t timestampUs_ = 0;
  uint64_t seq_ = 0;
  const SceneFrame* frame_ = nullptr;
  std::vector<uint16_t> depth_, labels_;
  FramePainter painter_;

  StateCallbacks newData_, generationRunning_, outputMode_, fieldOfView_;
};

}  // namespace simsensor
