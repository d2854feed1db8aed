/* Preloaded into poseview by the real-window test: notes, in order, when the tracking library stops
 * OpenNI generation (its worker tearing down a tracking run) and when libposewire.so is handed to
 * dlclose, one line each ("stop", "unload") in the file named by POSEVIEW_PROBE_LOG. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void note(const char* line) {
  const char* path = getenv("POSEVIEW_PROBE_LOG");
  if (path == NULL) return;
  int fd = open(path, O_WRONLY | O_APPEND | O_CREAT, 0644);
  if (fd < 0) return;
  ssize_t written = write(fd, line, strlen(line));
  (void)written;
  close(fd);
}

uint32_t xnStopGeneratingAll(void* context) {
  uint32_t (*real)(void*) = (uint32_t(*)(void*))dlsym(RTLD_NEXT, "xnStopGeneratingAll");
  note("stop\n");
  return real != NULL ? real(context) : 1;
}

int dlclose(void* handle) {
  int (*real)(void*) = (int (*)(void*))dlsym(RTLD_NEXT, "dlclose");
  struct link_map* map = NULL;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != NULL && map->l_name != NULL) {
    const char* name = strrchr(map->l_name, '/');
    if (strcmp(name != NULL ? name + 1 : map->l_name, "libposewire.so") == 0) note("unload\n");
  }
  return real(handle);
}
