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
#pragma once

class CKinect;

// The trackers alive in the process, which the stop at exit stops.
class LiveTrackers {
 public:
  static void Add(CKinect* tracker);
  static void Remove(CKinect* tracker);
  // Stops the worker of every live tracker (CKinect::StopForExit).
  static void StopAll();
};

// Registers the stop at exit if shared objects were loaded since its last registration, so that it
// runs before their static objects are destroyed.
void StopTrackingAtExitFirst();
