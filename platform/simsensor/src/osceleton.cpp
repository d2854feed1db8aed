/*
 * Parses a skeleton recording, loaded whole into memory, and builds a looping scene from it.
 * readOsceleton walks the records by byte offset and hands each bundle element to an OscReader,
 * whose reads fail at the element's end instead of running past it. Its frames still have lost
 * joints at zero; makeOsceletonScene fills these from other frames before it looks for the floor.
 * Both go by the same joint table, from which the mask is derived too.
 */
#include "osceleton.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

namespace simsensor {

namespace {

constexpr float kFootRadiusMm = 45;  // the drawn foot's radius: the floor goes just under it

// Numbers count from 1: joint n is bit n of a mask but element n - 1 of a user's joints, so l_foot
// (20) is joints[19].
const std::map<std::string, int> kJointNumbers = {
    {"head", 1},    {"neck", 2},        {"torso", 3},    {"l_shoulder", 6}, {"l_elbow", 7},
    {"l_hand", 9},  {"r_shoulder", 12}, {"r_elbow", 13}, {"r_hand", 15},    {"l_hip", 17},
    {"l_knee", 18}, {"l_foot", 20},     {"r_hip", 21},   {"r_knee", 22},    {"r_foot", 24},
};

// Reads OSC's big-endian, 4-byte-aligned fields from one message.
class OscReader {
 public:
  OscReader(const unsigned char* data, size_t size) : p_(data), end_(data + size) {}
  bool string(std::string& out) {
    const void* nul = std::memchr(p_, 0, static_cast<size_t>(end_ - p_));
    if (nul == nullptr) return false;
    out.assign(reinterpret_cast<const char*>(p_), static_cast<const unsigned char*>(nul) - p_);
    // A field holds the text, at least one zero byte and padding up to a multiple of 4: "head" (4
    // letters) and "/joint" (6) both take 8 bytes.
    return skip((out.size() + 4) / 4 * 4);
  }
  bool word(uint32_t& out) {
    if (end_ - p_ < 4) return false;
    out = static_cast<uint32_t>(p_[0]) << 24 | static_cast<uint32_t>(p_[1]) << 16 |
          static_cast<uint32_t>(p_[2]) << 8 | p_[3];
    p_ += 4;
    return true;
  }
  bool real(float& out) {
    uint32_t bits;
    if (!word(bits)) return false;
    std::memcpy(&out, &bits, sizeof out);
    return true;
  }

 private:
  bool skip(size_t n) {
    if (static_cast<size_t>(end_ - p_) < n) return false;
    p_ += n;
    return true;
  }
  const unsigned char* p_;
  const unsigned char* end_;
};

}  // namespace

// Has to stay below kJointNumbers: objects in one source file are initialised in the order of
// their definitions, and the loop needs the finished map.
const uint32_t kOsceletonJointMask = [] {
  uint32_t m = 0;
  for (const auto& [name, joint] : kJointNumbers) m |= 1u << joint;
  return m;
}();

bool readOsceleton(const std::string& path, std::vector<SceneFrame>& frames, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  const std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  frames.clear();
  size_t at = 0;
  // `at` moves only once a record is done, so the offset reported is that of the record's size
  // line, not of the faulty element.
  auto fail = [&](const std::string& why) {
    error = path + ": byte " + std::to_string(at) + ": " + why;
    return false;
  };
  while (at < data.size()) {
    const auto nl = std::find(data.begin() + static_cast<long>(at), data.end(), '\n');
    if (nl == data.end()) return fail("a record without its size line");
    const std::string header(data.begin() + static_cast<long>(at), nl);
    // strtoul stops at the space, so the seconds are ignored; a line without a number gives 0 and
    // fails the 16-byte minimum below.
    const size_t size = std::strtoul(header.c_str(), nullptr, 10);
    const size_t body = static_cast<size_t>(nl - data.begin()) + 1;
    if (size < 16 || body + size > data.size()) return fail("a record's size is wrong: '" + header + "'");
    const unsigned char* bundle = data.data() + body;
    if (std::memcmp(bundle, "#bundle", 8) != 0) return fail("not an OSC bundle");
    for (size_t e = 16; e + 4 <= size;) {  // after "#bundle\0" and the time tag
      uint32_t length = 0;
      OscReader(bundle + e, 4).word(length);
      if (length > size - e - 4) return fail("a bundle element runs past its record");
      OscReader msg(bundle + e + 4, length);
      // Moved on before the message is parsed, so that each 'continue' below goes to the next
      // element.
      e += 4 + length;
      std::string address, types, name;
      if (!msg.string(address) || address != "/joint") continue;
      uint32_t user = 0;
      Position p;
      if (!msg.string(types) || types != ",sifff" || !msg.string(name) || !msg.word(user) || !msg.real(p.x) ||
          !msg.real(p.y) || !msg.real(p.z))
        return fail("a /joint message that is not (name, user, x, y, z)");
      auto joint = kJointNumbers.find(name);
      // Tested before a frame is opened: an ignored user's 'head' must not start one.
      if (joint == kJointNumbers.end() || user == 0 || user > kMaxUserId) continue;
      if (name == "head" || frames.empty()) frames.emplace_back();
      std::vector<SceneUser>& users = frames.back().users;
      auto u = std::find_if(users.begin(), users.end(), [&](const SceneUser& s) { return s.id == user; });
      if (u == users.end()) u = users.insert(users.end(), SceneUser{user, {}});
      u->joints[joint->second - 1] = p;
    }
    at = body + size + 1;  // and the newline after the record
  }
  if (frames.empty()) return fail("no /joint messages");
  return true;
}

Scene makeOsceletonScene(std::vector<SceneFrame> frames) {
  Scene scene;
  scene.rate = 30;
  scene.loop = true;
  scene.depthOnly = true;
  scene.jointMask = kOsceletonJointMask;
  // The middleware sends a joint it has lost as (0, 0, 0): drawn as it stands, a limb would reach
  // out to the sensor. Such a joint keeps where it was last seen (or where it is first seen).
  std::map<uint32_t, std::array<Position, kJointCount>> known;
  auto lost = [](const Position& p) { return p.x == 0 && p.y == 0 && p.z == 0; };
  // A joint read as 0, A, 0, B over four frames becomes 0, A, A, B in the forward pass and A, A,
  // A, B in the backward one. A joint never seen stays at zero.
  for (int pass = 0; pass < 2; ++pass) {  // the second pass fills joints lost from the start
    for (size_t i = 0; i < frames.size(); ++i) {
      SceneFrame& f = frames[pass == 0 ? i : frames.size() - 1 - i];
      for (SceneUser& u : f.users)
        for (int j = 0; j < kJointCount; ++j) {
          if (!(kOsceletonJointMask >> (j + 1) & 1u)) continue;
          auto it = known.find(u.id);
          if (lost(u.joints[j])) {
            if (it != known.end() && !lost(it->second[j])) u.joints[j] = it->second[j];
          } else {
            known[u.id][j] = u.joints[j];
          }
        }
    }
    known.clear();
  }
  // Starting from 0 keeps the floor at -45 mm or lower; a lowest foot at -900 puts it at -945.
  float lowest = 0;
  for (const SceneFrame& f : frames)
    for (const SceneUser& u : f.users)
      for (int foot : {20, 24}) lowest = std::min(lowest, u.joints[foot - 1].y);
  scene.floorY = lowest - kFootRadiusMm;
  scene.frames = std::move(frames);
  return scene;
}

}  // namespace simsensor
