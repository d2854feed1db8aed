// Holds a tracker in static storage for the library's life: constructed when the library is
// loaded, destroyed when it is unloaded. A worker that cannot be stopped at that point (the stop
// gives up at its limit) still runs in the tracker, so the tracker is then left alive to it rather
// than destroyed under it; the storage is static and the process is exiting (the worker's hold on
// the library keeps it loaded otherwise).
#pragma once

#include <new>

#include "kinect.h"

class TrackerHolder {
 public:
  // `storage` must be static, suitably aligned and sizeof(CKinect) bytes.
  explicit TrackerHolder(void* storage) : m_tracker(new (storage) CKinect) {}
  ~TrackerHolder() {
    if (m_tracker->StopBeforeUnload()) m_tracker->~CKinect();
  }
  TrackerHolder(const TrackerHolder&) = delete;
  TrackerHolder& operator=(const TrackerHolder&) = delete;

  CKinect* operator->() const { return m_tracker; }
  CKinect& operator*() const { return *m_tracker; }

 private:
  CKinect* const m_tracker;
};
