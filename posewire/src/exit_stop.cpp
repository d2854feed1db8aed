#include "exit_stop.h"

#include <link.h>
#include <pthread.h>

#include <cstddef>

#include "kinect.h"

namespace {

// Plain static data with no destructor: usable until the very end of the process.
pthread_mutex_t g_liveMutex = PTHREAD_MUTEX_INITIALIZER;
CKinect* g_liveTrackers = nullptr;

pthread_mutex_t g_registrationMutex = PTHREAD_MUTEX_INITIALIZER;
unsigned long long g_loadsAtRegistration = 0;  // 0: never registered

// How many shared objects the process has loaded so far (the dynamic loader's own count).
unsigned long long LoadsSoFar() {
  unsigned long long adds = 0;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t size, void* data) -> int {
        if (size >= offsetof(dl_phdr_info, dlpi_adds) + sizeof(info->dlpi_adds))
          *static_cast<unsigned long long*>(data) = info->dlpi_adds;
        return 1;  // every entry carries the same count
      },
      &adds);
  return adds;
}

void StopAllAtExit(void* /*unused*/) { LiveTrackers::StopAll(); }

}  // namespace

// The registration belongs to this shared object (its __dso_handle), so that unloading the library
// runs and removes it; plain atexit() is not reliably tied to the caller's object (ThreadSanitizer's
// interceptor registers it for the whole process).
extern "C" int __cxa_atexit(void (*function)(void*), void* argument, void* dso);
extern "C" void* __dso_handle;

void LiveTrackers::Add(CKinect* tracker) {
  pthread_mutex_lock(&g_liveMutex);
  tracker->m_pNextLive = g_liveTrackers;
  g_liveTrackers = tracker;
  pthread_mutex_unlock(&g_liveMutex);
}

void LiveTrackers::Remove(CKinect* tracker) {
  pthread_mutex_lock(&g_liveMutex);
  for (CKinect** link = &g_liveTrackers; *link != nullptr; link = &(*link)->m_pNextLive) {
    if (*link == tracker) {
      *link = tracker->m_pNextLive;
      break;
    }
  }
  pthread_mutex_unlock(&g_liveMutex);
}

void LiveTrackers::StopAll() {
  // Held throughout, so that no tracker is destroyed while it is being stopped. Each stop waits at
  // most the stop limit.
  pthread_mutex_lock(&g_liveMutex);
  for (CKinect* tracker = g_liveTrackers; tracker != nullptr; tracker = tracker->m_pNextLive)
    tracker->StopForExit();
  pthread_mutex_unlock(&g_liveMutex);
}

void StopTrackingAtExitFirst() {
  pthread_mutex_lock(&g_registrationMutex);
  const unsigned long long loads = LoadsSoFar();
  // Each registration stays until exit (or until this library is unloaded, which runs it then with
  // no worker left to stop), so register only when something new may have registered since.
  if (loads != g_loadsAtRegistration && __cxa_atexit(StopAllAtExit, nullptr, &__dso_handle) == 0)
    g_loadsAtRegistration = loads;
  pthread_mutex_unlock(&g_registrationMutex);
}
