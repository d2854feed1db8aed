// Tracking stops at process exit before the static objects of the libraries the worker uses are
// destroyed.
//
// exit() destroys static objects newest first (glibc runs its __cxa_atexit entries in reverse order
// of registration). An OpenNI module that the worker loads registers its static objects while the
// worker is still setting up, so at exit they would be destroyed under the worker. The stop at exit
// is therefore registered again whenever shared objects were loaded since its last registration:
// before a worker starts, and by the worker once OpenNI has loaded its modules. Init waits for the
// latter (at most the stop limit), so that a host that exits right after starting finds the stop
// newest of all.
//
// This file knows nothing of the tracker: a tracker adds an ExitStop of its own (kinect.cpp), and
// the kernel layer provides the registration and the loader's count (platform/winkernel).
#pragma once

// One thing to stop at exit: stop(context) is called once, at exit, while it is added.
struct ExitStop {
  void (*stop)(void* context) = nullptr;
  void* context = nullptr;
  ExitStop* next = nullptr;  // the list of added stops
};

// The stops alive in the process, which the stop at exit runs.
class ExitStops {
 public:
  static void Add(ExitStop* stop);
  static void Remove(ExitStop* stop);
  static void StopAll();
};

// Registers the stop at exit if shared objects were loaded since its last registration, so that it
// runs before their static objects are destroyed.
void StopTrackingAtExitFirst();
