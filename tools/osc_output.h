// The hosts' Open Sound Control output (posecat's, posewire-stream's): each frame as one timestamped
// OSC bundle over UDP, built by liblo, to a receiver given as HOST:PORT.
#pragma once

#include <lo/lo.h>
#include <netdb.h>

#include <string>
#include <vector>

#include "posewire.h"

// The order in which to try a host name's addresses (getaddrinfo's list): every IPv4 address first,
// then the rest, each group in the resolver's order. Resolvers put IPv6 first (localhost is ::1 before
// 127.0.0.1), but Debian's liblo, and so oscdump, Pure Data and most OSC receivers, listen on IPv4
// only by default, and a UDP sender cannot see that nobody listens until a later send is refused.
std::vector<const struct addrinfo*> ReceiverAddressOrder(const struct addrinfo* found);

// --osc-layout. posewire-stream also sends each joint's confidence last, and the user in the
// address layout (/posewire/USER/NAME).
enum class OscLayout {
  Joint,    // /joint name user x y z, one message per joint (the OSC skeleton streamers' layout)
  Address,  // /posewire/<name> x y z w, one address per joint
};

// --osc-layout's value, joint or address. False, with the reason printed after `program`'s name,
// for anything else.
bool ParseOscLayout(const char* program, const char* text, OscLayout& layout);

class OscOutput {
 public:
  // `target` is HOST:PORT ([ADDRESS]:PORT for an IPv6 address). False with `error` set when the
  // port is not a number from 1 to 65535, the host cannot be resolved or no address of it can be used.
  bool Open(const std::string& target, OscLayout layout, std::string& error);
  // Sends one frame: `ms` since tracking started, the joints in slot order under `names`. False
  // when the bundle could not be sent; `error` then says why.
  bool Send(double ms, const SkeletonJoint* joints, const char* const* names, std::string& error);
  // Sends a bundle built elsewhere (posewire-stream's); the caller keeps and frees it.
  bool SendBundle(lo_bundle bundle, std::string& error);
  // A send failed with `error`: says so the first time only. UDP: a bundle that does not get out is
  // lost and the next may get through.
  void WarnOnce(const char* program, const std::string& error);
  ~OscOutput();
  OscOutput() = default;
  OscOutput(const OscOutput&) = delete;
  OscOutput& operator=(const OscOutput&) = delete;

 private:
  int m_socket = -1;  // UDP, connected to the receiver
  OscLayout m_layout = OscLayout::Joint;
  std::string m_target;  // as given to Open
  bool m_warned = false;
};
