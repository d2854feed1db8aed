#include <link.h>

#include <cstddef>

#include "winkernel.h"

// The lock itself: what the analysis checks callers against, not something it can check.
extern "C" void AcquireSRWLockExclusive(SRWLOCK* lock) NO_THREAD_SAFETY_ANALYSIS {
  pthread_mutex_lock(&lock->mutex);
}

extern "C" void ReleaseSRWLockExclusive(SRWLOCK* lock) NO_THREAD_SAFETY_ANALYSIS {
  pthread_mutex_unlock(&lock->mutex);
}

// The registration belongs to the shared object this layer is linked into (its __dso_handle), so
// that unloading it runs and removes the registration; plain atexit() is not reliably tied to the
// caller's object (ThreadSanitizer's interceptor registers it for the whole process).
extern "C" int __cxa_atexit(void (*function)(void*), void* argument, void* dso);
extern "C" void* __dso_handle;

extern "C" BOOL RegisterAtExitOrUnload(void (*function)(void*), void* argument) {
  return __cxa_atexit(function, argument, &__dso_handle) == 0 ? TRUE : FALSE;
}

extern "C" unsigned long long GetLoadCount(void) {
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
