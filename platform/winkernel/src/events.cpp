#include "kernel_objects.h"

using namespace winkernel;

extern "C" HANDLE CreateEventA(void* /*security*/, BOOL manualReset, BOOL initialState, LPCSTR name) {
  if (name != nullptr) return nullptr;  // named (shared) events are not supported
  auto event = std::make_shared<KernelObject>(KernelObject::Kind::Event);
  event->manualReset = manualReset != FALSE;
  event->signalled = initialState != FALSE;
  return RegisterObject(std::move(event));
}

namespace {

BOOL SetSignalled(HANDLE handle, bool signalled) {
  std::lock_guard<std::mutex> lock(StateMutex());
  std::shared_ptr<KernelObject> object = FindObjectLocked(handle);
  if (!object || object->kind != KernelObject::Kind::Event) return FALSE;
  object->signalled = signalled;
  if (signalled) StateChanged().notify_all();
  return TRUE;
}

}  // namespace

extern "C" BOOL SetEvent(HANDLE event) { return SetSignalled(event, true); }

extern "C" BOOL ResetEvent(HANDLE event) { return SetSignalled(event, false); }
