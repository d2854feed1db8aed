// Line-by-line reader for scene files. Every problem is reported with its file and line; nothing
// in here throws or aborts on bad input, because scene files come from users.
//
// A new statement touches these places, and no others:
//   1. scene.h: the field it sets in Scene or SceneFrame, with its default;
//   2. here: a reader (Parser::rate and its neighbours) and its line in Parser::kStatements;
//   3. scene_write.cpp: its line in formatScene, so that a written scene reads back the same;
//   4. tests/scene_test.cpp: the reader's errors, and the word in kEveryWord (the write-and-read-back
//      test fails until the writer knows it);
//   5. fuzz/scene.dict and fuzz/seeds/every_word.scene: the word, for the fuzzer;
//   6. docs/scenes.md: the statement table, the one description of the format.
#include "scene.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace simsensor {

// Linear search, as the parser lets at most kMaxUsersPerFrame users into a frame. The pointer goes
// into the users vector, so adding a user may leave it dangling; an absent id gives null, which
// Parser::user relies on to spot a repeated one.
const SceneUser* SceneFrame::find(uint32_t id) const {
  for (const SceneUser& u : users)
    if (u.id == id) return &u;
  return nullptr;
}

bool Scene::calibrationSucceeds(uint32_t user, size_t attempt) const {
  auto it = calibration.find(user);
  // An empty list has to be caught here, because size() - 1 below would wrap around to a huge
  // index.
  if (it == calibration.end() || it->second.empty()) return true;
  const std::vector<bool>& outcomes = it->second;
  // With the outcomes fail, ok: attempt 0 gives false, attempt 1 true, and attempt 5 is clamped to
  // index 1, so true again.
  return outcomes[attempt < outcomes.size() ? attempt : outcomes.size() - 1];
}

// Compares the fields as stored: two boxes that fill the same space but list their corners in a
// different order are unequal. A new field in SceneObject needs its term here too.
bool SceneObject::operator==(const SceneObject& o) const {
  return kind == o.kind && a.x == o.a.x && a.y == o.a.y && a.z == o.a.z && b.x == o.b.x && b.y == o.b.y &&
         b.z == o.b.z;
}

std::string Scene::resolvePath(const std::string& name) const {
  // With baseDir "scenes", "a.raw" becomes "scenes/a.raw" while "/tmp/a.raw" stays as it is. An
  // empty name stays empty instead of turning into the name of the folder.
  if (name.empty() || name[0] == '/' || baseDir.empty()) return name;
  return baseDir + "/" + name;
}

std::string SceneError::message() const {
  // Lines count from 1, which leaves 0 free to mean the whole file; the number is then left out of
  // the message.
  if (line == 0) return file + ": " + problem;
  return file + ":" + std::to_string(line) + ": " + problem;
}

namespace {

// Newline is missing because the callers split the text at it first. Counting '\r' as a space is
// what lets files with CRLF line ends parse.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Splits a line at white space after cutting off a comment: "user 7 # note" gives "user" and "7",
// and a blank or comment-only line gives no tokens. The tokens are views into the scene text, so a
// reader that keeps one must copy it into a string.
std::vector<std::string_view> tokenize(std::string_view line) {
  // A '#' starts a comment even in the middle of a word, so no token, file names included, can
  // contain one.
  size_t hash = line.find('#');
  if (hash != std::string_view::npos) line = line.substr(0, hash);
  std::vector<std::string_view> tokens;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isSpace(line[i])) ++i;
    size_t start = i;
    while (i < line.size() && !isSpace(line[i])) ++i;
    // Trailing spaces leave start at the end of the line with nothing after it; without this test
    // they would add an empty token.
    if (i > start) tokens.push_back(line.substr(start, i - start));
  }
  return tokens;
}

// Shows a token in a message, shortened so a garbage line cannot flood the terminal.
std::string quote(std::string_view token) {
  // Works on bytes, not characters: each byte of a multi-byte UTF-8 character becomes its own '?'.
  // The cut is at 40 bytes, and the dots appear only from the 41st on.
  std::string shown(token.substr(0, 40));
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) c = '?';
  if (token.size() > 40) shown += "...";
  return "'" + shown + "'";
}

// A whole number in [lo, hi], digits only.
bool parseWhole(std::string_view token, uint32_t lo, uint32_t hi, uint32_t& out) {
  // Ten digits are enough for the largest uint32_t, 4294967295, and at most 9999999999 can build
  // up in the 64-bit v, so the sum cannot overflow. Leading zeros count towards the length.
  if (token.empty() || token.size() > 10) return false;
  uint64_t v = 0;
  for (char c : token) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  // Checked in 64 bits before narrowing, or 4294967297 would pass as 1. On failure out keeps its
  // value, so a caller may pass a scene field directly.
  if (v < lo || v > hi) return false;
  out = static_cast<uint32_t>(v);
  return true;
}

// A finite decimal, rounded once to the nearest 32-bit float (strtof, not strtod then a cast,
// which could round twice).
bool parseCoordinate(std::string_view token, float& out) {
  if (token.empty() || token.size() > 64) return false;
  for (char c : token) {
    // These characters can still form nonsense such as "1-2" or "1e"; the test of end below
    // catches that.
    bool ok = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
    if (!ok) return false;  // keeps out hex, inf and nan, which strtof would take
  }
  // strtof needs a terminated string, and a string_view into the scene text has no terminator at
  // its end.
  std::string copy(token);
  char* end = nullptr;
  errno = 0;
  float v = std::strtof(copy.c_str(), &end);
  // The whole token must be used up: for "1.5.2" strtof stops before ".2" and the token is
  // refused. A number too large for a float, such as 1e39, comes back infinite and is refused too.
  if (end != copy.c_str() + copy.size() || !std::isfinite(v)) return false;
  // A number too small for a float also sets ERANGE, but yields zero or a tiny value, and that is
  // accepted: 1e-50 is read as 0.
  if (errno == ERANGE && v != 0.0f && std::fabs(v) >= 1.0f) return false;
  out = v;
  return true;
}

// The first word of a line, as tokenize() would give it.
std::string_view firstWord(std::string_view line) {
  // Must agree with tokenize on where a word ends, '#' included, since countUsersPerFrame matches
  // its counts to the frames the parser makes later.
  size_t i = 0;
  while (i < line.size() && isSpace(line[i])) ++i;
  size_t start = i;
  while (i < line.size() && !isSpace(line[i]) && line[i] != '#') ++i;
  return line.substr(start, i - start);
}

// Users listed after each 'frame' (at most one past the limit), so that every list is allocated
// once at its final size: growing by doubling would hold up to three times the scene at its peak.
std::vector<uint8_t> countUsersPerFrame(std::string_view text) {
  // Entry n belongs to the n-th 'frame' line. This pass reports no errors; a malformed line is
  // counted by its first word and left for the parser to refuse. 'user' lines before the first
  // 'frame' are skipped, as there is no entry to add them to.
  std::vector<uint8_t> counts;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    const std::string_view word = firstWord(text.substr(pos, nl - pos));
    if (word == "frame") counts.push_back(0);
    else if (word == "user" && !counts.empty() && counts.back() <= kMaxUsersPerFrame) ++counts.back();
    pos = nl + 1;
  }
  return counts;
}

// Reads one scene text in a single run(). Each line goes through tokenize and statement(), which
// finds the reader in kStatements and checks its place; the reader then writes into scene_.
// Functions that can fail return false through fail(), which has by then filled error_, and the
// first false ends the run.
class Parser {
 public:
  Parser(const std::string& name, Scene& scene, SceneError& error, bool headerOnly)
      : name_(name), scene_(scene), error_(error), headerOnly_(headerOnly) {}

  bool run(std::string_view text) {
    // Starts from the defaults, so nothing of an earlier scene survives. It also means that a
    // failed parse leaves the caller with the statements read up to the error, not with the scene
    // passed in.
    scene_ = Scene{};
    // Has to come before the loop, as frame() takes its reserve sizes from here.
    usersPerFrame_ = countUsersPerFrame(text);
    scene_.frames.reserve(usersPerFrame_.size());
    size_t pos = 0;
    // The test is <= so that an empty text still goes through once, as one empty line; the break
    // below ends the loop after the last line, whether or not it ends in a newline.
    while (pos <= text.size()) {
      size_t nl = text.find('\n', pos);
      std::string_view line =
          text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
      // Raised before anything on the line is checked, so that fail() reports the current line,
      // counted from 1.
      ++line_;
      if (line.find('\0') != std::string_view::npos) return fail("the file is not text (NUL byte)");
      std::vector<std::string_view> tokens = tokenize(line);
      // Waits for sawVersion_, so that a file that starts with 'frame' still gets the error about
      // its first line. Returning before statement() leaves frames empty and the rest of the text
      // unparsed.
      if (headerOnly_ && sawVersion_ && !tokens.empty() && tokens[0] == "frame") return true;
      if (!tokens.empty() && !statement(tokens)) return false;
      if (nl == std::string_view::npos) break;
      pos = nl + 1;
    }
    if (!sawVersion_) {
      // The fault lies with no single line, and 0 makes SceneError::message leave the number out.
      line_ = 0;
      return fail("empty scene: expected 'scene 1' as the first line");
    }
    if (scene_.frames.empty() && !headerOnly_) {
      line_ = 0;
      return fail("the scene has no 'frame'");
    }
    return true;
  }

 private:
  // Returns false so that a reader can report and stop in one statement, "return fail(...)". It
  // uses line_ as it stands, which is why the whole-file errors set that to 0 first.
  bool fail(std::string problem) {
    error_.file = name_;
    error_.line = line_;
    error_.problem = std::move(problem);
    return false;
  }

  // n counts the statement word itself: "stall 50" has 2 tokens and a bare "frame" has 1. After it
  // succeeds a reader may index t up to n - 1.
  bool expectCount(const std::vector<std::string_view>& t, size_t n, const char* usage) {
    if (t.size() == n) return true;
    return fail("'" + std::string(t[0]) + "' takes the form '" + usage + "'");
  }

  bool inHeader(std::string_view word) {
    // The first 'frame' ends the settings, so an empty frame list is all the state this needs.
    if (scene_.frames.empty()) return true;
    return fail("'" + std::string(word) + "' must come before the first 'frame'");
  }

  bool inFrame(std::string_view word) {
    if (!scene_.frames.empty()) return true;
    return fail("'" + std::string(word) + "' must follow a 'frame'");
  }

  // Leaves out unchanged on any error, so the readers can pass a scene field straight in.
  bool onOff(const std::vector<std::string_view>& t, const char* usage, bool& out) {
    if (!expectCount(t, 2, usage)) return false;
    if (t[1] == "on") out = true;
    else if (t[1] == "off") out = false;
    else return fail("expected 'on' or 'off' after '" + std::string(t[0]) + "', found " + quote(t[1]));
    return true;
  }

  bool statement(const std::vector<std::string_view>& t) {
    std::string_view word = t[0];
    // Blank and comment lines produce no tokens and do not reach this function, so they may stand
    // above 'scene 1'.
    if (!sawVersion_) {
      if (word != "scene") return fail("expected 'scene 1' as the first line, found " + quote(word));
      if (!expectCount(t, 2, "scene 1")) return false;
      if (t[1] != "1")
        return fail("unsupported scene version " + quote(t[1]) + " (this reader knows version 1)");
      sawVersion_ = true;
      return true;
    }
    if (word == "scene") return fail("'scene' may appear only once, on the first line");
    // The place is checked before the reader runs. Readers marked kFrame rely on that: they call
    // frames.back() without looking, which is undefined on an empty vector.
    for (const Statement& s : kStatements) {
      if (s.word != word) continue;
      if (s.place == Place::kHeader && !inHeader(word)) return false;
      if (s.place == Place::kFrame && !inFrame(word)) return false;
      return (this->*s.read)(t);
    }
    return fail("unknown word " + quote(word));
  }

  // ---- One reader per statement (the table kStatements below lists them) ----

  bool rate(const std::vector<std::string_view>& t) {
    if (!expectCount(t, 2, "rate N|lockstep")) return false;
    if (t[1] == "lockstep") {
      // The rate field keeps its number here, as it has no meaning in lockstep. Of several 'rate'
      // lines the last one decides, which is why the numeric branch below switches lockstep off
      // again.
      scene_.lockstep = true;
      return true;
    }
    if (!parseWhole(t[1], 1, 1000, scene_.rate))
      return fail("rate must be 'lockstep' or a whole number of frames per second from 1 to 1000, found " +
                  quote(t[1]));
    scene_.lockstep = false;
    return true;
  }

  bool loop(const std::vector<std::string_view>& t) { return onOff(t, "loop on|off", scene_.loop); }

  bool poseNeeded(const std::vector<std::string_view>& t) {
    return onOff(t, "pose-needed on|off", scene_.poseNeeded);
  }

  bool joints(const std::vector<std::string_view>& t) {
    if (t.size() < 2) return fail("'joints' needs at least one joint number from 1 to 24");
    // Starts from nothing rather than from the default, so the statement replaces the whole set
    // and a second 'joints' line replaces the first.
    uint32_t mask = 0;
    for (size_t i = 1; i < t.size(); ++i) {
      uint32_t j = 0;
      if (!parseWhole(t[i], 1, kJointCount, j))
        return fail("joint numbers run from 1 to 24, found " + quote(t[i]));
      // Bit n stands for joint n and bit 0 stays clear: "joints 1 3" gives 2 | 8 = 10. Naming a
      // joint twice changes nothing.
      mask |= 1u << j;
    }
    scene_.jointMask = mask;
    return true;
  }

  bool calibrationFrames(const std::vector<std::string_view>& t) {
    if (!expectCount(t, 2, "calibration-frames D")) return false;
    if (!parseWhole(t[1], 1, 100000, scene_.calibrationFrames))
      return fail("calibration-frames must be a whole number from 1 to 100000, found " + quote(t[1]));
    return true;
  }

  bool calibration(const std::vector<std::string_view>& t) {
    // Three tokens at least, so a stored list holds at least one outcome.
    if (t.size() < 3) return fail("'calibration' takes the form 'calibration U ok|fail ...'");
    uint32_t user = 0;
    if (!parseWhole(t[1], 1, kMaxUserId, user))
      return fail("user ids are whole numbers from 1 to 65535, found " + quote(t[1]));
    std::vector<bool> outcomes;
    for (size_t i = 2; i < t.size(); ++i) {
      if (t[i] == "ok") outcomes.push_back(true);
      else if (t[i] == "fail") outcomes.push_back(false);
      else return fail("calibration outcomes are 'ok' or 'fail', found " + quote(t[i]));
    }
    // A second line for the same user replaces the earlier list instead of adding to it.
    scene_.calibration[user] = std::move(outcomes);
    return true;
  }

  bool frame(const std::vector<std::string_view>& t) {
    if (!expectCount(t, 1, "frame")) return false;
    const size_t index = scene_.frames.size();
    scene_.frames.emplace_back();
    // The index matches because both passes see the same 'frame' lines in the same order. The
    // reserve affects memory only; the limit on users is enforced in user().
    if (index < usersPerFrame_.size()) scene_.frames.back().users.reserve(usersPerFrame_[index]);
    return true;
  }

  bool failWhat(const std::vector<std::string_view>& t) {
    if (!expectCount(t, 2, "fail update|users")) return false;
    // Calling more() gives the frame its extras, so it happens only once the word is known. The
    // two flags are independent: a frame can set both with two 'fail' lines.
    if (t[1] == "update") scene_.frames.back().more().failUpdate = true;
    else if (t[1] == "users") scene_.frames.back().more().failUsers = true;
    else return fail("expected 'update' or 'users' after 'fail', found " + quote(t[1]));
    return true;
  }

  bool stall(const std::vector<std::string_view>& t) {
    if (!expectCount(t, 2, "stall MS")) return false;
    if (!parseWhole(t[1], 0, 60000, scene_.frames.back().more().stallMs))
      return fail("stall takes a whole number of milliseconds from 0 to 60000, found " + quote(t[1]));
    return true;
  }

  // ---- The depth picture: depth-only mode, noise, room, objects, recorded depth ----

  bool depthOnly(const std::vector<std::string_view>& t) {
    return onOff(t, "depth-only on|off", scene_.depthOnly);
  }

  bool noise(const std::vector<std::string_view>& t) {
    // Read into a local first, because the field is an optional. Once set, "noise off" differs
    // from leaving the line out: it holds in depth-only mode too, where noiseOn() would otherwise
    // answer true.
    bool on = false;
    if (!onOff(t, "noise on|off", on)) return false;
    scene_.noise = on;
    return true;
  }

  bool noiseSeed(const std::vector<std::string_view>& t) {
    if (!expectCount(t, 2, "noise-seed N")) return false;
    if (!parseWhole(t[1], 0, 4294967295u, scene_.noiseSeed))
      return fail("noise-seed takes a whole number from 0 to 4294967295, found " + quote(t[1]));
    return true;
  }

  // The sensor is at Y = 0 and the floor must lie below it: hitRoom divides floorY by the negative
  // Y of a downward ray and needs a positive distance.
  bool floor(const std::vector<std::string_view>& t) {
    return surface(t, "floor Y|none", -1e6f, 0, scene_.floorY);
  }
  // Only positive distances, as hitRoom divides this by the Z of rays that point away from the
  // sensor.
  bool wall(const std::vector<std::string_view>& t) {
    return surface(t, "wall Z|none", 0, 1e6f, scene_.wallZ);
  }
  // One positive number stands for both walls; hitRoom divides it by the absolute X of the ray.
  bool sideWalls(const std::vector<std::string_view>& t) {
    return surface(t, "side-walls X|none", 0, 1e6f, scene_.sideWallX);
  }

  bool tilt(const std::vector<std::string_view>& t) {
    if (!expectCount(t, 2, "tilt DEGREES")) return false;
    float deg = 0;
    // Both ends are allowed, unlike the open ranges in surface().
    if (!parseCoordinate(t[1], deg) || !(deg >= -60 && deg <= 60))
      return fail("tilt takes degrees from -60 to 60, found " + quote(t[1]));
    scene_.tiltDeg = deg;
    return true;
  }

  bool recording(const std::vector<std::string_view>& t) {
    if (!expectCount(t, 2, "recording FILE.oni|FOLDER")) return false;
    // Kept as written; the file is not opened here, so a wrong name passes the parser. The name is
    // a single token and cannot contain spaces.
    scene_.recording = std::string(t[1]);
    scene_.recordingLine = line_;
    return true;
  }

  bool depthFile(const std::vector<std::string_view>& t) {
    if (!expectCount(t, 2, "depth-file FILE")) return false;
    // The reference stays good for the rest of the function, since more() creates the extras just
    // once and they live on the heap.
    FrameExtras& frame = scene_.frames.back().more();
    if (frame.depthFill) return fail("a frame takes either 'depth-file' or 'depth-fill', not both");
    // An empty string can mean "not set" because a token has at least one character.
    if (!frame.depthFile.empty()) return fail("'depth-file' may appear once per frame");
    frame.depthFile = std::string(t[1]);
    frame.depthFileLine = line_;
    return true;
  }

  bool depthFill(const std::vector<std::string_view>& t) {
    if (!expectCount(t, 2, "depth-fill MM")) return false;
    FrameExtras& frame = scene_.frames.back().more();
    // The counterpart of the check in depthFile(), so the pair is refused in either order. A
    // repeated 'depth-fill' is accepted and the last value stays.
    if (!frame.depthFile.empty()) return fail("a frame takes either 'depth-file' or 'depth-fill', not both");
    uint32_t mm = 0;
    if (!parseWhole(t[1], 0, 65535, mm))
      return fail("depth-fill takes a whole number of mm from 0 to 65535, found " + quote(t[1]));
    // Cannot lose bits, as parseWhole has held mm to 65535. Storing 0 still sets the optional,
    // which keeps "every pixel without a reading" apart from "no fill".
    frame.depthFill = static_cast<uint16_t>(mm);
    return true;
  }

  // A room surface: a position in mm within (lo, hi), or 'none'.
  bool surface(const std::vector<std::string_view>& t, const char* usage, float lo, float hi,
               std::optional<float>& out) {
    if (!expectCount(t, 2, usage)) return false;
    if (t[1] == "none") {
      // An empty optional removes the surface, which differs from leaving the line out: the floor
      // and the back wall have defaults.
      out.reset();
      return true;
    }
    float v = 0;
    // The limits themselves are refused, so "floor 0" fails while "floor -0.5" passes.
    if (!parseCoordinate(t[1], v) || !(v > lo && v < hi))
      return fail("'" + std::string(t[0]) + "' takes 'none' or a position in mm between " +
                  std::to_string(static_cast<long>(lo)) + " and " + std::to_string(static_cast<long>(hi)) +
                  " (not included), found " + quote(t[1]));
    out = v;
    return true;
  }

  // 'box X0 Y0 Z0 X1 Y1 Z1' or 'cylinder X Y Z RADIUS HEIGHT': in the settings, in every frame;
  // after a 'frame', in that frame only.
  bool object(const std::vector<std::string_view>& t) {
    const bool box = t[0] == "box";
    const size_t numbers = box ? 6 : 5;
    if (!expectCount(t, numbers + 1, box ? "box X0 Y0 Z0 X1 Y1 Z1" : "cylinder X Y Z RADIUS HEIGHT"))
      return false;
    // Six places serve both shapes; a cylinder fills five.
    float v[6] = {};
    for (size_t i = 0; i < numbers; ++i)
      if (!parseCoordinate(t[1 + i], v[i]))
        return fail("'" + std::string(t[0]) + "' takes numbers in mm, found " + quote(t[1 + i]));
    SceneObject o;
    if (box) {
      // The corners are stored in the order given, with no check that the first is the smaller;
      // hitBox sorts each axis itself.
      o.kind = SceneObject::Kind::kBox;
      o.a = {v[0], v[1], v[2]};
      o.b = {v[3], v[4], v[5]};
    } else {
      if (!(v[3] > 0) || !(v[4] > 0)) return fail("a cylinder's radius and height must be more than 0 mm");
      o.kind = SceneObject::Kind::kCylinder;
      o.a = {v[0], v[1], v[2]};
      // The radius goes to x and the height to y. "cylinder 0 -1000 2000 300 900" stands on Y =
      // -1000 and reaches up to -100, 300 mm around X = 0, Z = 2000.
      o.b = {v[3], v[4], 0};
    }
    (scene_.frames.empty() ? scene_.objects : scene_.frames.back().more().objects).push_back(o);
    return true;
  }

  bool user(const std::vector<std::string_view>& t) {
    // Follows kJointCount, but the messages below spell out 72 and 24 and must be changed along
    // with it.
    constexpr size_t kNumbers = 3 * kJointCount;
    if (t.size() < 2) return fail("'user' needs an id and 72 coordinates (x y z of joints 1 to 24, in mm)");
    // Filled in completely before it joins the frame, so an error halfway leaves no partial user
    // behind.
    SceneUser u;
    if (!parseWhole(t[1], 1, kMaxUserId, u.id))
      return fail("user ids are whole numbers from 1 to 65535, found " + quote(t[1]));
    // The word and the id take two tokens, so a full line has 74.
    if (t.size() - 2 != kNumbers)
      return fail("user " + std::to_string(u.id) + " has " + std::to_string(t.size() - 2) +
                  " coordinates; expected 72 (x y z of joints 1 to 24, in mm)");
    for (size_t i = 0; i < kNumbers; ++i) {
      float v = 0;
      if (!parseCoordinate(t[2 + i], v))
        return fail("user " + std::to_string(u.id) + ", joint " + std::to_string(i / 3 + 1) + " " +
                    "xyz"[i % 3] + ": not a finite number: " + quote(t[2 + i]));
      // Coordinates come in threes: i = 7 is token 9, and 7 / 3 = 2 with remainder 1 makes it the
      // y of joint 3.
      Position& p = u.joints[i / 3];
      (i % 3 == 0 ? p.x : i % 3 == 1 ? p.y : p.z) = v;
    }
    SceneFrame& frame = scene_.frames.back();
    // Tested before the limit, so a repeated id in a full frame is reported as a repeat.
    if (frame.find(u.id) != nullptr)
      return fail("user " + std::to_string(u.id) + " appears twice in one frame");
    // Stands before the push, so equality is enough: the 16th user is refused and the list stops
    // at 15.
    if (frame.users.size() == kMaxUsersPerFrame)
      return fail("more than " + std::to_string(kMaxUsersPerFrame) +
                  " users in one frame (OpenNI's user trackers handle at most " +
                  std::to_string(kMaxUsersPerFrame) + ")");
    frame.users.push_back(u);
    return true;
  }

 public:
  // Where a statement may stand: before the first 'frame', after one, or anywhere.
  enum class Place { kHeader, kFrame, kAnywhere };
  struct Statement {
    std::string_view word;
    Place place;
    // A pointer to a member function, called on the running parser in statement(). One reader may
    // serve several words and tell them apart by tokens[0], as object() does for 'box' and
    // 'cylinder'.
    bool (Parser::*read)(const std::vector<std::string_view>& tokens);
  };
  // Every statement after 'scene 1'. A new one gets its line here (see the top of this file).
  static constexpr Statement kStatements[] = {
      {"rate", Place::kHeader, &Parser::rate},
      {"loop", Place::kHeader, &Parser::loop},
      {"pose-needed", Place::kHeader, &Parser::poseNeeded},
      {"joints", Place::kHeader, &Parser::joints},
      {"calibration-frames", Place::kHeader, &Parser::calibrationFrames},
      {"calibration", Place::kHeader, &Parser::calibration},
      {"frame", Place::kAnywhere, &Parser::frame},
      {"user", Place::kFrame, &Parser::user},
      {"fail", Place::kFrame, &Parser::failWhat},
      {"stall", Place::kFrame, &Parser::stall},
      {"depth-only", Place::kHeader, &Parser::depthOnly},
      {"noise", Place::kHeader, &Parser::noise},
      {"noise-seed", Place::kHeader, &Parser::noiseSeed},
      {"floor", Place::kHeader, &Parser::floor},
      {"wall", Place::kHeader, &Parser::wall},
      {"side-walls", Place::kHeader, &Parser::sideWalls},
      {"tilt", Place::kHeader, &Parser::tilt},
      {"box", Place::kAnywhere, &Parser::object},
      {"cylinder", Place::kAnywhere, &Parser::object},
      {"recording", Place::kHeader, &Parser::recording},
      {"depth-file", Place::kFrame, &Parser::depthFile},
      {"depth-fill", Place::kFrame, &Parser::depthFill},
  };

 private:
  // This and the two below are references to the caller's objects, so a Parser must not outlive
  // the call that made it.
  const std::string& name_;
  Scene& scene_;
  SceneError& error_;
  const bool headerOnly_;
  size_t line_ = 0;
  bool sawVersion_ = false;
  std::vector<uint8_t> usersPerFrame_;
};

}  // namespace

std::vector<std::string_view> sceneStatementWords() {
  // Added by hand, since statement() handles 'scene' itself and the table does not list it. The
  // views point at string literals and stay valid after the return.
  std::vector<std::string_view> words = {"scene"};
  for (const auto& s : Parser::kStatements) words.push_back(s.word);
  return words;
}

bool parseScene(std::string_view text, const std::string& name, Scene& scene, SceneError& error,
                bool headerOnly) {
  // Refused before a Parser exists, so in this one case the caller's scene is left untouched.
  if (text.size() > kMaxSceneBytes) {
    error = {name, 0,
             "the file is too large (" + std::to_string(text.size()) + " bytes; the limit is " +
                 std::to_string(kMaxSceneBytes) + ")"};
    return false;
  }
  return Parser(name, scene, error, headerOnly).run(text);
}

namespace {

// What a path that is not a regular file names, for the message.
const char* kindOf(mode_t mode) {
  // Takes the mode from fstat on an open descriptor. Opening follows symbolic links, so it
  // describes the link's target.
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a file";
}

}  // namespace

int openRegularFile(const std::string& path, const std::string& what, std::string& problem) {
  // Non-blocking, so that opening a FIFO returns at once instead of waiting for a writer; only a
  // regular file is read, so reads never wait either (and /dev/zero cannot feed us for ever).
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // errno has to be read before any other call can change it.
    problem = "cannot open " + what + ": " + std::strerror(errno);
    return -1;
  }
  struct stat st;
  // Asks about the open descriptor rather than the path, so the answer concerns the very file that
  // will be read, even if the path is replaced meanwhile.
  if (::fstat(fd, &st) != 0) {
    // Composed before close(), which may overwrite errno.
    problem = "cannot read " + what + ": " + std::strerror(errno);
    ::close(fd);
    return -1;
  }
  // Directories get this far too, as opening one read-only succeeds.
  if (!S_ISREG(st.st_mode)) {
    problem = std::string("not a regular file (") + kindOf(st.st_mode) + ")";
    ::close(fd);
    return -1;
  }
  // From here on the caller owns the descriptor and has to close it.
  return fd;
}

bool loadSceneFile(const std::string& path, Scene& scene, SceneError& error, bool headerOnly) {
  std::string problem;
  const int fd = openRegularFile(path, "the file", problem);
  if (fd < 0) {
    error = {path, 0, problem};
    return false;
  }
  // Closes the descriptor on each of the returns below, the error ones included.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    error = {path, 0, std::string("cannot read the file: ") + std::strerror(errno)};
    return false;
  }
  auto tooLarge = [&](uint64_t size) {
    error = {path, 0,
             "the file is too large (" + std::to_string(size) + " bytes; the limit is " +
                 std::to_string(kMaxSceneBytes) + ")"};
    return false;
  };
  // Turned away before the buffer is allocated, so a huge file costs no memory.
  if (static_cast<uint64_t>(st.st_size) > kMaxSceneBytes) return tooLarge(static_cast<uint64_t>(st.st_size));
  // Read to the end rather than trusting the size, as the file may change meanwhile. The byte to
  // spare lets the end show without growing the buffer (which would copy it).
  std::string text(static_cast<size_t>(st.st_size) + 1, '\0');
  size_t got = 0;
  for (;;) {
    // A file that keeps its size does not get here again: for 10 bytes the buffer has 11, got
    // stops at 10, and the next read returns 0.
    if (got == text.size()) {  // the file grew
      if (got > kMaxSceneBytes) return tooLarge(got);
      // Doubles up to one byte past the limit. That byte is what shows a file to be too long: once
      // it is filled, got exceeds kMaxSceneBytes and the test above ends the loop.
      text.resize(std::min(kMaxSceneBytes + 1, 2 * text.size()));
    }
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    // A signal interrupted the read before it delivered anything, so it is simply tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = {path, 0, std::string("cannot read the file: ") + std::strerror(errno)};
      return false;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  // Cuts off the unused zero bytes, which run() would otherwise refuse as a file that is not text.
  text.resize(got);
  if (!parseScene(text, path, scene, error, headerOnly)) return false;
  const size_t slash = path.rfind('/');
  // Must follow parseScene, which resets the scene and would wipe the folder. "scenes/a.scene"
  // gives "scenes", "/a.scene" gives "/", and a bare "a.scene" gives the empty string.
  scene.baseDir = slash == std::string::npos ? "" : slash == 0 ? "/" : path.substr(0, slash);
  return true;
}

}  // namespace simsensor
