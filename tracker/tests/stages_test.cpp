// The segmentation stages one by one, on drawn frames with known truth.
#include "tracker/src/depth_grid.h"
#include "tracker/tests/drawn_scene.h"
#include "tracker/src/floor_plane.h"
#include "tracker/src/merged_users.h"
#include "tracker/src/parts.h"
#include "tracker/src/person_shape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <set>

namespace tracker {
namespace {

using testing::DrawnScene;

struct Drawn {
  std::vector<uint16_t> depth, truth;
  Camera camera;
  DepthGrid grid;
};

Drawn drawAndReduce(const DrawnScene& scene, int width = 640, int height = 480) {
  Drawn d;
  scene.draw(width, height, d.depth, d.truth);
  d.camera = scene.camera(width, height);
  reduceDepth({width, height, d.depth.data()}, d.camera, d.grid);
  return d;
}

TEST(Camera, FocalLengthFromFieldOfView) {
  const Camera full = cameraFromFieldOfView(640, 480, 1.0144686707507438, 0.78980943449644714);
  EXPECT_NEAR(full.fx, 575.8157, 1e-3);
  EXPECT_NEAR(full.fy, 575.8157, 1e-3);
  const Camera half = cameraFromFieldOfView(320, 240, 1.0144686707507438, 0.78980943449644714);
  EXPECT_NEAR(half.fx, 575.8157 / 2, 1e-3);
}

TEST(ReduceDepth, KeepsTheNearestValidDepthOfEachBlockAndIgnoresImpossibleValues) {
  // One 4 × 4 block per case (640 wide → 4 px per cell); the rest of the frame is empty.
  struct Case {
    std::vector<uint16_t> block;
    uint16_t expected;
  } cases[] = {
      {std::vector<uint16_t>(16, 0), 0},
      {{0, 0, 0, 0, 0, 1500, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1500},
      {{3000, 2000, 2500, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1999}, 1999},
      {{65535, 10001, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
      {{65535, 10000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 1},
  };
  for (const Case& c : cases) {
    std::vector<uint16_t> frame(640 * 480, 0);
    for (int i = 0; i < 16; ++i) frame[(i / 4) * 640 + 8 + i % 4] = c.block[i];
    DepthGrid grid;
    reduceDepth({640, 480, frame.data()}, cameraFromFieldOfView(640, 480, 1, 0.8), grid);
    ASSERT_EQ(grid.width, 160);
    ASSERT_EQ(grid.height, 120);
    EXPECT_EQ(grid.mm[2], c.expected);
    EXPECT_EQ(grid.mm[1], 0);
  }
}

TEST(Floor, FoundWhereverTheSensorLooksAndNowhereElse) {
  struct Case {
    const char* name;
    double sensorHeight, pitch, roll;
    bool withFloor;
    bool person;
  } cases[] = {
      {"level", 1000, 0, 0, true, false},
      {"pitched down 20°", 1400, 0.35, 0, true, false},
      {"rolled 10°", 800, 0.1, 0.17, true, false},
      {"high and steep", 2200, 0.6, 0, true, true},
      {"person in front of a wall, no floor in view", 1000, 0, 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DrawnScene scene;
    scene.sensorHeight = c.sensorHeight;
    scene.pitch = c.pitch;
    scene.roll = c.roll;
    scene.floor = c.withFloor;
    scene.backWall = 4000;
    if (c.person) scene.person(1, 0, 2200);
    const Drawn d = drawAndReduce(scene);
    const auto floor = estimateFloor(d.grid, std::nullopt);
    if (!c.withFloor) {
      EXPECT_FALSE(floor);
      continue;
    }
    ASSERT_TRUE(floor);
    EXPECT_NEAR(floor->offset, c.sensorHeight, 40);
    // The world's up seen from the sensor: a sensor looking down sees it lean towards itself (−Z).
    EXPECT_NEAR(floor->ny, std::cos(c.pitch) * std::cos(c.roll), 0.02);
    EXPECT_NEAR(floor->nz, -std::sin(c.pitch), 0.02);
  }
}

TEST(Parts, PeopleStayApartWhereTheDepthShowsAGap) {
  struct Case {
    const char* name;
    double x1, z1, x2, z2;  // mm
    size_t people;
  } cases[] = {
      {"side by side, a hand apart", -300, 2500, 300, 2500, 2},
      {"one behind the other, overlapping in view", 0, 1800, 250, 2600, 2},
      {"one behind the other, far", -100, 3200, 250, 3900, 2},
      {"alone", 0, 2500, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DrawnScene scene;
    scene.floor = false;
    scene.person(1, c.x1, c.z1);
    if (c.people == 2) scene.person(2, c.x2, c.z2);
    const Drawn d = drawAndReduce(scene);
    std::vector<uint8_t> fg(d.grid.mm.size());
    for (size_t i = 0; i < fg.size(); ++i) fg[i] = d.grid.mm[i] != 0;
    std::vector<uint16_t> labels;
    std::vector<Part> parts;
    findParts(d.grid, fg, labels, parts);
    // Each person's cells fall in one part of their own (limbs cut off by the other person may
    // form small parts; the body must not merge with the other body).
    std::vector<int> partOwner(parts.size() + 1, -1);
    size_t big = 0;
    for (const Part& p : parts) big += p.cells > 200;
    EXPECT_EQ(big, c.people);
    for (int gy = 0; gy < d.grid.height; ++gy)
      for (int gx = 0; gx < d.grid.width; ++gx) {
        const uint16_t l = labels[gy * d.grid.width + gx];
        if (!l || parts[l - 1].cells <= 200) continue;
        // The cell's depth is its block's nearest: the owner of that pixel.
        int owner = -1;
        for (int y = gy * 4; y < gy * 4 + 4; ++y)
          for (int x = gx * 4; x < gx * 4 + 4; ++x)
            if (d.depth[y * 640 + x] == d.grid.mm[gy * d.grid.width + gx]) owner = d.truth[y * 640 + x];
        if (partOwner[l] == -1) partOwner[l] = owner;
        ASSERT_EQ(partOwner[l], owner) << "part " << l << " holds two people at cell " << gx << "," << gy;
      }
  }
}

// Owner of each grid cell: the person whose pixel gave the cell its depth (0 for none).
std::vector<uint32_t> cellOwners(const Drawn& d, int width) {
  std::vector<uint32_t> owners(d.grid.mm.size(), 0);
  const int step = d.grid.step;
  for (int gy = 0; gy < d.grid.height; ++gy)
    for (int gx = 0; gx < d.grid.width; ++gx)
      for (int y = gy * step; y < (gy + 1) * step; ++y)
        for (int x = gx * step; x < (gx + 1) * step; ++x)
          if (d.depth[y * width + x] == d.grid.mm[gy * d.grid.width + gx] && d.depth[y * width + x] != 0)
            owners[gy * d.grid.width + gx] = d.truth[y * width + x];
  return owners;
}

// A tall and a short person side by side at 2.5 m, `half` mm either side of the middle.
DrawnScene tallAndShort(double half) {
  DrawnScene s;
  s.floor = false;
  s.person(1, -half, 2500, 1800);
  s.person(2, half, 2500, 1300);
  return s;
}

// How parts divide the people: the people who own most of some part, and the share of the cells
// that lie in the part of the person who owns most of it.
struct Shares {
  size_t people = 0;
  double right = 0;
};
Shares sharesOf(const std::vector<uint16_t>& labels, const std::vector<uint32_t>& truth) {
  size_t right = 0, all = 0;
  std::map<uint16_t, std::map<uint32_t, size_t>> votes;
  for (size_t c = 0; c < labels.size(); ++c)
    if (labels[c] != 0 && truth[c] != 0) ++votes[labels[c]][truth[c]];
  std::set<uint32_t> owners;
  for (const auto& [label, v] : votes) {
    const auto best =
        std::max_element(v.begin(), v.end(), [](auto& a, auto& b) { return a.second < b.second; });
    owners.insert(best->first);
    right += best->second;
    for (const auto& [owner, n] : v) all += n;
  }
  return {owners.size(), all ? static_cast<double>(right) / static_cast<double>(all) : 0};
}

// Every cell with a depth in one part, as people whose outlines meet in depth would be.
void everythingOnePart(const DepthGrid& grid, std::vector<uint16_t>& labels, std::vector<Part>& parts) {
  labels.assign(grid.mm.size(), 0);
  Part whole{0, grid.width, -1, grid.height, -1};
  for (int gy = 0; gy < grid.height; ++gy)
    for (int gx = 0; gx < grid.width; ++gx) {
      if (grid.mm[gy * grid.width + gx] == 0) continue;
      labels[gy * grid.width + gx] = 1;
      ++whole.cells;
      whole.minX = std::min(whole.minX, gx), whole.maxX = std::max(whole.maxX, gx);
      whole.minY = std::min(whole.minY, gy), whole.maxY = std::max(whole.maxY, gy);
    }
  parts.assign(1, whole);
}

TEST(MergedUsers, TwoUsersWhoStepTogetherAreSharedOutAlongTheCrease) {
  // Last frame apart, now touching: a tall and a short person, so no dip between the heads.
  const Drawn before = drawAndReduce(tallAndShort(300)), now = drawAndReduce(tallAndShort(240));
  const std::vector<uint32_t> lastUsers = cellOwners(before, 640), truth = cellOwners(now, 640);
  std::vector<uint8_t> fg(now.grid.mm.size());
  for (size_t i = 0; i < fg.size(); ++i) fg[i] = now.grid.mm[i] != 0;
  std::vector<uint16_t> labels;
  std::vector<Part> parts;
  findParts(now.grid, fg, labels, parts);
  ASSERT_EQ(parts.size(), 1u) << "the two must touch for this test";

  splitMergedUsers(now.grid, {lastUsers, before.grid.mm}, labels, parts);
  ASSERT_EQ(parts.size(), 2u);
  // Each part is one person's, but for a few cells at the crease.
  const Shares shares = sharesOf(labels, truth);
  EXPECT_EQ(shares.people, 2u);
  EXPECT_GE(shares.right, 0.97);
}

// One person at 2.5 m in the middle, another 0.45 m behind and `behindX` to the side.
DrawnScene oneBehindAnother(double behindX, double frontHeight, double behindHeight) {
  DrawnScene s;
  s.floor = false;
  s.person(1, 0, 2500, frontHeight);
  s.person(2, behindX, 2950, behindHeight);
  return s;
}

TEST(MergedUsers, AUserMissingForAMomentIsToldApartFromTheOneTheyShowAgainBeside) {
  // The one behind was no user last frame (hidden a moment); now they show again beside the one in
  // front, 0.45 m farther, in one part with them (seen from the side, two bodies that close in
  // depth join at their outlines).
  const Drawn before = drawAndReduce(oneBehindAnother(250, 1700, 1700)),
              now = drawAndReduce(oneBehindAnother(280, 1700, 1700));
  std::vector<uint32_t> lastUsers = cellOwners(before, 640);
  std::replace(lastUsers.begin(), lastUsers.end(), 2u, 0u);
  const std::vector<uint32_t> truth = cellOwners(now, 640);
  std::vector<uint16_t> labels;
  std::vector<Part> parts;
  everythingOnePart(now.grid, labels, parts);

  splitMergedUsers(now.grid, {lastUsers, before.grid.mm, {{2, 2950}}}, labels, parts);
  ASSERT_EQ(parts.size(), 2u);
  const Shares shares = sharesOf(labels, truth);
  EXPECT_EQ(shares.people, 2u);
  EXPECT_GE(shares.right, 0.97);

  // Beside a user at the same depth, the cells that user has just moved onto could be either's:
  // left whole. A tall and a short person who were apart and now touch.
  const Drawn apart = drawAndReduce(tallAndShort(300)), touching = drawAndReduce(tallAndShort(240));
  std::vector<uint32_t> lastOne = cellOwners(apart, 640);
  std::replace(lastOne.begin(), lastOne.end(), 2u, 0u);
  std::vector<uint8_t> fg(touching.grid.mm.size());
  for (size_t i = 0; i < fg.size(); ++i) fg[i] = touching.grid.mm[i] != 0;
  findParts(touching.grid, fg, labels, parts);
  ASSERT_EQ(parts.size(), 1u) << "the two must touch for this test";
  splitMergedUsers(touching.grid, {lastOne, apart.grid.mm, {{2, 2500}}}, labels, parts);
  EXPECT_EQ(parts.size(), 1u);
}

TEST(MergedUsers, AUserWhoTookCellsOfTheOneBehindStaysApartFromThem) {
  // A tall person passes close behind a short one; last frame's sharing out gave the short one's
  // user the lower body of the one behind (shown only beside the short one's legs). Those cells pull
  // the mean depth of the short one's user within the body-piece distance of the one behind; most
  // of its cells still lie 450 mm nearer.
  const Drawn before = drawAndReduce(oneBehindAnother(180, 1300, 1800)),
              now = drawAndReduce(oneBehindAnother(200, 1300, 1800));
  std::vector<uint32_t> lastUsers = cellOwners(before, 640);
  const std::vector<uint32_t> truth = cellOwners(now, 640);
  const int lowerBody = before.grid.height * 3 / 10;  // grid row: about the tall one's waist
  for (int gy = lowerBody; gy < before.grid.height; ++gy)
    for (int gx = 0; gx < before.grid.width; ++gx)
      if (lastUsers[gy * before.grid.width + gx] == 2) lastUsers[gy * before.grid.width + gx] = 1;
  std::vector<uint16_t> labels;
  std::vector<Part> parts;
  everythingOnePart(now.grid, labels, parts);

  splitMergedUsers(now.grid, {lastUsers, before.grid.mm}, labels, parts);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(sharesOf(labels, truth).people, 2u);
}

TEST(Parts, APersonCutAcrossBySomethingNearerStaysOnePart) {
  // A board in front at hip height, and the other way round: a post in front of the middle.
  struct Case {
    const char* name;
    double x0, y0, x1, y1;  // mm: the occluder's extent, 1 m in front of the person
  } cases[] = {
      {"above and below a board", -600, 800, 600, 1000},
      {"either side of a post", -80, 0, 80, 2200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DrawnScene scene;
    scene.floor = false;
    scene.person(1, 0, 3000);
    scene.box(c.x0, c.y0, 1900, c.x1, c.y1, 2000);
    const Drawn d = drawAndReduce(scene);
    std::vector<uint8_t> fg(d.grid.mm.size());
    for (size_t i = 0; i < fg.size(); ++i) fg[i] = d.grid.mm[i] != 0;
    std::vector<uint16_t> labels;
    std::vector<Part> parts;
    findParts(d.grid, fg, labels, parts);
    // Every cell showing the person (its block's nearest pixel is the person's) is in one part.
    std::set<uint16_t> personParts;
    for (int gy = 0; gy < d.grid.height; ++gy)
      for (int gx = 0; gx < d.grid.width; ++gx) {
        const uint16_t l = labels[gy * d.grid.width + gx];
        if (!l || parts[l - 1].cells < 12) continue;
        for (int y = gy * 4; y < gy * 4 + 4; ++y)
          for (int x = gx * 4; x < gx * 4 + 4; ++x)
            if (d.depth[y * 640 + x] == d.grid.mm[gy * d.grid.width + gx] && d.truth[y * 640 + x] == 1)
              personParts.insert(l);
      }
    EXPECT_EQ(personParts.size(), 1u);
  }
}

// A scene seen by a sensor 1.2 m high looking a little down, cut into parts: everything above the
// floor band is foreground here (no background to compare with).
struct SceneParts {
  Drawn drawn;
  std::optional<FloorPlane> floor;
  std::vector<uint16_t> labels;
  std::vector<Part> parts;
  PartShape shape(size_t i) const {
    return describePart(drawn.grid, labels, static_cast<uint16_t>(i + 1), parts[i], floor);
  }
};

SceneParts partsOf(const std::function<void(DrawnScene&)>& draw) {
  DrawnScene scene;
  scene.sensorHeight = 1200;
  scene.pitch = 0.1;
  draw(scene);
  SceneParts r;
  r.drawn = drawAndReduce(scene);
  const DepthGrid& g = r.drawn.grid;
  r.floor = estimateFloor(g, std::nullopt);
  if (!r.floor) return r;
  std::vector<uint8_t> fg(g.mm.size(), 0);
  for (int gy = 0; gy < g.height; ++gy)
    for (int gx = 0; gx < g.width; ++gx)
      if (g.mm[gy * g.width + gx]) fg[gy * g.width + gx] = r.floor->height(g.point(gx, gy)) > 80;
  findParts(g, fg, r.labels, r.parts);
  return r;
}

TEST(PersonShape, PeopleAreTakenAndThingsAreNot) {
  struct Case {
    const char* name;
    void (*draw)(DrawnScene&);
    bool person;
  } cases[] = {
      {"standing person", [](DrawnScene& s) { s.person(1, 0, 2500); }, true},
      {"person with arms out", [](DrawnScene& s) { s.person(1, 0, 3000, 1750, true); }, true},
      {"short person far away", [](DrawnScene& s) { s.person(1, 300, 4200, 1500); }, true},
      {"child", [](DrawnScene& s) { s.person(1, 0, 2500, 1200); }, true},
      {"person cut by the picture's side", [](DrawnScene& s) { s.person(1, -1250, 2400); }, true},
      {"person so close that only the upper body shows", [](DrawnScene& s) { s.person(1, 0, 900); }, true},
      {"chair", [](DrawnScene& s) { s.chair(0, 2500); }, false},
      {"table", [](DrawnScene& s) { s.table(0, 2800); }, false},
      {"dog", [](DrawnScene& s) { s.dog(0, 2200); }, false},
      {"curtain", [](DrawnScene& s) { s.curtain(-1200, 1200, 3500); }, false},
      {"cupboard", [](DrawnScene& s) { s.box(-500, 0, 3000, 700, 2000, 3600); }, false},
      {"wall edge", [](DrawnScene& s) { s.box(-3000, 0, 2000, -900, 2600, 6000); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SceneParts scene = partsOf(c.draw);
    ASSERT_TRUE(scene.floor);
    ASSERT_FALSE(scene.parts.empty());
    size_t people = 0;
    for (size_t i = 0; i < scene.parts.size(); ++i) {
      const PartShape s = scene.shape(i);
      people += looksLikePerson(s);
      if (looksLikePerson(s) != c.person && scene.parts[i].cells > 100)
        ADD_FAILURE() << "part " << i + 1 << ": area " << s.area << " width " << s.width << " height "
                      << s.heightExtent << " top " << s.top << " thickness " << s.thickness << " fill "
                      << s.fill << " band " << s.topBandWidth;
    }
    EXPECT_EQ(people, c.person ? 1u : 0u);
  }
}

TEST(PersonShape, ASliverOfSomeoneGoingOutAtThePictureSideStillKeepsTheirUser) {
  // Most of the body is out of the picture: the edge of the trunk and an arm show, flat and short
  // like a door frame, but at the picture's side.
  for (double x : {-1500.0, -1550.0}) {
    SCOPED_TRACE(x);
    const SceneParts scene = partsOf([x](DrawnScene& s) { s.person(1, x, 2400); });
    ASSERT_TRUE(scene.floor);
    ASSERT_EQ(scene.parts.size(), 1u);
    EXPECT_TRUE(couldBePerson(scene.shape(0)));
  }
}

}  // namespace
}  // namespace tracker
