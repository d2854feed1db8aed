// The body-part forest: its file, its reading of depth, its joint proposals, and its training on
// a small made-up problem.
#include "tracker/src/body_parts/forest_file.h"
#include "tracker/src/body_parts/joint_proposals.h"
#include "tracker/train/forest_training.h"

#include <gtest/gtest.h>
#include <zlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

namespace tracker {
namespace {

// 640 × 480 sensor reduced to 160 × 120 cells: a cell is 4 px of a 575 px focal length.
constexpr float kCellSizePerMm = 4.0f / 575;

// A person seen from the front at depth z: a 240 mm head on a 500 × 1300 mm trunk, cut out.
PersonDepth standingBlock(float z) {
  const float cellMm = kCellSizePerMm * z;
  const int head = static_cast<int>(240 / cellMm), trunkRows = static_cast<int>(1300 / cellMm);
  const int width = static_cast<int>(500 / cellMm), headWidth = static_cast<int>(200 / cellMm);
  PersonDepth d;
  d.reset(0, 0, width, head + trunkRows, kCellSizePerMm);
  for (int y = 0; y < d.height; ++y)
    for (int x = 0; x < d.width; ++x) {
      const bool inHead = y < head && std::abs(x - width / 2) <= headWidth / 2;
      if (y >= head || inHead) d.set(x, y, static_cast<uint16_t>(z));
    }
  return d;
}
int headRows(const PersonDepth& d) { return static_cast<int>(240 / (kCellSizePerMm * d.at(d.width / 2, 0))); }

// A split on the depth 300 mm above the cell: off the person (the head's top) or not.
PartForest headOrTrunk() {
  PartTree tree;
  tree.nodes = {{{0, -300, 0, 0}, 5000, 1}, {{}, 0, -1}, {{}, 0, -2}};
  PartDistribution body{}, head{};
  body[index(Joint::Torso)] = 1, head[index(Joint::Head)] = 1;
  tree.leaves = {body, head};
  PartForest forest;
  forest.trees = {tree};
  forest.depthBehindSurface[index(Joint::Head)] = 60;
  return forest;
}

int classAt(const PartForest& forest, const PersonDepth& d, int x, int y) {
  PartDistribution p;
  forest.classify(d, x, y, p);
  return static_cast<int>(std::max_element(p.begin(), p.end()) - p.begin());
}

TEST(PartForest, ItsProbesReachTheSameBodyPartNearAndFar) {
  const PartForest forest = headOrTrunk();
  for (float z : {1500.0f, 2500.0f, 4000.0f}) {
    SCOPED_TRACE(z);
    const PersonDepth d = standingBlock(z);
    // Within 300 mm of the head's top the probe leaves the body; lower down, on the trunk, it
    // stays on it, at every distance.
    const float cellMm = kCellSizePerMm * z;
    EXPECT_EQ(classAt(forest, d, d.width / 2, 0), index(Joint::Head));
    EXPECT_EQ(classAt(forest, d, d.width / 2, static_cast<int>(200 / cellMm)), index(Joint::Head));
    EXPECT_EQ(classAt(forest, d, d.width / 2, static_cast<int>(400 / cellMm)), index(Joint::Torso));
    EXPECT_EQ(classAt(forest, d, d.width / 2, d.height - 1), index(Joint::Torso));
  }
}

// Probes far off every side, and into a cut-out with no person at all (nobody's cells found, or
// never cut out), read off the person; a cell the sensor saw no depth in too.
TEST(PersonDepth, EveryProbeOffThePersonReadsOffThePerson) {
  PersonDepth d = standingBlock(2500);
  for (auto [x, y] : {std::pair{-1000, 5}, {5, -1000}, {d.width + 1000, 5}, {5, d.height + 1000}, {-1, -1}})
    EXPECT_EQ(d.at(x, y), kOffPersonDepth) << x << ", " << y;
  d.set(3, d.height - 1, 0);
  EXPECT_FALSE(d.onPerson(3, d.height - 1));
  EXPECT_TRUE(d.onPerson(4, d.height - 1));
  PersonDepth neverCut, nobodyFound;
  nobodyFound.reset(0, 0, 0, 0, kCellSizePerMm);
  for (const PersonDepth* nobody : {&neverCut, &nobodyFound}) {
    EXPECT_TRUE(nobody->empty());
    EXPECT_EQ(nobody->at(0, 0), kOffPersonDepth);
    EXPECT_EQ(nobody->at(-7, 12), kOffPersonDepth);
  }
}

TEST(PartForest, ProbesRoundToTheNearestCellHalvesUp) {
  for (float v :
       {-2.5f, -1.5f, -1.49f, -0.5f, -0.51f, -0.49f, 0.0f, 0.49f, 0.5f, 1.5f, 2.4999f, 2.5f, 37.5f, -37.5f})
    EXPECT_EQ(nearestCell(v), static_cast<int>(std::floor(v + 0.5f))) << v;
}

class ForestFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/forest-test-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override {
    for (const std::string& f : made_) std::remove(f.c_str());
    rmdir(dir_.c_str());
  }
  std::string file(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    made_.push_back(path);
    return path;
  }
  std::string dir_;
  std::vector<std::string> made_;
};

// The checksum made right again after a change, as a faulty trainer would have written it.
std::string withChecksum(std::string bytes) {
  bytes.resize(bytes.size() - 4);
  const auto crc = static_cast<uint32_t>(
      ::crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(crc >> (8 * i) & 0xff));
  return bytes;
}

void putU32(std::string& bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i) & 0xff);
}

TEST_F(ForestFile, AForestReadsBackAsWritten) {
  const PartForest forest = headOrTrunk();
  std::string problem;
  const std::string path = dir_ + "/good.forest";
  made_.push_back(path);
  ASSERT_TRUE(writeForestFile(path, forest, &problem)) << problem;
  const std::optional<PartForest> back = readForestFile(path, &problem);
  ASSERT_TRUE(back) << problem;
  ASSERT_EQ(back->trees.size(), 1u);
  EXPECT_EQ(encodeForest(*back), encodeForest(forest));
  EXPECT_EQ(back->depthBehindSurface, forest.depthBehindSurface);
  const PersonDepth d = standingBlock(2500);
  EXPECT_EQ(classAt(*back, d, d.width / 2, 0), index(Joint::Head));
}

TEST_F(ForestFile, ADamagedFileIsRefusedWithItsPathAndWhatIsWrong) {
  const std::string good = encodeForest(headOrTrunk());
  constexpr size_t kVersionAt = 8, kClassesAt = 12, kFirstNodeLeftAt = 12 + 8 + 4 * kPartClasses + 8 + 12;
  std::string otherVersion = good, otherClasses = good, childFirst = good, flipped = good;
  putU32(otherVersion, kVersionAt, kForestFileVersion + 1);
  putU32(otherClasses, kClassesAt, kPartClasses + 1);
  putU32(childFirst, kFirstNodeLeftAt, 0);  // the root its own child: a walk that never ends
  flipped[good.size() / 2] ^= 0x10;
  const struct {
    const char* name;
    std::string bytes;
    const char* problem;
  } cases[] = {
      {"empty", "", "not a body-part forest"},
      {"text", "posewire-tracker-calibration 1\nheight 1750\n", "not a body-part forest"},
      {"header only", good.substr(0, 12), "cut short"},
      {"cut in the trees", good.substr(0, good.size() - 20), "checksum"},
      {"cut, checksum made right", withChecksum(good.substr(0, good.size() - 20)), "cut short"},
      {"a byte changed", flipped, "checksum"},
      {"another version", withChecksum(otherVersion), "format version"},
      {"other classes", withChecksum(otherClasses), "classes"},
      {"a child before its parent", withChecksum(childFirst), "leads nowhere"},
      {"bytes after the trees", withChecksum(good + std::string(8, '\0')), "bytes after"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = file(c.name, c.bytes);
    std::string problem;
    EXPECT_FALSE(readForestFile(path, &problem));
    EXPECT_NE(problem.find(path), std::string::npos) << problem;
    EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
  }
}

TEST_F(ForestFile, NoFileOrNotARegularFileIsRefused) {
  std::string problem;
  EXPECT_FALSE(readForestFile(dir_ + "/missing.forest", &problem));
  EXPECT_NE(problem.find("missing.forest"), std::string::npos) << problem;
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  made_.push_back(fifo);
  EXPECT_FALSE(readForestFile(fifo, &problem));
  EXPECT_NE(problem.find("not a regular file"), std::string::npos) << problem;
}

TEST(JointProposals, EachJointAtItsPartsDensestPlaceBehindTheSurface) {
  // The left hand's points: a patch of likely ones at (300, 200, 2000) and a larger patch of
  // unlikely ones far off; the head's: a patch at (0, 700, 2500). No point shows the right hand.
  std::vector<Vec3> points;
  std::vector<PartDistribution> parts;
  auto add = [&](const Vec3& p, Joint j, float probability) {
    PartDistribution d{};
    d[index(j)] = probability, d[index(Joint::Torso)] = 1 - probability;
    points.push_back(p), parts.push_back(d);
  };
  std::mt19937 rng(3);
  std::normal_distribution<double> spread(0, 20);
  for (int i = 0; i < 30; ++i)
    add(Vec3(300 + spread(rng), 200 + spread(rng), 2000 + spread(rng) / 4), Joint::LeftHand, 0.9f);
  for (int i = 0; i < 80; ++i)
    add(Vec3(-400 + spread(rng), -600 + spread(rng), 2000), Joint::LeftHand, 0.25f);
  for (int i = 0; i < 40; ++i)
    add(Vec3(spread(rng), 700 + spread(rng), 2500 + spread(rng) / 4), Joint::Head, 0.9f);
  std::array<float, kPartClasses> behind{};
  behind[index(Joint::LeftHand)] = 30, behind[index(Joint::Head)] = 80;
  const JointProposals found = proposeJoints(points, parts, behind);

  const Vec3 hand(300, 200, 2000), head(0, 700, 2500);
  EXPECT_LT((found[index(Joint::LeftHand)].position - (hand + 30 * hand.normalized())).norm(), 10);
  EXPECT_LT((found[index(Joint::Head)].position - (head + 80 * head.normalized())).norm(), 10);
  EXPECT_EQ(found[index(Joint::RightHand)].weight, 0);
  EXPECT_GT(found[index(Joint::LeftHand)].weight, 0);

  // Asked for the hand alone, the same hand and no head.
  ProposalSettings handOnly;
  handOnly.classes = 1u << index(Joint::LeftHand);
  const JointProposals handAlone = proposeJoints(points, parts, behind, handOnly);
  EXPECT_EQ(handAlone[index(Joint::LeftHand)].position, found[index(Joint::LeftHand)].position);
  EXPECT_EQ(handAlone[index(Joint::Head)].weight, 0);
}

// Standing blocks at several depths, each cell labelled head or trunk: a tree grown on some
// depths must label others, and grow the same from the same seed.
TEST(ForestTraining, ATreeLearnsHeadFromTrunkAndGrowsTheSameFromTheSameSeed) {
  std::vector<PersonDepth> images;
  std::vector<train::TrainingSample> samples;
  for (float z : {1800.0f, 2300.0f, 2900.0f, 3600.0f}) {
    images.push_back(standingBlock(z));
    const PersonDepth& d = images.back();
    for (int y = 0; y < d.height; ++y)
      for (int x = 0; x < d.width; ++x) {
        if (!d.onPerson(x, y)) continue;
        const int part = y < headRows(d) ? index(Joint::Head) : index(Joint::Torso);
        samples.push_back({static_cast<uint32_t>(images.size() - 1), static_cast<uint16_t>(x),
                           static_cast<uint16_t>(y), static_cast<uint8_t>(part),
                           1.0f / (kCellSizePerMm * z)});
      }
  }
  train::TreeSettings settings;
  // Three levels: enough for the best splits (is the body 240 mm above the cell?), not for poor ones.
  settings.features = 200, settings.minSamples = 2, settings.maxDepth = 3;
  std::vector<train::TrainingSample> again = samples;
  PartForest forest;
  forest.trees.push_back(train::growTree(images, samples, settings, 7));
  PartForest second;
  second.trees.push_back(train::growTree(images, again, settings, 7));
  EXPECT_EQ(encodeForest(forest), encodeForest(second));

  for (float z : {2000.0f, 3200.0f}) {
    SCOPED_TRACE(z);
    const PersonDepth d = standingBlock(z);
    int wrong = 0, cells = 0;
    for (int y = 0; y < d.height; ++y)
      for (int x = 0; x < d.width; ++x) {
        if (!d.onPerson(x, y)) continue;
        const int truth = y < headRows(d) ? index(Joint::Head) : index(Joint::Torso);
        ++cells, wrong += classAt(forest, d, x, y) != truth;
      }
    EXPECT_LE(wrong, cells / 50) << wrong << " of " << cells;
  }
}

}  // namespace
}  // namespace tracker
