// The tracker: one per library (g_kinect), behind the four exported functions.
//
// Threads and locks
// - Host threads call Init, UnInit and CopySkeletonData, from any thread and in any interleaving.
//   The worker thread (TrackingThreadProc) does all OpenNI work of a tracking run and calls
//   ProcessFrame, which calls SmoothJoints.
// - m_csStartStop serialises Init, UnInit, the destructor and the stop at process exit, so that
//   they act one after the other (an UnInit holds it for up to kStopWaitMs). The worker never takes
//   it, and CopySkeletonData does not either.
// - m_csSkeleton guards m_bNewSkeleton, m_skeleton, m_userGenerator and the smoothing history
//   (g_jointHistory, touched only by SmoothJoints, which requires the lock). Clang checks the
//   GUARDED_BY and REQUIRES marks below (scripts/build clang); the history is library-wide while
//   the lock belongs to a tracker, so it is checked through SmoothJoints alone. The worker holds it
//   for the whole selection and smoothing of a frame; a copy holds it only for the 20-joint copy.
//   Order: m_csStartStop before m_csSkeleton. The OpenNI handlers take no lock and touch only
//   OpenNI objects.
// - Everything a worker needs is handed to it when it is created (TrackingRun): its stop event and
//   the tracker. It never reads m_hThread or m_hStopEvent, which a stop clears. It uses its own
//   reference to the run's user generator node and only stores one more into m_userGenerator.
// - A stop travels through the run's stop event: UnInit signals it, the worker sees it at its next
//   10 ms wait, tears the OpenNI context down and ends; UnInit waits for that at most kStopWaitMs.
// - A worker that does not end in time is abandoned, not killed: it keeps the stop event, its thread
//   handle and a reference to the library's own shared object, so that nothing it still uses is freed
//   or unmapped under it. A later Init or UnInit reclaims them once it has ended; no second worker
//   starts meanwhile. A tracker is destroyed only when no worker is left; the library's own
//   (TrackerHolder) is otherwise left alive to its worker at unload.
#pragma once

#include <XnCppWrapper.h>

#include "posewire.h"
#include "exit_stop.h"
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
  // The users come from the node the capability belongs to.
  void ProcessFrame(xn::SkeletonCapability& skeletonCap);
  // Worker only, with m_csSkeleton held: filters a raw frame into m_skeleton and flags it as new.
  void SmoothJoints(const SkeletonJoint frame[SKELETON_JOINT_COUNT]) REQUIRES(m_csSkeleton);

  // Worker only: keeps the run's user generator node (replacing and releasing the previous one) for
  // the tracker's life.
  void KeepUserGenerator(const xn::UserGenerator& userGenerator);

  // At process exit: stops the worker as UnInit does, but keeps the library loaded.
  void StopForExit();
  // Before the library is unloaded: the same; true when no worker is left (then the tracker may be
  // destroyed), false when one could not be stopped and still uses the tracker.
  bool StopBeforeUnload();

  static constexpr DWORD kStopWaitMs = 3000;

 private:
  // Signals the worker and waits for it at most kStopWaitMs; abandons it if it does not end.
  // dropLibraryPin false keeps the worker's hold on the library (at exit). With m_csStartStop held.
  void StopWorker(bool dropLibraryPin) REQUIRES(m_csStartStop);
  // Closes what an abandoned worker left once it has ended; true when no abandoned worker remains.
  // With m_csStartStop held.
  bool ReclaimAbandonedWorker(bool dropLibraryPin) REQUIRES(m_csStartStop);

  HANDLE m_hThread GUARDED_BY(m_csStartStop);
  HANDLE m_hStopEvent GUARDED_BY(m_csStartStop);
  bool m_bNewSkeleton GUARDED_BY(m_csSkeleton);
  SkeletonJoint m_skeleton[SKELETON_JOINT_COUNT] GUARDED_BY(m_csSkeleton);
  CRITICAL_SECTION m_csSkeleton;
  xn::UserGenerator m_userGenerator GUARDED_BY(m_csSkeleton);

  CRITICAL_SECTION m_csStartStop;
  // The running worker's reference to this library, dropped once the worker has ended.
  void* m_hLibraryPin GUARDED_BY(m_csStartStop);
  // A worker that did not end within the stop limit, with what it still uses.
  HANDLE m_hAbandonedThread GUARDED_BY(m_csStartStop);
  HANDLE m_hAbandonedStopEvent GUARDED_BY(m_csStartStop);
  void* m_hAbandonedLibraryPin GUARDED_BY(m_csStartStop);

  // This tracker's entry among the stops at process exit (exit_stop.h): StopForExit.
  ExitStop m_exitStop;
};

// What a worker is given when it is created; the worker owns it and deletes it when it ends.
struct TrackingRun {
  CKinect* tracker;
  HANDLE stopEvent;   // signalled by the stop; closed by the tracker once the worker has ended
  HANDLE setUpEvent;  // signalled and closed by the worker once OpenNI has loaded its modules; may be null
};

// The worker thread's body; the parameter is a TrackingRun.
DWORD TrackingThreadProc(LPVOID parameter);
