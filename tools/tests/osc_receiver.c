/* A small OSC receiver for posecat's tests, built on liblo's server: listens on a free UDP port of
 * every interface, prints that port on the first line, then one line per bundle
 * ("bundle") and per message: the path, the type tags and each argument, floats as the hex bits of
 * their 32-bit pattern so that tests compare them exactly. Ends after BUNDLES bundles, or after
 * 30 s with status 1.
 *   usage: osc_receiver BUNDLES */
#include <lo/lo.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { kGiveUpMs = 30000, kReceiveStepMs = 100 };

static int bundles;

static int OnBundleStart(lo_timetag time, void* data) {
  (void)time;
  (void)data;
  ++bundles;
  printf("bundle\n");
  return 0;
}

static int OnBundleEnd(void* data) {
  (void)data;
  fflush(stdout);
  return 0;
}

static int OnMessage(const char* path, const char* types, lo_arg** argv, int argc, lo_message message,
                     void* data) {
  (void)message;
  (void)data;
  printf("%s %s", path, types);
  for (int i = 0; i < argc; ++i) {
    /* The arguments sit in the packet at 4-byte steps: copied out, not read through lo_arg. */
    uint32_t bits;
    int32_t number;
    switch (types[i]) {
      case LO_FLOAT:
        memcpy(&bits, argv[i], sizeof bits);
        printf(" %08x", bits);
        break;
      case LO_INT32:
        memcpy(&number, argv[i], sizeof number);
        printf(" %d", number);
        break;
      case LO_STRING:
        printf(" %s", (const char*)argv[i]);
        break;
      default:
        printf(" ?");
        break;
    }
  }
  printf("\n");
  return 0;
}

static void OnError(int number, const char* message, const char* where) {
  fprintf(stderr, "osc_receiver: liblo error %d: %s (%s)\n", number, message, where ? where : "");
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: osc_receiver BUNDLES\n");
    return 2;
  }
  const int wanted = atoi(argv[1]);
  lo_server server = lo_server_new_with_proto(NULL, LO_UDP, OnError); /* a free port */
  if (server == NULL) return 1;
  lo_server_add_bundle_handlers(server, OnBundleStart, OnBundleEnd, NULL);
  lo_server_add_method(server, NULL, NULL, OnMessage, NULL);
  printf("%d\n", lo_server_get_port(server));
  fflush(stdout);
  for (int waited = 0; bundles < wanted && waited < kGiveUpMs; waited += kReceiveStepMs) {
    lo_server_recv_noblock(server, kReceiveStepMs);
  }
  fflush(stdout);
  lo_server_free(server);
  return bundles < wanted ? 1 : 0;
}
