// The frame feed of a tracker node (openni_module::Generator's Feed): the depth generator it reads,
// whichever module provides it. A frame is new when the depth node's frame id moves on; the frame
// id and time stamp the node reports are the depth frame's.
#pragma once

#include "openni_module/callback_list.h"

#include <XnCppWrapper.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace tracker {

class DepthFeed {
 public:
  struct Taken {
    XnStatus status = XN_STATUS_OK;
    uint64_t takes = 0;        // the depth frame's id
    uint64_t timestampUs = 0;  // the depth frame's time stamp
  };

  explicit DepthFeed(const xn::DepthGenerator& depth);
  ~DepthFeed();
  DepthFeed(const DepthFeed&) = delete;
  DepthFeed& operator=(const DepthFeed&) = delete;

  const xn::DepthGenerator& depth() const { return depth_; }

  void startGenerating();
  void stopGenerating() {}  // the depth keeps running: other readers may need it
  bool hasNewData(uint64_t seenAttempts) const;
  Taken update(uint64_t& seenAttempts);
  int addListener(std::function<void()> listener);
  void removeListener(int id);

 private:
  static void XN_CALLBACK_TYPE onNewData(xn::ProductionNode&, void* cookie);

  xn::DepthGenerator depth_;
  XnCallbackHandle newData_ = nullptr;
  std::mutex mutex_;  // guards listeners_ and lastId_
  std::map<int, std::function<void()>> listeners_;
  int lastId_ = 0;
  uint64_t taken_ = 0;  // frame id last handed out; touched only on the updating thread
};

}  // namespace tracker
