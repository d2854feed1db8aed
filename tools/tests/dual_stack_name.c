/* Preloaded into posecat by its tests: the made-up name "dual-stack.test" resolves as localhost does
 * with a standard Debian 12 /etc/hosts (::1 first, then 127.0.0.1), whatever this machine's
 * /etc/hosts says or whether it has one; every other name goes to the C library. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <netdb.h>
#include <string.h>

typedef int (*GetAddrInfo)(const char*, const char*, const struct addrinfo*, struct addrinfo**);

int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints, struct addrinfo** res) {
  GetAddrInfo real = (GetAddrInfo)dlsym(RTLD_NEXT, "getaddrinfo");
  if (node == NULL || strcmp(node, "dual-stack.test") != 0) return real(node, service, hints, res);
  struct addrinfo numeric = {0};
  if (hints != NULL) numeric = *hints;
  numeric.ai_flags |= AI_NUMERICHOST;
  numeric.ai_family = AF_UNSPEC;
  struct addrinfo *v6 = NULL, *v4 = NULL;
  int status = real("::1", service, &numeric, &v6);
  if (status != 0) return status;
  status = real("127.0.0.1", service, &numeric, &v4);
  if (status != 0) {
    freeaddrinfo(v6);
    return status;
  }
  /* freeaddrinfo frees node by node: the two lists chain into one. */
  struct addrinfo* last = v6;
  while (last->ai_next != NULL) last = last->ai_next;
  last->ai_next = v4;
  *res = v6;
  return 0;
}
