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
#include <fstream>
#include <sstream>

namespace simsensor {

const SceneUser* SceneFrame::find(uint32_t id) const {
  for (const SceneUser& u : users)
    if (u.id == id) return &u;
  return nullptr;
}

bool Scene::calibrationSucceeds(uint32_t user, size_t attempt) const {
  auto it = calibration.find(user);
  if (it == calibration.end() || it->second.empty()) return true;
  const std::vector<bool>& outcomes = it->second;
  return outcomes[attempt < outcomes.size() ? attempt : outcomes.size() - 1];
}

std::string SceneError::message() const {
  if (line == 0) return file + ": " + problem;
  return file + ":" + std::to_string(line) + ": " + problem;
}

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::vector<std::string_view> tokenize(std::string_view line) {
  size_t hash = line.find('#');
  if (hash != std::string_view::npos) line = line.substr(0, hash);
  std::vector<std::string_view> tokens;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isSpace(line[i])) ++i;
    size_t start = i;
    while (i < line.size() && !isSpace(line[i])) ++i;
    if (i > start) tokens.push_back(line.substr(start, i - start));
  }
  return tokens;
}

// Shows a token in a message, shortened so a garbage line cannot flood the terminal.
std::string quote(std::string_view token) {
  std::string shown(token.substr(0, 40));
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) c = '?';
  if (token.size() > 40) shown += "...";
  return "'" + shown + "'";
}

// A whole number in [lo, hi], digits only.
bool parseWhole(std::string_view token, uint32_t lo, uint32_t hi, uint32_t& out) {
  if (token.empty() || token.size() > 10) return false;
  uint64_t v = 0;
  for (char c : token) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v < lo || v > hi) return false;
  out = static_cast<uint32_t>(v);
  return true;
}

// A finite decimal, rounded once to the nearest 32-bit float (strtof, not strtod then a cast,
// which could round twice).
bool parseCoordinate(std::string_view token, float& out) {
  if (token.empty() || token.size() > 64) return false;
  for (char c : token) {
    bool ok = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
    if (!ok) return false;  // keeps out hex, inf and nan, which strtof would take
  }
  std::string copy(token);
  char* end = nullptr;
  errno = 0;
  float v = std::strtof(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size() || !std::isfinite(v)) return false;
  if (errno == ERANGE && v != 0.0f && std::fabs(v) >= 1.0f) return false;
  out = v;
  return true;
}

class Parser {
 public:
  Parser(const std::string& name, Scene& scene, SceneError& error)
      : name_(name), scene_(scene), error_(error) {}

  bool run(std::string_view text) {
    scene_ = Scene{};
    size_t pos = 0;
    while (pos <= text.size()) {
      size_t nl = text.find('\n', pos);
      std::string_view line =
          text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
      ++line_;
      if (line.find('\0') != std::string_view::npos) return fail("the file is not text (NUL byte)");
      std::vector<std::string_view> tokens = tokenize(line);
      if (!tokens.empty() && !statement(tokens)) return false;
      if (nl == std::string_view::npos) break;
      pos = nl + 1;
    }
    if (!sawVersion_) {
      line_ = 0;
      return fail("empty scene: expected 'scene 1' as the first line");
    }
    if (scene_.frames.empty()) {
      line_ = 0;
      return fail("the scene has no 'frame'");
    }
    return true;
  }

 private:
  bool fail(std::string problem) {
    error_.file = name_;
    error_.line = line_;
    error_.problem = std::move(problem);
    return false;
  }

  bool expectCount(const std::vector<std::string_view>& t, size_t n, const char* usage) {
    if (t.size() == n) return true;
    return fail("'" + std::string(t[0]) + "' takes the form '" + usage + "'");
  }

  bool inHeader(std::string_view word) {
    if (scene_.frames.empty()) return true;
    return fail("'" + std::string(word) + "' must come before the first 'frame'");
  }

  bool inFrame(std::string_view word) {
    if (!scene_.frames.empty()) return true;
    return fail("'" + std::string(word) + "' must follow a 'frame'");
  }

  bool onOff(const std::vector<std::string_view>& t, const char* usage, bool& out) {
    if (!expectCount(t, 2, usage)) return false;
    if (t[1] == "on") out = true;
    else if (t[1] == "off") out = false;
    else return fail("expected 'on' or 'off' after '" + std::string(t[0]) + "', found " + quote(t[1]));
    return true;
  }

  bool statement(const std::vector<std::string_view>& t) {
    std::string_view word = t[0];
    if (!sawVersion_) {
      if (word != "scene") return fail("expected 'scene 1' as the first line, found " + quote(word));
      if (!expectCount(t, 2, "scene 1")) return false;
      if (t[1] != "1") return fail("unsupported scene version " + quote(t[1]) + " (this reader knows version 1)");
      sawVersion_ = true;
      return true;
    }
    if (word == "scene") return fail("'scene' may appear only once, on the first line");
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
      scene_.lockstep = true;
      return true;
    }
    if (!parseWhole(t[1], 1, 1000, scene_.rate))
      return fail("rate must be 'lockstep' or a whole number of frames per second from 1 to 1000, found " + quote(t[1]));
    scene_.lockstep = false;
    return true;
  }

  bool loop(const std::vector<std::string_view>& t) { return onOff(t, "loop on|off", scene_.loop); }

  bool poseNeeded(const std::vector<std::string_view>& t) {
    return onOff(t, "pose-needed on|off", scene_.poseNeeded);
  }

  bool joints(const std::vector<std::string_view>& t) {
    if (t.size() < 2) return fail("'joints' needs at least one joint number from 1 to 24");
    uint32_t mask = 0;
    for (size_t i = 1; i < t.size(); ++i) {
      uint32_t j = 0;
      if (!parseWhole(t[i], 1, kJointCount, j))
        return fail("joint numbers run from 1 to 24, found " + quote(t[i]));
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
    scene_.calibration[user] = std::move(outcomes);
    return true;
  }

  bool frame(const std::vector<std::string_view>& t) {
    if (!expectCount(t, 1, "frame")) return false;
    scene_.frames.emplace_back();
    return true;
  }

  bool failWhat(const std::vector<std::string_view>& t) {
    if (!expectCount(t, 2, "fail update|users")) return false;
    if (t[1] == "update") scene_.frames.back().failUpdate = true;
    else if (t[1] == "users") scene_.frames.back().failUsers = true;
    else return fail("expected 'update' or 'users' after 'fail', found " + quote(t[1]));
    return true;
  }

  bool stall(const std::vector<std::string_view>& t) {
    if (!expectCount(t, 2, "stall MS")) return false;
    if (!parseWhole(t[1], 0, 60000, scene_.frames.back().stallMs))
      return fail("stall takes a whole number of milliseconds from 0 to 60000, found " + quote(t[1]));
    return true;
  }

  bool user(const std::vector<std::string_view>& t) {
    constexpr size_t kNumbers = 3 * kJointCount;
    if (t.size() < 2) return fail("'user' needs an id and 72 coordinates (x y z of joints 1 to 24, in mm)");
    SceneUser u;
    if (!parseWhole(t[1], 1, kMaxUserId, u.id))
      return fail("user ids are whole numbers from 1 to 65535, found " + quote(t[1]));
    if (t.size() - 2 != kNumbers)
      return fail("user " + std::to_string(u.id) + " has " + std::to_string(t.size() - 2) +
                  " coordinates; expected 72 (x y z of joints 1 to 24, in mm)");
    for (size_t i = 0; i < kNumbers; ++i) {
      float v = 0;
      if (!parseCoordinate(t[2 + i], v))
        return fail("user " + std::to_string(u.id) + ", joint " + std::to_string(i / 3 + 1) + " " +
                    "xyz"[i % 3] + ": not a finite number: " + quote(t[2 + i]));
      Position& p = u.joints[i / 3];
      (i % 3 == 0 ? p.x : i % 3 == 1 ? p.y : p.z) = v;
    }
    SceneFrame& frame = scene_.frames.back();
    if (frame.find(u.id) != nullptr)
      return fail("user " + std::to_string(u.id) + " appears twice in one frame");
    frame.users.push_back(u);
    return true;
  }


 public:
  // Where a statement may stand: before the first 'frame', after one, or anywhere.
  enum class Place { kHeader, kFrame, kAnywhere };
  struct Statement {
    std::string_view word;
    Place place;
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
  };

 private:
  const std::string& name_;
  Scene& scene_;
  SceneError& error_;
  size_t line_ = 0;
  bool sawVersion_ = false;
};

}  // namespace

std::vector<std::string_view> sceneStatementWords() {
  std::vector<std::string_view> words = {"scene"};
  for (const auto& s : Parser::kStatements) words.push_back(s.word);
  return words;
}

bool parseScene(std::string_view text, const std::string& name, Scene& scene, SceneError& error) {
  if (text.size() > kMaxSceneBytes) {
    error = {name, 0, "the file is too large (" + std::to_string(text.size()) + " bytes; the limit is " +
                          std::to_string(kMaxSceneBytes) + ")"};
    return false;
  }
  return Parser(name, scene, error).run(text);
}

bool loadSceneFile(const std::string& path, Scene& scene, SceneError& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = {path, 0, std::string("cannot open the file: ") + std::strerror(errno)};
    return false;
  }
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  if (size < 0) {
    error = {path, 0, "cannot read the file (not a regular file?)"};
    return false;
  }
  if (static_cast<uint64_t>(size) > kMaxSceneBytes) {
    error = {path, 0, "the file is too large (" + std::to_string(size) + " bytes; the limit is " +
                          std::to_string(kMaxSceneBytes) + ")"};
    return false;
  }
  in.seekg(0, std::ios::beg);
  std::string text(static_cast<size_t>(size), '\0');
  if (!in.read(text.data(), size)) {
    error = {path, 0, "cannot read the file"};
    return false;
  }
  return parseScene(text, path, scene, error);
}

}  // namespace simsensor
