#include "KinectHelper.h"

namespace {

// A looked-up address as the function type it really has (through the generic function type, which
// every function pointer converts to without complaint).
template <typename Fn>
Fn BindProc(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace

CKinectHelper::CKinectHelper(const wchar_t* fileName)
    : m_hModule(nullptr), m_pfnInit(nullptr), m_pfnUnInit(nullptr), m_pfnCopySkeletonData(nullptr) {
  m_hModule = LoadLibraryW(fileName);
  if (m_hModule != nullptr) {
    m_pfnInit = BindProc<PFN_INIT>(m_hModule, "pwKinectInit");
    m_pfnUnInit = BindProc<PFN_UNINIT>(m_hModule, "pwKinectUnInit");
    m_pfnCopySkeletonData = BindProc<PFN_COPYSKELETONDATA>(m_hModule, "pwKinectCopySkeletonData");
  }
}

CKinectHelper::~CKinectHelper() {
  if (m_pfnUnInit != nullptr) m_pfnUnInit();
  if (m_hModule != nullptr) {
    FreeLibrary(m_hModule);
    m_hModule = nullptr;
  }
}

void CKinectHelper::Init() {
  if (m_pfnInit != nullptr) m_pfnInit();
}

int CKinectHelper::GetSkeleton(SkeletonJoint out[SKELETON_JOINT_COUNT]) {
  if (m_pfnCopySkeletonData == nullptr) return 1;
  // Uninitialised on purpose: the library fills every joint when it answers 0.
  SkeletonJoint* frame = new SkeletonJoint[SKELETON_JOINT_COUNT];
  if (m_pfnCopySkeletonData(frame) != 0) {
    delete[] frame;
    return 1;
  }
  // The library's y points up, the screen's down; z turns with it. w stays the caller's.
  for (int i = 0; i < SKELETON_JOINT_COUNT; ++i) {
    out[i].x = frame[i].x;
    out[i].y = -frame[i].y;
    out[i].z = -frame[i].z;
  }
  delete[] frame;
  return 0;
}
