/*
 * Turns each frame into an OSC bundle and sends it as one datagram. Open must succeed first: it
 * splits and resolves the target, and keeps the first address whose socket connects, along with
 * the layout. Send then builds the messages in that layout and hands the bundle to SendBundle,
 * which serialises and sends it. A failed send is reported to the caller, who can pass the reason
 * to WarnOnce; the connected socket stays open until the destructor.
 */
#include "osc_output.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// posewire delivers one person: the user number every /joint message carries.
constexpr int kUser = 1;

// Splits at the last colon, since an IPv6 address has colons of its own. localhost:9000 gives
// localhost and 9000, while :9000 and localhost:0 are refused.
bool SplitTarget(const std::string& target, std::string& host, std::string& port) {
  size_t colon = target.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  host = target.substr(0, colon);
  port = target.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  char* end = nullptr;
  errno = 0;
  long number = std::strtol(port.c_str(), &end, 10);
  // The port must be used up entirely: 9000x stops strtol at the x and is refused.
  return !host.empty() && !port.empty() && *end == '\0' && errno == 0 && number >= 1 && number <= 65535;
}

}  // namespace

// The result points into the list at found, so it must not be used after freeaddrinfo. A null list
// gives an empty order.
std::vector<const struct addrinfo*> ReceiverAddressOrder(const struct addrinfo* found) {
  std::vector<const struct addrinfo*> order;
  for (const struct addrinfo* a = found; a != nullptr; a = a->ai_next) order.push_back(a);
  std::stable_partition(order.begin(), order.end(),
                        [](const struct addrinfo* a) { return a->ai_family == AF_INET; });
  return order;
}

bool ParseOscLayout(const char* program, const char* text, OscLayout& layout) {
  if (std::strcmp(text, "joint") == 0) {
    layout = OscLayout::Joint;
  } else if (std::strcmp(text, "address") == 0) {
    layout = OscLayout::Address;
  } else {
    std::fprintf(stderr, "%s: --osc-layout is joint or address, not '%s'\n", program, text);
    return false;
  }
  return true;
}

bool OscOutput::Open(const std::string& target, OscLayout layout, std::string& error) {
  std::string host, port;
  if (!SplitTarget(target, host, port)) {
    error =
        "--osc wants HOST:PORT with a port from 1 to 65535 ([ADDRESS]:PORT for IPv6), not '" + target + "'";
    return false;
  }
  // liblo builds the packets; the socket is ours, because Debian's liblo sends over IPv4 only. It is
  // connected, so a host name is resolved once, here, and a wrong one ends posecat before tracking
  // starts; a receiver that went away shows as an error on a later send. A connected UDP socket
  // cannot tell whether anyone listens, so of a name's addresses the IPv4 one goes first
  // (ReceiverAddressOrder).
  struct addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  struct addrinfo* found = nullptr;
  const int status = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
  if (status != 0) {
    error = "--osc: cannot resolve '" + host + "': " + gai_strerror(status);
    return false;
  }
  int lastError = 0;
  for (const struct addrinfo* candidate : ReceiverAddressOrder(found)) {
    if (m_socket >= 0) break;
    m_socket = socket(candidate->ai_family, candidate->ai_socktype | SOCK_CLOEXEC, candidate->ai_protocol);
    if (m_socket >= 0 && connect(m_socket, candidate->ai_addr, candidate->ai_addrlen) != 0) {
      // Saved before close, which may overwrite errno.
      lastError = errno;
      close(m_socket);
      m_socket = -1;
    } else if (m_socket < 0) {
      lastError = errno;
    }
  }
  // The candidates point into this list, so it is freed only once the last connect is done.
  freeaddrinfo(found);
  if (m_socket < 0) {
    error = "--osc: cannot reach '" + target + "': " + std::strerror(lastError);
    return false;
  }
  m_layout = layout;
  m_target = target;
  return true;
}

bool OscOutput::Send(double ms, const SkeletonJoint* joints, const char* const* names, std::string& error) {
  lo_timetag now;
  // The bundle is stamped with the current clock time, while ms travels as a value in the frame
  // message.
  lo_timetag_now(&now);
  lo_bundle bundle = lo_bundle_new(now);
  // The bundle keeps the messages (freed with it) and copies the paths.
  auto add = [&](const std::string& path, lo_message message) {
    lo_bundle_add_message(bundle, path.c_str(), message);
  };
  // Goes first in both layouts. Its second value, the first joint's w, is the only w that the
  // Joint layout carries here.
  lo_message frame = lo_message_new();
  lo_message_add_float(frame, static_cast<float>(ms));
  lo_message_add_float(frame, joints[0].w);
  add("/posewire/frame", frame);
  for (int s = 0; s < SKELETON_JOINT_COUNT; ++s) {
    lo_message message = lo_message_new();
    if (m_layout == OscLayout::Joint) {
      lo_message_add_string(message, names[s]);
      lo_message_add_int32(message, kUser);
      lo_message_add_float(message, joints[s].x);
      lo_message_add_float(message, joints[s].y);
      lo_message_add_float(message, joints[s].z);
      add("/joint", message);
    } else {
      lo_message_add_float(message, joints[s].x);
      lo_message_add_float(message, joints[s].y);
      lo_message_add_float(message, joints[s].z);
      lo_message_add_float(message, joints[s].w);
      add(std::string("/posewire/") + names[s], message);
    }
  }
  const bool sent = SendBundle(bundle, error);
  lo_bundle_free_recursive(bundle);
  return sent;
}

// Before a successful Open the socket is -1, so send fails and error says so.
bool OscOutput::SendBundle(lo_bundle bundle, std::string& error) {
  size_t size = 0;
  // Given no buffer, liblo allocates the packet itself, which is why it is released with free
  // below.
  void* packet = lo_bundle_serialise(bundle, nullptr, &size);
  if (packet == nullptr) {
    error = "liblo could not build the bundle";
    return false;
  }
  const ssize_t sent = send(m_socket, packet, size, MSG_NOSIGNAL);
  // The reason is copied before free runs, as that call could change errno.
  if (sent < 0) error = std::strerror(errno);
  std::free(packet);
  return sent == static_cast<ssize_t>(size);
}

// The flag is not cleared by a later successful send, so a second outage stays silent as well.
void OscOutput::WarnOnce(const char* program, const std::string& error) {
  if (m_warned) return;
  std::fprintf(stderr, "%s: cannot send OSC to %s (%s); going on, without reporting it again\n", program,
               m_target.c_str(), error.c_str());
  m_warned = true;
}

OscOutput::~OscOutput() {
  if (m_socket >= 0) close(m_socket);
}
