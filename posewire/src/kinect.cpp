#include "kinect.h"

#include <cstring>

#include "library_pin.h"

CKinect::CKinect()
    : m_hThread(nullptr),
      m_hStopEvent(nullptr),
      m_bNewSkeleton(false),
      m_hLibraryPin(nullptr),
      m_hAbandonedThread(nullptr),
      m_hAbandonedStopEvent(nullptr),
      m_hAbandonedLibraryPin(nullptr) {
  InitializeCriticalSection(&m_csSkeleton);
  EnterCriticalSection(&m_csSkeleton);
  std::memset(m_skeleton, 0, sizeof(m_skeleton));
  LeaveCriticalSection(&m_csSkeleton);
}

CKinect::~CKinect() {
  // A host that never stopped tracking still has a worker using this object. The worker's hold on
  // the library means this can only be the process's exit: stop the worker, but keep the hold, since
  // dropping it here would unmap the code that is running. For a worker that does not end, the lock
  // is never destroyed; the node stays alive through the worker's own context and capability.
  StopWorker(false);
  if (!ReclaimAbandonedWorker(false)) return;
  DeleteCriticalSection(&m_csSkeleton);
  m_userGenerator.Release();
}

int CKinect::Init() {
  // One worker at a time, also while an abandoned one is still ending.
  if (!ReclaimAbandonedWorker(true) || m_hThread != nullptr) return 1;

  HANDLE stopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (stopEvent == nullptr) return 1;
  m_hStopEvent = stopEvent;
  m_hLibraryPin = PinOwnLibrary();
  m_hThread = CreateThread(nullptr, 0, TrackingThreadProc, this, 0, nullptr);
  if (m_hThread == nullptr) {
    UnpinOwnLibrary(m_hLibraryPin);
    m_hLibraryPin = nullptr;
    m_hStopEvent = nullptr;
    CloseHandle(stopEvent);
  }
  return 1;
}

int CKinect::UnInit() {
  StopWorker(true);
  return 0;
}

void CKinect::StopWorker(bool dropLibraryPin) {
  HANDLE stopEvent = m_hStopEvent;
  if (stopEvent != nullptr) {
    SetEvent(stopEvent);
    bool ended = true;
    if (m_hThread != nullptr) {
      ended = WaitForSingleObject(m_hThread, kStopWaitMs) == WAIT_OBJECT_0;
      if (ended) {
        CloseHandle(m_hThread);
      } else {
        // Leave the worker what it still uses; it sees the signalled event at its next wait.
        m_hAbandonedThread = m_hThread;
        m_hAbandonedStopEvent = stopEvent;
        m_hAbandonedLibraryPin = m_hLibraryPin;
      }
    }
    if (ended) {
      CloseHandle(stopEvent);
      if (dropLibraryPin) UnpinOwnLibrary(m_hLibraryPin);
    }
    m_hLibraryPin = nullptr;
  }
  m_hThread = nullptr;
  m_hStopEvent = nullptr;
  ReclaimAbandonedWorker(dropLibraryPin);
}

bool CKinect::ReclaimAbandonedWorker(bool dropLibraryPin) {
  if (m_hAbandonedThread == nullptr) return true;
  if (WaitForSingleObject(m_hAbandonedThread, 0) != WAIT_OBJECT_0) return false;
  CloseHandle(m_hAbandonedThread);
  CloseHandle(m_hAbandonedStopEvent);
  if (dropLibraryPin) UnpinOwnLibrary(m_hAbandonedLibraryPin);
  m_hAbandonedThread = nullptr;
  m_hAbandonedStopEvent = nullptr;
  m_hAbandonedLibraryPin = nullptr;
  return true;
}

int CKinect::CopySkeletonData(SkeletonJoint out[SKELETON_JOINT_COUNT]) {
  int result = 1;
  EnterCriticalSection(&m_csSkeleton);
  if (m_bNewSkeleton) {
    std::memcpy(out, m_skeleton, sizeof(m_skeleton));
    m_bNewSkeleton = false;
    result = 0;
  }
  LeaveCriticalSection(&m_csSkeleton);
  return result;
}
