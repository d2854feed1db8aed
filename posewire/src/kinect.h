// The tracker: one per library (g_kinect), behind the four exported functions.
//
// Threads and locks
// - The host's thread calls Init, UnInit and CopySkeletonData (Init and UnInit from one thread, one
//   after the other). The worker thread (TrackingThreadProc) does all OpenNI work of a tracking run
//   and calls ProcessFrame, which calls SmoothJoints.
// - m_csSkeleton is the only lock. It guards m_bNewSkeleton, m_skeleton and the smoothing history
//   (g_jointHistory, touched only by SmoothJoints, which requires the lock). Clang checks the
//   GUARDED_BY and REQUIRES marks below (scripts/build clang); the history is library-wide while
//   the lock belongs to a tracker, so it is checked through SmoothJoints alone.
//   The worker holds it for the whole selection and smoothing of a frame; a copy holds it only for
//   the 20-joint copy. The OpenNI handlers take no lock and touch only OpenNI objects.
// - A stop travels through m_hStopEvent: UnInit signals it, the worker sees it at its next 10 ms
//   wait, tears the OpenNI context down and ends; UnInit waits for that at most 3000 ms.
// - A worker that does not end in time is abandoned, not killed: it keeps the stop event, its thread
//   handle and a reference to the library's own shared object, so that nothing it still uses is freed
//   or unmapped under it. A later Init, UnInit or the destructor reclaims them once it has ended.
#pragma once

#include <XnCppWrapper.h>

#include <atomic>

#include "posewire.h"
#include "winkernel.h"

class CKinect {
 public:
  CKinect();
  virtual ~CKinect();

  // Starts the worker. Returns 1, always.
  virtual int Init();
  // Stops the worker, waiting at most kStopWaitMs. Returns 0, always.
  virtual int UnInit();
  // Copies a waiting frame into out and clears the new-frame flag: 0; no frame waiting: 1.
  virtual int CopySkeletonData(SkeletonJoint out[SKELETON_JOINT_COUNT]);

  // Worker only: selects the user of the latest OpenNI frame and hands its joints to SmoothJoints.
  void ProcessFrame(xn::SkeletonCapability& skeletonCap);
  // Worker only, with m_csSkeleton held: filters a raw frame into m_skeleton and flags it as new.
  void SmoothJoints(const SkeletonJoint frame[SKELETON_JOINT_COUNT]) REQUIRES(m_csSkeleton);

  static constexpr DWORD kStopWaitMs = 3000;

 private:
  friend DWORD TrackingThreadProc(LPVOID parameter);

  // Signals the worker and waits for it at most kStopWaitMs; abandons it if it does not end.
  // dropLibraryPin false keeps the worker's hold on the library (for the destructor at exit).
  void StopWorker(bool dropLibraryPin);
  // Closes what an abandoned worker left once it has ended; true when no abandoned worker remains.
  bool ReclaimAbandonedWorker(bool dropLibraryPin);

  HANDLE m_hThread;
  // Read by the worker when it starts; atomic because a stop that times out clears it while an
  // abandoned worker may still be starting.
  std::atomic<HANDLE> m_hStopEvent;
  bool m_bNewSkeleton GUARDED_BY(m_csSkeleton);
  SkeletonJoint m_skeleton[SKELETON_JOINT_COUNT] GUARDED_BY(m_csSkeleton);
  CRITICAL_SECTION m_csSkeleton;
  xn::UserGenerator m_userGenerator;

  // The running worker's reference to this library, dropped once the worker has ended.
  void* m_hLibraryPin;
  // A worker that did not end within the stop limit, with what it still uses.
  HANDLE m_hAbandonedThread;
  HANDLE m_hAbandonedStopEvent;
  void* m_hAbandonedLibraryPin;
};

// The worker thread's body; the parameter is the tracker that started it.
DWORD TrackingThreadProc(LPVOID parameter);
