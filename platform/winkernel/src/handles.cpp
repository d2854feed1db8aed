#include <pthread.h>

#include <cstdint>
#include <unordered_map>

#include "kernel_objects.h"

namespace winkernel {
namespace {

struct HandleTable {
  std::unordered_map<std::uintptr_t, std::shared_ptr<KernelObject>> objects;
  // Handle values are never reused, so a closed handle cannot come back to life as another object.
  // Steps of 4 keep them away from small integers and from INVALID_HANDLE_VALUE (-1).
  std::uintptr_t next = 0x1000;
};

HandleTable& Table() {
  static HandleTable* table = new HandleTable;  // never destroyed: threads may outlive static teardown
  return *table;
}

}  // namespace

std::mutex& StateMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

std::condition_variable& StateChanged() {
  static std::condition_variable* changed = new std::condition_variable;
  return *changed;
}

HANDLE RegisterObject(std::shared_ptr<KernelObject> object) {
  std::lock_guard<std::mutex> lock(StateMutex());
  HandleTable& table = Table();
  std::uintptr_t value = table.next;
  table.next += 4;
  table.objects.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> FindObjectLocked(HANDLE handle) {
  auto& objects = Table().objects;
  auto it = objects.find(reinterpret_cast<std::uintptr_t>(handle));
  return it == objects.end() ? nullptr : it->second;
}

std::shared_ptr<KernelObject> RemoveObjectLocked(HANDLE handle) {
  auto& objects = Table().objects;
  auto it = objects.find(reinterpret_cast<std::uintptr_t>(handle));
  if (it == objects.end()) return nullptr;
  std::shared_ptr<KernelObject> object = std::move(it->second);
  objects.erase(it);
  return object;
}

}  // namespace winkernel

using namespace winkernel;

extern "C" BOOL CloseHandle(HANDLE handle) {
  std::shared_ptr<KernelObject> object;
  bool join = false;
  pthread_t thread{};
  {
    std::lock_guard<std::mutex> lock(StateMutex());
    object = RemoveObjectLocked(handle);
    if (!object) return FALSE;
    if (object->kind == KernelObject::Kind::Thread) {
      auto* t = static_cast<ThreadObject*>(object.get());
      t->handleClosed = true;
      // An ended thread is reclaimed here; a running one detaches itself when it ends.
      join = t->signalled;
      thread = t->thread;
    }
  }
  if (join) pthread_join(thread, nullptr);
  return TRUE;
}
