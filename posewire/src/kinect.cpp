#include "kinect.h"

#include <cstring>
#include <new>

#include "exit_stop.h"
#include "library_pin.h"

CKinect::CKinect()
    : m_hThread(nullptr),
      m_hStopEvent(nullptr),
      m_bNewSkeleton(false),
      m_hLibraryPin(nullptr),
      m_hAbandonedThread(nullptr),
      m_hAbandonedStopEvent(nullptr),
      m_hAbandonedLibraryPin(nullptr),
      m_exitStop{[](void* tracker) { static_cast<CKinect*>(tracker)->StopForExit(); }, this, nullptr} {
  InitializeCriticalSection(&m_csSkeleton);
  InitializeCriticalSection(&m_csStartStop);
  EnterCriticalSection(&m_csSkeleton);
  std::memset(m_skeleton, 0, sizeof(m_skeleton));
  LeaveCriticalSection(&m_csSkeleton);
  ExitStops::Add(&m_exitStop);
}

CKinect::~CKinect() {
  ExitStops::Remove(&m_exitStop);
  // Destroyed only with no worker left (TrackerHolder): a host that never stopped tracking has had
  // its worker stopped before this, at exit or by the holder. Stop anyway, keeping the library
  // loaded, since dropping its hold here could unmap the code that is running.
  EnterCriticalSection(&m_csStartStop);
  StopWorker(false);
  ReclaimAbandonedWorker(false);
  LeaveCriticalSection(&m_csStartStop);
  DeleteCriticalSection(&m_csStartStop);
  DeleteCriticalSection(&m_csSkeleton);
  // The node is released here, on the thread that destroys the tracker.
  m_userGenerator.Release();
}

int CKinect::Init() {
  EnterCriticalSection(&m_csStartStop);
  // One worker at a time, also while an abandoned one is still ending.
  if (!ReclaimAbandonedWorker(true) || m_hThread != nullptr) {
    LeaveCriticalSection(&m_csStartStop);
    return 1;
  }

  HANDLE stopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // Without it the worker starts all the same; Init just does not wait for its module loading.
  HANDLE setUpEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  auto* run = new (std::nothrow) TrackingRun{this, stopEvent, setUpEvent};
  if (stopEvent == nullptr || run == nullptr) {
    delete run;
    if (stopEvent != nullptr) CloseHandle(stopEvent);
    if (setUpEvent != nullptr) CloseHandle(setUpEvent);
    LeaveCriticalSection(&m_csStartStop);
    return 1;
  }
  StopTrackingAtExitFirst();
  m_hStopEvent = stopEvent;
  m_hLibraryPin = PinOwnLibrary();
  m_hThread = CreateThread(nullptr, 0, TrackingThreadProc, run, 0, nullptr);
  if (m_hThread == nullptr) {
    delete run;
    UnpinOwnLibrary(m_hLibraryPin);
    m_hLibraryPin = nullptr;
    m_hStopEvent = nullptr;
    CloseHandle(stopEvent);
    if (setUpEvent != nullptr) CloseHandle(setUpEvent);
  } else if (setUpEvent != nullptr) {
    // The worker closes the event once it has signalled it: a failed wait means it is done.
    WaitForSingleObject(setUpEvent, kStopWaitMs);
  }
  LeaveCriticalSection(&m_csStartStop);
  return 1;
}

int CKinect::UnInit() {
  EnterCriticalSection(&m_csStartStop);
  StopWorker(true);
  LeaveCriticalSection(&m_csStartStop);
  return 0;
}

void CKinect::StopForExit() {
  EnterCriticalSection(&m_csStartStop);
  StopWorker(false);
  LeaveCriticalSection(&m_csStartStop);
}

bool CKinect::StopBeforeUnload() {
  EnterCriticalSection(&m_csStartStop);
  StopWorker(false);
  const bool workerGone = ReclaimAbandonedWorker(false);
  LeaveCriticalSection(&m_csStartStop);
  return workerGone;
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

void CKinect::KeepUserGenerator(const xn::UserGenerator& userGenerator) {
  // The previous node goes after the lock is left: releasing it may tear down an old context.
  xn::UserGenerator previous;
  EnterCriticalSection(&m_csSkeleton);
  previous = m_userGenerator;
  m_userGenerator = userGenerator;
  LeaveCriticalSection(&m_csSkeleton);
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
