// The viewer's binding to the tracking library, loaded at run time by file name. The library is never
// linked: without it (or without one of its functions) the viewer runs on and simply never draws.
#pragma once

#include "posewire.h"
#include "winkernel.h"

// The library's file name. It is loaded from the program's own library folders first, by absolute
// path (build tree: ../posewire beside the program's folder; installed: ../lib), and only then by
// name where the dynamic loader looks (LD_LIBRARY_PATH, the run path, the system's folders).
#define POSEWIRE_LIBRARY_FILE_NAME L"libposewire.so"

class CKinectHelper {
 public:
  // Loads the library and binds pwKinectInit, pwKinectUnInit and pwKinectCopySkeletonData. Failures
  // leave the handle or function null and are not reported. `fileName` is for tests.
  explicit CKinectHelper(const wchar_t* fileName = POSEWIRE_LIBRARY_FILE_NAME);
  // Stops tracking, then unloads the library: the library's worker must not outlive its code.
  virtual ~CKinectHelper();
  CKinectHelper(const CKinectHelper&) = delete;
  CKinectHelper& operator=(const CKinectHelper&) = delete;

  // Starts tracking; the library's answer is not needed.
  void Init();
  // 0 when `out` holds a new frame, screen-oriented (y and z negated; each joint's w as the caller
  // left it); 1 when there is none, and `out` is untouched.
  int GetSkeleton(SkeletonJoint out[SKELETON_JOINT_COUNT]);

 private:
  typedef int (*PFN_INIT)();
  typedef int (*PFN_UNINIT)();
  typedef int (*PFN_COPYSKELETONDATA)(SkeletonJoint* joints);

  HMODULE m_hModule;
  PFN_INIT m_pfnInit;
  PFN_UNINIT m_pfnUnInit;
  PFN_COPYSKELETONDATA m_pfnCopySkeletonData;
};
