/*
 * Holds the frame queue and the call record as function-local statics, each built on first use.
 */
#include "fake_control.h"

namespace fake_posewire {

std::deque<Frame>& QueuedFrames() {
  static std::deque<Frame> frames;
  return frames;
}

std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

void Reset() {
  QueuedFrames().clear();
  Calls().clear();
}

}  // namespace fake_posewire
