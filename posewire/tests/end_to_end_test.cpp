// A real recording of a person dancing, played by the simulated sensor and received by a polling
// host: every frame received must be, bit for bit, what an independent computation of selection,
// remapping and filtering gives for one of the scene's frames, in the order the scene plays them.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "pipeline_fixture.h"

namespace pipeline {
namespace {

// The recording: one text line "SIZE SECONDS" before each OSC bundle of SIZE bytes. /joint messages
// carry (name, user, x, y, z) in mm; a frame starts at "head".
std::vector<std::map<std::string, Point>> ReadRecording(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::map<std::string, Point>> frames;
  auto be32 = [](const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
  };
  auto padded = [](size_t n) { return (n + 4) & ~size_t{3}; };  // string with its NUL, to 4 bytes
  std::string header;
  while (std::getline(in, header)) {
    size_t size = std::stoul(header);
    std::vector<unsigned char> packet(size);
    in.read(reinterpret_cast<char*>(packet.data()), static_cast<std::streamsize>(size));
    in.get();  // the newline after the packet
    if (!in || size < 16 || std::memcmp(packet.data(), "#bundle", 8) != 0) continue;
    for (size_t at = 16; at + 4 <= size;) {
      const size_t length = be32(&packet[at]);
      const unsigned char* m = &packet[at + 4];
      at += 4 + length;
      if (at > size) break;
      std::string address(reinterpret_cast<const char*>(m));
      if (address != "/joint") continue;
      const unsigned char* p = m + padded(address.size());
      std::string tags(reinterpret_cast<const char*>(p));
      if (tags != ",sifff") continue;
      p += padded(tags.size());
      std::string name(reinterpret_cast<const char*>(p));
      p += padded(name.size()) + 4;  // name, user
      float xyz[3];
      for (float& v : xyz) {
        uint32_t bits = be32(p);
        std::memcpy(&v, &bits, sizeof v);
        p += 4;
      }
      if (name == "head") frames.emplace_back();
      if (!frames.empty()) frames.back()[name] = Point{xyz[0], xyz[1], xyz[2]};
    }
  }
  return frames;
}

// The fifteen joints the recording's tracker delivered, by OpenNI joint number.
const std::map<std::string, int> kRecordedJoints = {
    {"head", 1},    {"neck", 2},        {"torso", 3},    {"l_shoulder", 6}, {"l_elbow", 7},
    {"l_hand", 9},  {"r_shoulder", 12}, {"r_elbow", 13}, {"r_hand", 15},    {"l_hip", 17},
    {"l_knee", 18}, {"l_foot", 20},     {"r_hip", 21},   {"r_knee", 22},    {"r_foot", 24}};

// The filter, written out again: per coordinate the trimmed median of the last three raw frames,
// taken at once beyond 0.01 m, half-way beyond the creep threshold, else not at all.
struct ReferenceFilter {
  float history[SKELETON_JOINT_COUNT][3][3] = {};
  int slot = 0;
  int count = 0;
  Frame published{};

  Frame Push(const Frame& raw) {
    for (int s = 0; s < SKELETON_JOINT_COUNT; ++s) {
      history[s][slot][0] = raw[s].x;
      history[s][slot][1] = raw[s].y;
      history[s][slot][2] = raw[s].z;
    }
    slot = (slot + 1) % 3;
    if (++count < 3) return published;
    count = 3;
    const float jump = 0.01f;
    const float creep = static_cast<float>(static_cast<double>(0.01f) * static_cast<double>(0.618f));
    for (int s = 0; s < SKELETON_JOINT_COUNT; ++s) {
      float* out[3] = {&published[s].x, &published[s].y, &published[s].z};
      for (int c = 0; c < 3; ++c) {
        const float a = history[s][0][c], b = history[s][1][c], e = history[s][2][c];
        float sum = static_cast<float>(static_cast<double>(0.0f) + a);
        sum = static_cast<float>(static_cast<double>(sum) + b);
        sum = static_cast<float>(static_cast<double>(sum) + e);
        float hi = a, lo = a;
        if (b > hi) hi = b;
        if (b < lo) lo = b;
        if (e > hi) hi = e;
        if (e < lo) lo = e;
        const float median = static_cast<float>(static_cast<double>(sum) - (static_cast<double>(hi) + lo));
        const float d = static_cast<float>(static_cast<double>(median) - *out[c]);
        if (d > jump || d < -jump) {
          *out[c] = median;
        } else if (d > creep || d < -creep) {
          *out[c] = static_cast<float>(static_cast<double>(*out[c]) + static_cast<double>(d) / 2.0);
        }
      }
      published[s].w = 1.0f;
    }
    return published;
  }
};

using EndToEndTest = PipelineTest;

TEST_F(EndToEndTest, EveryReceivedFrameIsTheComputedFrameOfAPlayedSceneFrame) {
  const std::string recording = POSEWIRE_SHARED_DATA "/dance.osceleton";
  if (!std::ifstream(recording)) GTEST_SKIP() << "recording not found: " << recording;
  const auto frames = ReadRecording(recording);
  ASSERT_GT(frames.size(), 500u);

  SceneBuilder scene;
  std::string joints = "joints";
  for (const auto& [name, number] : kRecordedJoints) joints += " " + std::to_string(number);
  scene.Header(joints);
  std::vector<Body> bodies;
  for (const auto& recorded : frames) {
    Body body{};
    for (const auto& [name, number] : kRecordedJoints) {
      auto it = recorded.find(name);
      if (it != recorded.end()) body[number - 1] = it->second;
    }
    // Joints the tracker does not deliver still need a place in the scene (the sensor draws the
    // body from all 24): put them on the torso, where they are never read from.
    for (int j = 1; j <= 24; ++j) {
      bool delivered = false;
      for (const auto& entry : kRecordedJoints) delivered = delivered || entry.second == j;
      if (!delivered) body[j - 1] = body[XN_SKEL_TORSO - 1];
    }
    bodies.push_back(body);
    scene.Frame().User(1, body);
  }
  UseScene(scene.Text());

  // The user appears in frame 0 and is tracked from frame 1 (calibration takes one frame). The last
  // frame repeats once the scene has ended.
  std::vector<Frame> expected;
  ReferenceFilter filter;
  for (size_t n = 1; n < bodies.size() + 5; ++n) {
    const Body& body = bodies[std::min(n, bodies.size() - 1)];
    Point record{0, 0, 0};  // one joint record for all reads; undelivered joints keep the last one
    Body read{};
    for (int j = 1; j <= 24; ++j) {
      bool delivered = false;
      for (const auto& entry : kRecordedJoints) delivered = delivered || entry.second == j;
      if (delivered) record = body[j - 1];
      read[j - 1] = record;
    }
    Frame raw;
    for (int s = 0; s < SKELETON_JOINT_COUNT; ++s) raw[s] = Metric(read[kSlotJoint[s] - 1]);
    expected.push_back(filter.Push(raw));
  }

  ASSERT_EQ(tracker_->Init(), 1);
  size_t next = 0;
  size_t received = 0;
  Frame frame;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (next < expected.size() - 1 && std::chrono::steady_clock::now() < deadline) {
    if (Copy(frame)) {
      ++received;
      size_t k = next;
      while (k < expected.size() && !SameBits(expected[k], frame)) ++k;
      ASSERT_LT(k, expected.size()) << "received frame " << received << " matches no frame from " << next
                                    << " on:" << Describe(frame);
      next = k + 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_GE(next, expected.size() - 1) << "the scene did not play to its end in time";
  EXPECT_GT(received, frames.size() / 2) << "a host polling every millisecond sees most frames";
}

}  // namespace
}  // namespace pipeline
