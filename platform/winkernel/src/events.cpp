#include <new>

#include "kernel_objects.h"

using namespace winkernel;

extern "C" HANDLE CreateEventA(void* /*security*/, BOOL manualReset, BOOL initialState, LPCSTR name) {
  if (name != nullptr) return nullptr;  // named (shared) events are not supported
  // Out of memory is a failure result, as on Windows, never an exception into a C caller.
  auto* event = new (std::nothrow) KernelObject(KernelObject::Kind::Event);
  if (event == nullptr) return nullptr;
  event->manualReset = manualReset != FALSE;
  event->signalled = initialState != FALSE;
  LockState();
  HANDLE handle = RegisterObjectLocked(event);
  if (handle == nullptr) ReleaseObjectLocked(event);
  UnlockState();
  return handle;
}

namespace {

BOOL SetSignalled(HANDLE handle, bool signalled) {
  LockState();
  KernelObject* object = AcquireObjectLocked(handle);
  BOOL ok = FALSE;
  if (object != nullptr) {
    if (object->kind == KernelObject::Kind::Event) {
      object->signalled = signalled;
      if (signalled) BroadcastStateChange();
      ok = TRUE;
    }
    ReleaseObjectLocked(object);
  }
  UnlockState();
  return ok;
}

}  // namespace

extern "C" BOOL SetEvent(HANDLE event) { return SetSignalled(event, true); }

extern "C" BOOL ResetEvent(HANDLE event) { return SetSignalled(event, false); }
