// Subscribers that unregister while an event is being raised: OpenNI frees a subscriber's cookie as
// soon as its unregistration returns, so a later call would read freed memory.
#include "openni_module/callback_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace openni_module {
namespace {

using List = CallbackList<XnModuleStateChangedHandler>;

// One subscriber: its cookie, freed on unregistration as OpenNI frees its own.
struct Subscriber {
  List* list = nullptr;
  XnCallbackHandle handle = nullptr;
  int calls = 0;
  // Unregistered (and freed) by this subscriber's handler when it is called.
  std::vector<Subscriber*> drops;
};

void handler(void* cookie) {
  auto* self = static_cast<Subscriber*>(cookie);
  ++self->calls;
  for (Subscriber* s : self->drops) {
    self->list->remove(s->handle);
    if (s != self) delete s;
  }
}

Subscriber* subscribe(List& list) {
  auto* s = new Subscriber;
  s->list = &list;
  list.add(&handler, s, s->handle);
  return s;
}

TEST(CallbackListTest, AHandlerUnregisteredDuringARaiseIsNotCalledAfterwards) {
  // Earlier handler drops a later one; a handler drops itself; a later handler drops an earlier one
  // (already called). Under AddressSanitizer a call of a dropped subscriber reads freed memory.
  List list;
  Subscriber* a = subscribe(list);
  Subscriber* b = subscribe(list);
  Subscriber* c = subscribe(list);
  Subscriber* d = subscribe(list);
  a->drops = {b};
  c->drops = {c, a};
  raiseState(list);
  EXPECT_EQ(d->calls, 1);
  raiseState(list);
  EXPECT_EQ(d->calls, 2);  // only d is left
  list.remove(d->handle);
  raiseState(list);
  EXPECT_EQ(d->calls, 2);
  delete c;
  delete d;
}

TEST(CallbackListTest, UnregisteringOnAnotherThreadWaitsForTheRunningCall) {
  List list;
  std::atomic<bool> inside{false}, release{false}, running{false};
  struct Slow {
    std::atomic<bool>* inside;
    std::atomic<bool>* release;
    std::atomic<bool>* running;
  } slow{&inside, &release, &running};
  XnCallbackHandle handle;
  list.add(
      [](void* cookie) {
        auto* s = static_cast<Slow*>(cookie);
        s->running->store(true);
        s->inside->store(true);
        while (!s->release->load()) std::this_thread::yield();
        s->running->store(false);
      },
      &slow, handle);
  std::thread raiser([&] { raiseState(list); });
  while (!inside) std::this_thread::yield();
  std::atomic<bool> removed{false};
  std::thread remover([&] {
    list.remove(handle);
    removed = true;
    EXPECT_FALSE(running.load());  // the cookie may be freed now
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(removed.load());
  release = true;
  remover.join();
  raiser.join();
  EXPECT_TRUE(removed.load());
}

}  // namespace
}  // namespace openni_module
