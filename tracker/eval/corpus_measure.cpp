/*
 * Plays drawn sequences frame by frame through a tracker and compares its labels and skeleton with
 * the drawn truth. Each sequence or room gets a player and a tracker of its own, so tracking state
 * carries from frame to frame but not from one measurement to the next. Joint errors are kept as
 * raw values, merged as needed and reduced to means and shares only at the end. The family figures
 * built that way can be written as text and parsed back, with shares held as fractions in memory
 * and as percentages in the text.
 */
#include "tracker/eval/corpus_measure.h"

#include "tracker/eval/person_tracking.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace tracker::eval {

namespace {

double meanOver(const std::vector<double>& v, size_t begin, size_t end) {
  // With fewer than three values a third is empty, so both thirds come out as 0 here instead of
  // dividing by zero.
  if (end <= begin) return 0;
  double sum = 0;
  for (size_t i = begin; i < end; ++i) sum += v[i];
  return sum / static_cast<double>(end - begin);
}

// Runs after userOf has been updated for the frame, so the user shown is the current match, and 0
// means no user covers the person.
void logCounts(std::FILE* log, const std::string& name, size_t frame, const std::map<uint32_t, size_t>& seen,
               const std::map<uint32_t, uint32_t>& userOf, const std::vector<uint16_t>& found,
               size_t inView) {
  std::map<uint16_t, size_t> sizes;
  for (uint16_t l : found)
    if (l != 0) ++sizes[l];
  std::fprintf(log, "%s frame %zu: people", name.c_str(), frame);
  for (const auto& [person, count] : seen) {
    if (count < inView) continue;
    const auto u = userOf.find(person);
    std::fprintf(log, " %u(%zu px, user %u)", person, count, u != userOf.end() ? u->second : 0);
  }
  std::fprintf(log, "; users");
  for (const auto& [user, count] : sizes) std::fprintf(log, " %u(%zu px)", user, count);
  std::fprintf(log, "\n");
}

}  // namespace

SequenceFigures measureSequence(const CorpusSequence& sequence, const MeasureOptions& o) {
  SequenceFigures r;
  r.name = sequence.drawn.name;
  r.family = sequence.family;
  r.shape = sequence.shape != nullptr ? sequence.shape->name : "";
  SequencePlayer player(sequence.drawn, o.width, o.height);
  const Camera camera = player.camera();
  PersonTracking tracking({}, 0, o.bodyParts);
  DrawnFrame frame;
  r.frames = o.maxFrames > 0 ? std::min(o.maxFrames, player.frames()) : player.frames();
  const size_t pixels = static_cast<size_t>(o.width) * static_cast<size_t>(o.height);
  // A share of the picture's pixels, so the threshold follows the resolution being measured.
  const size_t inView = static_cast<size_t>(kInViewShare * static_cast<double>(pixels));
  std::vector<double> frameMeans;       // per frame with a skeleton
  std::map<uint32_t, uint32_t> userOf;  // scene person -> the tracker's user last frame
  for (size_t f = 0; f < r.frames; ++f) {
    player.draw(f, frame);
    // The tracker is given the true torso position as its hint, but only in frames that list the
    // measured person.
    const std::optional<Point3> near =
        frame.personListed ? std::optional<Point3>(frame.truth[index(Joint::Torso)]) : std::nullopt;
    tracking.process({o.width, o.height, frame.depth.data()}, camera, near);

    // Each person in view and the user most of their pixels carry.
    std::map<uint32_t, size_t> seen;
    std::map<uint32_t, std::map<uint32_t, size_t>> overlap;
    const std::vector<uint16_t>& found = tracking.labels();
    std::map<uint32_t, size_t> userPixels;
    for (size_t i = 0; i < pixels; ++i) {
      if (found[i] != 0) ++userPixels[found[i]];
      if (frame.labels[i] == 0) continue;
      ++seen[frame.labels[i]];
      if (found[i] != 0) ++overlap[frame.labels[i]][found[i]];
    }
    size_t people = 0, users = 0;
    // Lets the log pick out frames in which a switch was added to the running total.
    const int switchesBefore = r.idSwitches;
    for (const auto& [person, count] : seen) {
      if (count < inView) continue;
      ++people;
      uint32_t best = 0;
      size_t most = 0;
      // The strict comparison over an ordered map gives a tie to the lowest user id: users 3 and 5
      // with 400 pixels each yield 3.
      for (const auto& [user, n] : overlap[person])
        if (n > most) most = n, best = user;
      const auto last = userOf.find(person);
      // Counts for everyone in view, not only the measured person. Users 2 then 3 in successive
      // frames make one switch; 2, 0, 3 makes none, because the lost frame stores 0 as the last
      // user.
      if (best != 0 && last != userOf.end() && last->second != 0 && last->second != best) ++r.idSwitches;
      userOf[person] = best;
      if (person == sequence.drawn.person) {
        ++r.personInView;
        if (best != 0) ++r.personIsUser;
      }
    }
    // The count test comes first so that seen[] does not insert an entry for a person who is
    // absent from this frame.
    for (auto it = userOf.begin(); it != userOf.end();)  // out of view: a new user is no switch
      it = seen.count(it->first) != 0 && seen[it->first] >= inView ? std::next(it) : userOf.erase(it);
    // A user most of whose pixels lie on someone showing less than the in-view share is neither
    // missing nor extra: a sliver of a person at the picture's side or behind another may or may
    // not be found.
    std::map<uint32_t, std::pair<uint32_t, size_t>> personOfUser;  // user -> (person, pixels on them)
    for (const auto& [person, byUser] : overlap)
      for (const auto& [user, n] : byUser)
        if (n > personOfUser[user].second) personOfUser[user] = {person, n};
    for (const TrackedUser& u : tracking.segmenter().users()) {
      if (u.missedFrames != 0) continue;
      const auto on = personOfUser.find(u.id);
      // A user of 1000 pixels with 600 on such a person is left out, since 1200 >= 1000; with 400
      // it still counts. A user touching nobody has no entry here and counts as extra.
      const bool onSliver = on != personOfUser.end() && seen[on->second.first] < inView &&
                            on->second.second * 2 >= userPixels[u.id];
      if (!onSliver) ++users;
    }
    // Counting comes before the skips below, so frames without the listed person or without a
    // skeleton still judge the number of users.
    ++r.countedFrames;
    if (users == people) ++r.rightCount;
    if (o.countLog != nullptr && (users != people || r.idSwitches != switchesBefore))
      logCounts(o.countLog, r.name, f, seen, userOf, found, inView);

    if (!frame.personListed) continue;
    ++r.listed;
    if (!tracking.tracked()) continue;
    ++r.tracked;
    r.errors.add(tracking.skeleton(), frame.truth, frame.visibility);
    double sum = 0;
    // Averages every joint, whatever its visibility.
    for (int j = 0; j < kJoints; ++j)
      sum += distanceMm(tracking.skeleton().joints[j].position, frame.truth[j]);
    frameMeans.push_back(sum / kJoints);
    r.overTime.push_back({f, sum / kJoints});
  }
  // Thirds are of the frames with a skeleton, not of elapsed time. Ten such frames give thirds of
  // three: 0-2 and 7-9, leaving the middle four out.
  const size_t third = frameMeans.size() / 3;
  r.firstThirdMm = meanOver(frameMeans, 0, third);
  r.lastThirdMm = meanOver(frameMeans, frameMeans.size() - third, frameMeans.size());
  return r;
}

// Nobody is drawn in these rooms, so every labelled pixel belongs to a false user and no position
// hint is passed.
RoomFigures measureRoom(const DrawnSequence& room, const MeasureOptions& o) {
  RoomFigures r;
  r.name = room.name;
  SequencePlayer player(room, o.width, o.height);
  const Camera camera = player.camera();
  PersonTracking tracking({}, 0, o.bodyParts);
  DrawnFrame frame;
  r.frames = o.maxFrames > 0 ? std::min(o.maxFrames, player.frames()) : player.frames();
  for (size_t f = 0; f < r.frames; ++f) {
    player.draw(f, frame);
    tracking.process({o.width, o.height, frame.depth.data()}, camera, std::nullopt);
    std::map<uint16_t, size_t> sizes;
    for (uint16_t l : tracking.labels())
      if (l != 0) ++sizes[l];
    if (!sizes.empty()) ++r.framesWithUser;
    for (const auto& [user, n] : sizes) r.largestUserPixels = std::max(r.largestUserPixels, n);
  }
  return r;
}

// Pools the single errors, seen and unseen alike, so a longer sequence weighs more than a short
// one.
GroupFigures summariseGroup(const JointErrors& errors) {
  GroupFigures g;
  std::vector<float> all, core, limbs;
  for (int j = 0; j < kJoints; ++j) {
    for (const auto* v : {&errors.seen[j], &errors.unseen[j]}) {
      all.insert(all.end(), v->begin(), v->end());
      auto& part = isCoreJoint(static_cast<Joint>(j)) ? core : limbs;
      part.insert(part.end(), v->begin(), v->end());
    }
  }
  const ErrorSummary a = summarise(all), c = summarise(core), l = summarise(limbs);
  g.positions = a.count;
  g.meanMm = a.mean;
  g.within100 = a.within100;
  g.coreMeanMm = c.mean;
  g.limbWithin100 = l.within100;
  return g;
}

}  // namespace tracker::eval

namespace tracker::eval {

// Keeps the first sequences of each family in the order given, so reordering the input changes the
// subset. Only the copies are shortened.
std::vector<CorpusSequence> pinnedSubset(const std::vector<CorpusSequence>& heldOut) {
  std::vector<CorpusSequence> out;
  std::array<int, kFamilies> taken{};
  for (const CorpusSequence& c : heldOut) {
    int& n = taken[static_cast<size_t>(c.family)];
    if (n >= kPinnedPerFamily) continue;
    ++n;
    out.push_back(c);
    DrawnSequence& d = out.back().drawn;
    if (d.scene.frames.size() > kPinnedFrames) d.scene.frames.resize(kPinnedFrames);
  }
  return out;
}

std::string formatPins(const Pins& pins) {
  std::string out;
  for (int f = 0; f < kFamilies; ++f) {
    char line[128];
    std::snprintf(line, sizeof line, "%s %.1f %.1f %.1f\n", familyName(static_cast<Family>(f)),
                  pins[f].tracked * 100, pins[f].meanMm, pins[f].within100 * 100);
    out += line;
  }
  return out;
}

// Entries are stored as lines are read, so pins may be partly filled when this returns false. A
// family given twice keeps its last line.
bool parsePins(const std::string& text, Pins& pins, std::string& error) {
  std::array<bool, kFamilies> found{};
  size_t lineNo = 0, start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++lineNo;
    // Comment and blank lines still advance lineNo, which keeps error messages in step with the
    // text.
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    char name[64];
    double tracked = 0, mean = 0, within = 0;
    char rest = 0;
    // The final conversion catches trailing text: a fourth number followed by "x" gives 5, not 4,
    // and is rejected. The width 63 leaves room for the terminator in name.
    if (std::sscanf(line.c_str(), "%63s %lf %lf %lf %c", name, &tracked, &mean, &within, &rest) != 4) {
      error = "line " + std::to_string(lineNo) + ": expected NAME TRACKED_PERCENT MEAN_MM WITHIN100_PERCENT";
      return false;
    }
    int family = -1;
    for (int f = 0; f < kFamilies; ++f)
      if (std::string(name) == familyName(static_cast<Family>(f))) family = f;
    if (family < 0) {
      error = "line " + std::to_string(lineNo) + ": no family '" + name + "'";
      return false;
    }
    pins[family] = {tracked / 100, mean, within / 100};
    found[family] = true;
  }
  for (int f = 0; f < kFamilies; ++f)
    if (!found[f]) {
      error = std::string("no figures for family '") + familyName(static_cast<Family>(f)) + "'";
      return false;
    }
  return true;
}

// Tracked frames are summed before dividing: 90 of 100 and 10 of 300 give 100 of 400, or 25 %, not
// the average of the two shares. A family without listed frames gets 0.
Pins familyFigures(const std::vector<SequenceFigures>& results) {
  std::array<JointErrors, kFamilies> errors;
  std::array<size_t, kFamilies> listed{}, tracked{};
  for (const SequenceFigures& r : results) {
    const auto f = static_cast<size_t>(r.family);
    errors[f].merge(r.errors);
    listed[f] += r.listed, tracked[f] += r.tracked;
  }
  Pins pins{};
  for (int f = 0; f < kFamilies; ++f) {
    const GroupFigures g = summariseGroup(errors[f]);
    pins[f] = {listed[f] > 0 ? static_cast<double>(tracked[f]) / static_cast<double>(listed[f]) : 0, g.meanMm,
               g.within100};
  }
  return pins;
}

}  // namespace tracker::eval
