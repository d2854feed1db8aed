#include "exit_stop.h"

#include "winkernel.h"

namespace {

// Plain static data with no destructor: usable until the very end of the process.
SRWLOCK g_liveLock = SRWLOCK_INIT;
ExitStop* g_live GUARDED_BY(g_liveLock) = nullptr;

SRWLOCK g_registrationLock = SRWLOCK_INIT;
unsigned long long g_loadsAtRegistration GUARDED_BY(g_registrationLock) = 0;  // 0: never registered

void StopAllAtExit(void* /*unused*/) { ExitStops::StopAll(); }

}  // namespace

void ExitStops::Add(ExitStop* stop) {
  AcquireSRWLockExclusive(&g_liveLock);
  stop->next = g_live;
  g_live = stop;
  ReleaseSRWLockExclusive(&g_liveLock);
}

void ExitStops::Remove(ExitStop* stop) {
  AcquireSRWLockExclusive(&g_liveLock);
  for (ExitStop** link = &g_live; *link != nullptr; link = &(*link)->next) {
    if (*link == stop) {
      *link = stop->next;
      break;
    }
  }
  ReleaseSRWLockExclusive(&g_liveLock);
}

void ExitStops::StopAll() {
  // Held throughout, so that nothing is removed (and destroyed) while it is being stopped. Each
  // tracker's stop waits at most the stop limit.
  AcquireSRWLockExclusive(&g_liveLock);
  for (ExitStop* stop = g_live; stop != nullptr; stop = stop->next) stop->stop(stop->context);
  ReleaseSRWLockExclusive(&g_liveLock);
}

void StopTrackingAtExitFirst() {
  AcquireSRWLockExclusive(&g_registrationLock);
  const unsigned long long loads = GetLoadCount();
  // Each registration stays until exit (or until this library is unloaded, which runs it then with
  // no worker left to stop), so register only when something new may have registered since.
  if (loads != g_loadsAtRegistration && RegisterAtExitOrUnload(StopAllAtExit, nullptr))
    g_loadsAtRegistration = loads;
  ReleaseSRWLockExclusive(&g_registrationLock);
}
