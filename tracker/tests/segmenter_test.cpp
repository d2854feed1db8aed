// The whole segmentation over drawn sequences: background learning, ids, events, hard input.
#include "tracker/tests/drawn_scene.h"
#include "tracker/src/depth_files.h"
#include "tracker/src/segmenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

namespace tracker {
namespace {

using testing::DrawnScene;

struct Sequence {
  Segmenter segmenter;
  std::vector<uint16_t> depth, truth, labels;
  std::vector<UserChange> changes;  // all events so far

  void frame(const DrawnScene& scene, int width = 320, int height = 240) {
    scene.draw(width, height, depth, truth);
    again(scene.camera(width, height));
  }
  // The last drawn frame once more (a scene that does not move).
  void again(const Camera& camera) {
    segmenter.process({camera.width, camera.height, depth.data()}, camera, labels, changes);
  }
  // Label of the person drawn as `owner`: the most common label over their pixels (0 if unseen).
  uint16_t labelOf(uint16_t owner) const {
    std::map<uint16_t, int> votes;
    for (size_t i = 0; i < truth.size(); ++i)
      if (truth[i] == owner) ++votes[labels[i]];
    uint16_t best = 0;
    int most = 0;
    for (auto [l, n] : votes)
      if (n > most) best = l, most = n;
    return best;
  }
  size_t count(UserEvent e) const {
    return std::count_if(changes.begin(), changes.end(), [&](const UserChange& c) { return c.event == e; });
  }
};

DrawnScene room() {
  DrawnScene s;
  s.sensorHeight = 1100;
  s.pitch = 0.12;
  s.backWall = 5000;
  return s;
}

TEST(Segmenter, APersonStandingStillFromTheFirstFrameIsNeverLearnedAsBackground) {
  // Ten times the time after which a still object becomes background (a minute at the defaults).
  SegmenterSettings settings;
  settings.background.absorbFrames = 30;
  DrawnScene scene = room();
  scene.person(1, 200, 2800);
  Sequence run;
  run.segmenter = Segmenter(settings);
  run.frame(scene);
  const Camera camera = scene.camera(320, 240);
  for (int i = 1; i < 10 * settings.background.absorbFrames; ++i) run.again(camera);
  ASSERT_EQ(run.segmenter.users().size(), 1u);
  EXPECT_EQ(run.count(UserEvent::New), 1u);
  EXPECT_EQ(run.count(UserEvent::Exit), 0u);
  // The label map covers the person (but for the feet, within the floor band) and nothing else.
  size_t person = 0, covered = 0, stray = 0;
  for (size_t i = 0; i < run.truth.size(); ++i) {
    person += run.truth[i] == 1;
    covered += run.truth[i] == 1 && run.labels[i] != 0;
    stray += run.truth[i] != 1 && run.labels[i] != 0;
  }
  EXPECT_GT(covered, person * 85 / 100);
  EXPECT_LT(stray, person / 100);
  // Centre of mass: the body's middle, in real-world mm (X right, Y up, Z away).
  const Point3 com = run.segmenter.users()[0].centreOfMass;
  EXPECT_NEAR(com.z, 2800 - 120, 120);
  EXPECT_NEAR(com.x, 200, 80);
}

TEST(Segmenter, FurnitureAndADogAreNeverUsers) {
  DrawnScene scene = room();
  scene.table(-900, 3500);
  scene.chair(700, 2600);
  scene.curtain(-1500, 1500, 4800);
  scene.box(1500, 0, 3800, 2100, 2000, 4400);  // cupboard
  Sequence run;
  for (int i = 0; i < 120; ++i) {
    DrawnScene s = scene;
    if (i >= 20) s.chair(-300, 2200);                 // a chair brought in and left there
    if (i >= 40) s.dog(-1500 + 30 * (i - 40), 2000);  // a dog crossing the room
    run.frame(s);
    ASSERT_EQ(run.segmenter.users().size(), 0u) << "frame " << i;
  }
}

TEST(Segmenter, LeavingGivesExitThenLostAndComingBackGivesANewId) {
  DrawnScene empty = room();
  DrawnScene with = room();
  with.person(1, 0, 2500);
  SegmenterSettings settings;
  Sequence run;
  run.segmenter = Segmenter(settings);
  for (int i = 0; i < 5; ++i) run.frame(with);
  const uint16_t first = run.labelOf(1);
  ASSERT_NE(first, 0);
  // A short absence (under the grace period): the same user re-enters.
  for (int i = 0; i < settings.tracks.graceFrames - 2; ++i) run.frame(empty);
  run.frame(with);
  EXPECT_EQ(run.labelOf(1), first);
  EXPECT_EQ(run.count(UserEvent::Exit), 1u);
  EXPECT_EQ(run.count(UserEvent::ReEnter), 1u);
  // A long one: lost, and back as somebody new.
  for (int i = 0; i < settings.tracks.graceFrames + 2; ++i) run.frame(empty);
  EXPECT_EQ(run.count(UserEvent::Lost), 1u);
  EXPECT_TRUE(run.segmenter.users().empty());
  run.frame(with);
  EXPECT_NE(run.labelOf(1), 0);
  EXPECT_NE(run.labelOf(1), first);
  std::vector<UserEvent> order;
  for (const UserChange& c : run.changes) order.push_back(c.event);
  EXPECT_EQ(order, (std::vector<UserEvent>{UserEvent::New, UserEvent::Exit, UserEvent::ReEnter,
                                           UserEvent::Exit, UserEvent::Lost, UserEvent::New}));
}

TEST(Segmenter, OneWalkingBehindTheOtherKeepsBothIds) {
  Sequence run;
  int right = 0, frames = 0;
  uint16_t id1 = 0, id2 = 0;
  for (int i = 0; i <= 150; ++i) {
    DrawnScene s = room();
    s.person(1, -300, 2200);
    s.person(2, -1400 + 20 * i, 3400);  // walks from left to right behind person 1
    run.frame(s);
    ++frames;
    right += run.segmenter.users().size() == 2;
    const uint16_t l1 = run.labelOf(1), l2 = run.labelOf(2);
    if (!id1) id1 = l1;
    if (!id2) id2 = l2;
    EXPECT_EQ(l1, id1) << "frame " << i;
    if (l2) {
      EXPECT_EQ(l2, id2) << "frame " << i;
    }
  }
  EXPECT_NE(id1, id2);
  EXPECT_GE(right * 100, frames * 99);
  EXPECT_EQ(run.count(UserEvent::Lost), 0u);
}

TEST(Segmenter, SomeoneGoingThroughThePictureSideIsAUserWhileAGoodPartOfThemShows) {
  // Cut by the side edge, a person shows no whole head, and a sliver of them looks flat.
  struct Case {
    const char* name;
    double from, to;  // mm: x of the feet, walked at 40 mm a frame (1.2 m/s)
  };
  const double z = 2500, edge = z * std::tan(kRecordedHorizontalFov / 2);
  std::vector<uint16_t> depth, truth;
  DrawnScene whole = room();
  whole.person(1, 0, z);
  whole.draw(320, 240, depth, truth);
  const auto inFull = static_cast<size_t>(std::count(truth.begin(), truth.end(), 1));
  for (const Case& c :
       {Case{"coming in at the left", -edge - 400, 0}, Case{"going out at the right", 0, edge + 400}}) {
    SCOPED_TRACE(c.name);
    Sequence run;
    int shown = 0, missed = 0;
    const int frames = static_cast<int>(std::abs(c.to - c.from) / 40);
    for (int i = 0; i <= frames; ++i) {
      DrawnScene s = room();
      s.person(1, c.from + (c.to - c.from) * i / frames, z);
      run.frame(s);
      // A good part of them: a twentieth of what shows in full view.
      const auto pixels = static_cast<size_t>(std::count(run.truth.begin(), run.truth.end(), 1));
      if (pixels * 20 < inFull) continue;
      ++shown;
      missed += run.labelOf(1) == 0;
    }
    EXPECT_GT(shown, 10);
    EXPECT_LE(missed, 1) << "of " << shown;
  }
}

// Share of the pixels carrying `label` that show person `owner`.
double purity(const Sequence& run, uint16_t label, uint16_t owner) {
  size_t all = 0, own = 0;
  for (size_t i = 0; i < run.labels.size(); ++i) {
    if (run.labels[i] != label) continue;
    ++all;
    own += run.truth[i] == owner;
  }
  return all ? static_cast<double>(own) / static_cast<double>(all) : 0;
}

TEST(Segmenter, AShortPersonTouchingATallOneIsAUserOfTheirOwn) {
  // The short one's head is no higher than the tall one's shoulders: no dip between the two heads.
  struct Case {
    const char* name;
    double shortX;  // mm: which side the short one stands on
  };
  for (const Case& c : {Case{"short on the left", -1}, Case{"short on the right", 1}}) {
    SCOPED_TRACE(c.name);
    DrawnScene s = room();
    const double tall = 1850, small = 1300, touching = 280 * (tall + small) / 1750 - 60;
    // With shoulders: the drawn arms hang free of the trunk otherwise.
    auto person = [&](uint16_t owner, double x, double height) {
      s.person(owner, x, 2800, height);
      const double k = height / 1750;
      s.solids.push_back({testing::Solid::Box,
                          {x - 270 * k, 1340 * k, 2800 - 60 * k},
                          {x + 270 * k, 1440 * k, 2800 + 60 * k},
                          owner});
    };
    person(1, 0, tall);
    person(2, c.shortX * touching, small);
    Sequence run;
    for (int i = 0; i < 20; ++i) run.frame(s);
    EXPECT_EQ(run.segmenter.users().size(), 2u);
    const uint16_t l1 = run.labelOf(1), l2 = run.labelOf(2);
    EXPECT_NE(l1, 0);
    EXPECT_NE(l2, 0);
    EXPECT_NE(l1, l2);
    EXPECT_GE(purity(run, l1, 1), 0.9);
    EXPECT_GE(purity(run, l2, 2), 0.9);
  }
}

TEST(Segmenter, HardInputNeverBreaksIt) {
  std::mt19937 random(7);
  DrawnScene scene = room();
  scene.person(1, 0, 2500);
  std::vector<uint16_t> person640, person320, truth;
  scene.draw(640, 480, person640, truth);
  scene.draw(320, 240, person320, truth);
  struct Case {
    const char* name;
    int width, height;
    std::vector<uint16_t> depth;
  };
  std::vector<uint16_t> noise(640 * 480);
  for (uint16_t& v : noise) v = static_cast<uint16_t>(random());
  std::vector<uint16_t> holes = person640;
  for (size_t i = 0; i < holes.size(); ++i)
    if (random() % 3 == 0) holes[i] = 0;
  const std::vector<Case> cases = {
      {"person", 640, 480, person640},
      {"no valid pixel", 640, 480, std::vector<uint16_t>(640 * 480, 0)},
      {"all at the largest value", 640, 480, std::vector<uint16_t>(640 * 480, 65535)},
      {"all at 1 mm", 640, 480, std::vector<uint16_t>(640 * 480, 1)},
      {"random values", 640, 480, noise},
      {"a third of the pixels missing", 640, 480, holes},
      {"half resolution", 320, 240, person320},
      {"tiny", 8, 6, std::vector<uint16_t>(48, 1000)},
      {"odd size", 333, 251, std::vector<uint16_t>(333 * 251, 2000)},
      {"person again", 640, 480, person640},
      {"empty", 0, 0, {}},
  };
  Segmenter seg;
  std::vector<uint16_t> labels;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<UserChange> changes;
    const Camera camera = scene.camera(c.width, c.height);
    seg.process({c.width, c.height, c.depth.empty() ? nullptr : c.depth.data()}, camera, labels, changes);
    EXPECT_EQ(labels.size(), static_cast<size_t>(c.width) * c.height);
    EXPECT_LE(seg.users().size(), static_cast<size_t>(kMaxUsers));
    for (uint16_t l : labels)
      if (l) {
        ASSERT_TRUE(std::any_of(seg.users().begin(), seg.users().end(),
                                [&](const TrackedUser& u) { return u.id == l; }));
      }
  }
}

TEST(Segmenter, AResolutionChangeLosesEveryoneAndStartsAfresh) {
  DrawnScene scene = room();
  scene.person(1, 0, 2500);
  Sequence run;
  run.frame(scene, 640, 480);
  const uint16_t before = run.labelOf(1);
  ASSERT_NE(before, 0);
  run.frame(scene, 320, 240);
  EXPECT_EQ(run.count(UserEvent::Lost), 1u);
  EXPECT_NE(run.labelOf(1), 0);
  EXPECT_NE(run.labelOf(1), before);
  EXPECT_EQ(run.labels.size(), 320u * 240u);
}

TEST(UserTracks, NeverMoreThanFifteenUsers) {
  // Twenty people-sized parts side by side on a 160 × 120 grid.
  std::vector<uint16_t> parts(160 * 120, 0);
  std::vector<Candidate> candidates(20);
  for (int p = 0; p < 20; ++p) {
    for (int y = 40; y < 100; ++y)
      for (int x = p * 8; x < p * 8 + 6; ++x) parts[y * 160 + x] = static_cast<uint16_t>(p + 1);
    candidates[p] = {360, true, true, {0, 0, static_cast<float>(2000 + p)}};
  }
  UserTracks tracks;
  std::vector<uint32_t> cells;
  std::vector<UserChange> changes;
  for (int frame = 0; frame < 3; ++frame) tracks.update(160, parts, candidates, cells, changes);
  EXPECT_EQ(tracks.users().size(), static_cast<size_t>(kMaxUsers));
  EXPECT_EQ(changes.size(), static_cast<size_t>(kMaxUsers));
  // The nearest ones were taken.
  for (int p = 0; p < 20; ++p) EXPECT_EQ(cells[60 * 160 + p * 8] != 0, p < kMaxUsers) << p;
}

TEST(UserTracks, SomeoneShowingAgainBesideTheOneTheyWalkedBehindIsTheirUserAgain) {
  // Two on a 160 × 120 grid: A at 2.0 m, B 0.45 m behind it. B walks behind A, then shows again
  // beside it: as a body of its own on cells A covered (which would make it a piece of A), or as
  // a sliver too small to be a person.
  constexpr int kWidth = 160, kHeight = 120;
  constexpr float kCellMm = 12;  // a cell's side at about 2 m
  struct Column {
    int from, to;  // grid columns, inclusive
    float z;       // mm
    bool person;
  };
  auto frame = [&](UserTracks& tracks, const std::vector<Column>& columns, std::vector<uint32_t>& cells) {
    std::vector<uint16_t> parts(kWidth * kHeight, 0);
    std::vector<Candidate> candidates;
    for (const Column& c : columns) {
      for (int y = 30; y < 100; ++y)
        for (int x = c.from; x <= c.to; ++x)
          parts[y * kWidth + x] = static_cast<uint16_t>(candidates.size() + 1);
      const int count = 70 * (c.to - c.from + 1);
      const float across = static_cast<float>((c.from + c.to) / 2 - kWidth / 2) * kCellMm;
      candidates.push_back({count, c.person, c.person, {across, 0, c.z}, false, count * kCellMm * kCellMm});
    }
    std::vector<UserChange> changes;
    tracks.update(kWidth, parts, candidates, cells, changes);
  };
  struct Case {
    const char* name;
    Column showing;
  };
  for (const Case& k : {Case{"a body of its own on cells A covered", {90, 100, 2450, true}},
                        Case{"a sliver beside A", {101, 104, 2450, false}}}) {
    SCOPED_TRACE(k.name);
    UserTracks tracks;
    std::vector<uint32_t> cells;
    frame(tracks, {{55, 75, 2000, true}, {80, 95, 2450, true}}, cells);
    const uint32_t a = cells[50 * kWidth + 70], b = cells[50 * kWidth + 90];
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    frame(tracks, {{55, 97, 2000, true}}, cells);  // B is behind A
    ASSERT_EQ(tracks.users().size(), 2u);
    frame(tracks, {{55, k.showing.from - 1, 2000, true}, k.showing}, cells);
    EXPECT_EQ(cells[50 * kWidth + 70], a);
    EXPECT_EQ(cells[50 * kWidth + k.showing.to], b);
  }
}

}  // namespace
}  // namespace tracker
