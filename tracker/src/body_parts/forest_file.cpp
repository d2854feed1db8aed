/*
 * Converts a part forest to a compact byte format and back, and stores it in files. The bytes are
 * a magic, a version, the counts and trees, and a closing CRC-32. Decoding checks the magic,
 * version and checksum first, then each count, link and leaf, so that a forest it returns can be
 * walked without leaving its arrays. Encoder and decoder must agree field by field, so a change of
 * layout needs both changed and a new kForestFileVersion.
 */
#include "tracker/src/body_parts/forest_file.h"

#include "tracker/src/regular_file.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

namespace tracker {
namespace {

constexpr std::string_view kMagic{"PWFOREST", 8};
constexpr uint32_t kMaxTrees = 16;
constexpr uint32_t kMaxNodesPerTree = 1u << 22;

// Covers only the first `count` bytes, which lets the decoder leave out the stored checksum at the
// end.
uint32_t crc(const std::string& bytes, size_t count) {
  return static_cast<uint32_t>(
      ::crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(count)));
}

class Writer {
 public:
  void raw(const void* p, size_t n) { out.append(static_cast<const char*>(p), n); }
  // Least significant byte first whatever the host's order: 0x01020304 is written as 04 03 02 01.
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i) & 0xff));
  }
  void i16(int16_t v) {
    // Split as unsigned so negative offsets keep their two's complement bits: -2 is 0xFFFE,
    // written as FE FF.
    const auto u = static_cast<uint16_t>(v);
    out.push_back(static_cast<char>(u & 0xff));
    out.push_back(static_cast<char>(u >> 8));
  }
  void f32(float v) {
    uint32_t u;
    // The bit pattern is copied, so a float comes back exactly as it was.
    std::memcpy(&u, &v, 4);
    u32(u);
  }
  std::string out;
};

class Reader {
 public:
  explicit Reader(std::string_view bytes) : rest_(bytes) {}
  // With too few bytes left it returns false and changes nothing. `out` is a view into the
  // caller's bytes, not a copy, so those must outlive it.
  bool take(size_t n, std::string_view& out) {
    if (rest_.size() < n) return false;
    out = rest_.substr(0, n);
    rest_.remove_prefix(n);
    return true;
  }
  bool u32(uint32_t& v) {
    std::string_view b;
    if (!take(4, b)) return false;
    v = 0;
    // The cast to uint8_t matters: where char is signed, a byte of 0x80 or more would otherwise
    // spread its sign over the higher bits.
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[static_cast<size_t>(i)]);
    return true;
  }
  bool i16(int16_t& v) {
    std::string_view b;
    if (!take(2, b)) return false;
    v = static_cast<int16_t>(
        static_cast<uint16_t>(static_cast<uint8_t>(b[0]) | static_cast<uint8_t>(b[1]) << 8));
    return true;
  }
  bool f32(float& v) {
    uint32_t u;
    if (!u32(u)) return false;
    std::memcpy(&v, &u, 4);
    return true;
  }
  size_t left() const { return rest_.size(); }

 private:
  std::string_view rest_;
};

bool fail(std::string* problem, std::string text) {
  if (problem) *problem = std::move(text);
  return false;
}

}  // namespace

std::string encodeForest(const PartForest& forest) {
  Writer w;
  w.raw(kMagic.data(), kMagic.size());
  w.u32(kForestFileVersion);
  w.u32(kPartClasses);
  w.u32(static_cast<uint32_t>(forest.trees.size()));
  for (float d : forest.depthBehindSurface) w.f32(d);
  for (const PartTree& tree : forest.trees) {
    w.u32(static_cast<uint32_t>(tree.nodes.size()));
    w.u32(static_cast<uint32_t>(tree.leaves.size()));
    // A node takes 16 bytes: four 2-byte offsets, the threshold and the link. The decoder's size
    // check relies on this.
    for (const ForestNode& n : tree.nodes) {
      w.i16(n.feature.ux), w.i16(n.feature.uy), w.i16(n.feature.vx), w.i16(n.feature.vy);
      w.f32(n.threshold);
      w.u32(static_cast<uint32_t>(n.left));
    }
    // Each probability is rounded to one byte, so 0.5 becomes 128. The rounding need not add up to
    // 255, which is why the decoder divides by the sum.
    for (const PartDistribution& leaf : tree.leaves)
      for (float p : leaf)
        w.out.push_back(
            static_cast<char>(static_cast<uint8_t>(std::lround(std::clamp(p, 0.0f, 1.0f) * 255))));
  }
  // The checksum is computed before its own bytes are appended, so it covers everything in front
  // of it.
  w.u32(crc(w.out, w.out.size()));
  return w.out;
}

std::optional<PartForest> decodeForest(const std::string& bytes, std::string* problem) {
  auto refuse = [&](std::string why) {
    fail(problem, std::move(why));
    return std::nullopt;
  };
  // At least 12 bytes are required here, so reading the version below cannot fail.
  if (bytes.size() < kMagic.size() + 4 || std::string_view(bytes).substr(0, kMagic.size()) != kMagic)
    return refuse("not a body-part forest");
  Reader r(std::string_view(bytes).substr(kMagic.size()));
  uint32_t version = 0, classes = 0, trees = 0;
  r.u32(version);
  // Tested before the checksum, so a file of another version is named as that and not as damaged.
  if (version != kForestFileVersion)
    return refuse("format version " + std::to_string(version) + ", this tracker reads version " +
                  std::to_string(kForestFileVersion));
  // From 16 bytes on, body is at least 12 and the length computed for `content` cannot wrap below
  // zero.
  if (bytes.size() < kMagic.size() + 8) return refuse("cut short");
  const size_t body = bytes.size() - 4;
  uint32_t stored = 0;
  Reader(std::string_view(bytes).substr(body)).u32(stored);
  if (stored != crc(bytes, body)) return refuse("checksum does not match: the file is damaged or cut short");
  Reader content(std::string_view(bytes).substr(kMagic.size() + 4, body - kMagic.size() - 4));
  if (!content.u32(classes) || !content.u32(trees)) return refuse("cut short");
  if (classes != kPartClasses)
    return refuse(std::to_string(classes) + " classes, this tracker has " + std::to_string(kPartClasses));
  if (trees == 0 || trees > kMaxTrees) return refuse(std::to_string(trees) + " trees");
  PartForest forest;
  for (float& d : forest.depthBehindSurface)
    if (!content.f32(d) || !std::isfinite(d)) return refuse("bad depth behind the surface");
  forest.trees.resize(trees);
  for (uint32_t t = 0; t < trees; ++t) {
    PartTree& tree = forest.trees[t];
    const std::string where = "tree " + std::to_string(t) + ": ";
    uint32_t nodes = 0, leaves = 0;
    if (!content.u32(nodes) || !content.u32(leaves)) return refuse(where + "cut short");
    if (nodes == 0 || nodes > kMaxNodesPerTree || leaves == 0 || leaves > nodes)
      return refuse(where + std::to_string(nodes) + " nodes and " + std::to_string(leaves) + " leaves");
    // Checked before the resizes, so a short file with large counts cannot force a large
    // allocation. It also guarantees the node and leaf reads below, whose results are not tested.
    if (content.left() < static_cast<size_t>(nodes) * 16 + static_cast<size_t>(leaves) * classes)
      return refuse(where + "cut short");
    tree.nodes.resize(nodes);
    for (uint32_t i = 0; i < nodes; ++i) {
      ForestNode& n = tree.nodes[i];
      uint32_t left = 0;
      content.i16(n.feature.ux), content.i16(n.feature.uy), content.i16(n.feature.vx),
          content.i16(n.feature.vy);
      content.f32(n.threshold);
      content.u32(left);
      // A negative link names leaf -(left + 1): -1 is leaf 0, -3 is leaf 2. Otherwise the children
      // are left and left + 1. In a tree of 7 nodes, node 2 may link to 3 up to 5; 2 would loop
      // and 6 would need a node 7.
      n.left = static_cast<int32_t>(left);
      // Children after their parent: every walk ends.
      const bool fits = n.left < 0
                            ? static_cast<uint32_t>(-(n.left + 1)) < leaves
                            : static_cast<uint32_t>(n.left) > i && static_cast<uint32_t>(n.left) + 1 < nodes;
      if (!fits || !std::isfinite(n.threshold))
        return refuse(where + "node " + std::to_string(i) + " leads nowhere");
    }
    tree.leaves.resize(leaves);
    for (uint32_t i = 0; i < leaves; ++i) {
      std::string_view b;
      content.take(classes, b);
      float sum = 0;
      for (uint32_t c = 0; c < classes; ++c) sum += static_cast<uint8_t>(b[c]);
      // An empty leaf would make the division below 0 / 0.
      if (sum == 0) return refuse(where + "leaf " + std::to_string(i) + " is empty");
      for (uint32_t c = 0; c < classes; ++c) tree.leaves[i][c] = static_cast<uint8_t>(b[c]) / sum;
    }
  }
  if (content.left() != 0) return refuse("bytes after the last tree");
  return forest;
}

bool writeForestFile(const std::string& path, const PartForest& forest, std::string* problem) {
  return writeRegularFile(path, encodeForest(forest), problem);
}

std::optional<PartForest> readForestFile(const std::string& path, std::string* problem) {
  std::string why;
  const std::optional<std::string> bytes = readRegularFile(path, kMaxForestFileBytes, &why);
  std::optional<PartForest> forest;
  if (bytes) forest = decodeForest(*bytes, &why);
  // `why` holds the reason from whichever step failed, reading or decoding; the path is put in
  // front here for both.
  if (!forest && problem) *problem = path + ": " + why;
  return forest;
}

}  // namespace tracker
