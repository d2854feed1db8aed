/* The smallest posewire host in C: start tracking, print a few frames, stop.
 *
 *   cc frames.c $(pkg-config --cflags --libs posewire) -o frames && ./frames [N]
 *
 * Gives up after 10 s: without a sensor and a user tracker (or the simulated sensor) registered
 * with OpenNI no frame ever arrives, and the library does not say why. */
#define _POSIX_C_SOURCE 200809L
#include <posewire.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

enum { kPollMs = 5, kGiveUpMs = 10000 };

static void PrintJoint(const char* name, const SkeletonJoint* joint) {
  printf("  %-10s x %7.3f  y %7.3f  z %7.3f m\n", name, joint->x, joint->y, joint->z);
}

int main(int argc, char** argv) {
  int wanted = argc > 1 ? atoi(argv[1]) : 5;
  SkeletonJoint joints[SKELETON_JOINT_COUNT]; /* slots 0 waist, 3 head, 7 and 11 the hands */
  const struct timespec pause = {0, kPollMs * 1000000L};
  int frames = 0;

  pwKinectInit(); /* starts tracking on a background thread; always 1 */
  for (int waited = 0; frames < wanted && waited < kGiveUpMs; waited += kPollMs) {
    if (pwKinectCopySkeletonData(joints) == 0) { /* 0: a new frame was copied */
      ++frames;
      printf("frame %d, w %.0f\n", frames, joints[0].w); /* w: 0 until the filter has 3 frames */
      PrintJoint("head", &joints[3]);
      PrintJoint("waist", &joints[0]);
      PrintJoint("right_hand", &joints[7]); /* posecat's joint names */
      PrintJoint("left_hand", &joints[11]);
    }
    nanosleep(&pause, NULL);
  }
  pwKinectUnInit(); /* stops tracking within 3000 ms; always 0 */

  if (frames < wanted) {
    fprintf(
        stderr,
        "frames: %d of %d frames in %d s: nobody was tracked. OpenNI needs a sensor with a user tracker,\n"
        "or posewire's simulated sensor: run 'posewire-simsensor register' once (or point\n"
        "OPEN_NI_INSTALL_PATH at a registry that lists it, e.g. build/release/openni in a build tree).\n",
        frames, wanted, kGiveUpMs / 1000);
  }
  return frames == wanted ? 0 : 1;
}
