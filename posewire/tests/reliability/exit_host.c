/* A host linked with -lposewire that returns from main while tracking runs: after argv[1]
 * microseconds (0 when absent), without ever calling pwKinectUnInit. */
#include <posewire.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char** argv) {
  pwKinectInit();
  if (argc > 1) usleep((useconds_t)atoi(argv[1]));
  return 0;
}
