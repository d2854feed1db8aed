#include "KinectHelper.h"

#include <cwchar>
#include <string>

namespace {

constexpr DWORD kPathChars = 4096;  // PATH_MAX

// A name without a folder is loaded from the program's own library folders first, by absolute path
// (as Windows looks in the program's folder first), and only when none of them gives it, by name from
// where the dynamic loader looks.
HMODULE LoadFromProgramFoldersFirst(const wchar_t* fileName) {
  if (fileName == nullptr || *fileName == L'\0' || std::wcschr(fileName, L'/') != nullptr) {
    return LoadLibraryW(fileName);
  }
  wchar_t program[kPathChars];
  const DWORD length = GetModuleFileNameW(nullptr, program, kPathChars);
  if (length > 0 && length < kPathChars) {
    std::wstring folder(program, length);
    folder.erase(folder.rfind(L'/') + 1);
    const std::string dirs = POSEWIRE_LIBRARY_DIRS_FROM_PROGRAM;  // ASCII, ':' between folders
    for (size_t start = 0; start < dirs.size();) {
      size_t end = dirs.find(':', start);
      if (end == std::string::npos) end = dirs.size();
      const std::wstring path =
          folder + std::wstring(dirs.begin() + start, dirs.begin() + end) + L"/" + fileName;
      if (HMODULE module = LoadLibraryW(path.c_str())) return module;
      start = end + 1;
    }
  }
  return LoadLibraryW(fileName);
}

// A looked-up address as the function type it really has (through the generic function type, which
// every function pointer converts to without complaint).
template <typename Fn>
Fn BindProc(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace

CKinectHelper::CKinectHelper(const wchar_t* fileName)
    : m_hModule(nullptr), m_pfnInit(nullptr), m_pfnUnInit(nullptr), m_pfnCopySkeletonData(nullptr) {
  m_hModule = LoadFromProgramFoldersFirst(fileName);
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
