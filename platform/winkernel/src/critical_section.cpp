/*
 * Maps critical sections onto pthread mutexes, which must be initialised before the first enter
 * and destroyed only while unlocked.
 */
#include "winkernel.h"

extern "C" void InitializeCriticalSection(CRITICAL_SECTION* section) {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  // Without this type a second enter by the owning thread could deadlock; with it, each enter
  // needs its own leave.
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&section->mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
}

// The lock itself: what the analysis checks callers against, not something it can check.
extern "C" void EnterCriticalSection(CRITICAL_SECTION* section) NO_THREAD_SAFETY_ANALYSIS {
  pthread_mutex_lock(&section->mutex);
}

extern "C" void LeaveCriticalSection(CRITICAL_SECTION* section) NO_THREAD_SAFETY_ANALYSIS {
  pthread_mutex_unlock(&section->mutex);
}

extern "C" void DeleteCriticalSection(CRITICAL_SECTION* section) { pthread_mutex_destroy(&section->mutex); }
