/* A stand-in libposewire.so for testing hosts: it logs the calls a host makes (to the file named by
 * FAKE_POSEWIRE_LOG) and delivers a new frame on every third copy call, frame n holding values that
 * print exactly: joint s = (n + s/4, -s/8, 2 + s/16, 1). Built without pwKinectCopySkeletonData when
 * FAKE_POSEWIRE_WITHOUT_COPY is defined. */
#include <posewire.h>
#include <stdio.h>
#include <stdlib.h>

static int running;

static void Log(const char* what) {
  const char* path = getenv("FAKE_POSEWIRE_LOG");
  FILE* log = path != NULL ? fopen(path, "a") : NULL;
  if (log == NULL) return;
  fprintf(log, "%s\n", what);
  fclose(log);
}

__attribute__((constructor)) static void OnLoad(void) { Log("load"); }
__attribute__((destructor)) static void OnUnload(void) { Log("unload"); }

int32_t pwKinectInit(void) {
  Log(running ? "init while running" : "init");
  running = 1;
  return 1;
}

int32_t pwKinectUnInit(void) {
  Log("uninit");
  running = 0;
  return 0;
}

#ifndef FAKE_POSEWIRE_WITHOUT_COPY
static long copies;
static long frames;

int32_t pwKinectCopySkeletonData(SkeletonJoint* joints) {
  if (!running) Log("copy while stopped");
  if (joints == NULL || ++copies % 3 != 0) return 1;
  ++frames;
  for (int s = 0; s < SKELETON_JOINT_COUNT; ++s) {
    joints[s].x = (float)frames + s / 4.0f;
    joints[s].y = -s / 8.0f;
    joints[s].z = 2.0f + s / 16.0f;
    joints[s].w = 1.0f;
  }
  return 0;
}
#endif

int32_t pwKinectCopyVideoData(void* buffer) {
  (void)buffer;
  return 1;
}
