// User ids kept across frames by overlap of the grid cells.
//
// A person part that overlaps a user of the last frame keeps that user's id, and so does a smaller
// piece cut off it; any other person part becomes a new user. A user seen in no part exits; seen again within
// `graceFrames` it re-enters with its id; after that it is lost, and the same person coming back gets a new
// id.
#pragma once

#include "tracker/src/depth_grid.h"

#include <cstdint>
#include <vector>

namespace tracker {

constexpr int kMaxUsers = 15;
constexpr uint32_t kMaxUserId = 65535;  // the label map holds 16-bit ids

struct TrackSettings {
  int graceFrames = 10;  // frames (a third of a second at 30 fps)
  // A user hidden behind a nearer part (walking behind someone) is kept this long, and is taken up
  // again by a body part that shows up near where it was hidden.
  int hiddenGraceFrames = 150;   // frames (5 s at 30 fps)
  double hiddenBehind = 300;     // mm: the hiding part is at least this much nearer
  double reappearDepth = 500;    // mm: how far in depth the body may show up from where it hid
  double reappearAcross = 1500;  // mm: and how far sideways
  // A part too little to keep a user going on its own still shows a hidden user if it is nearer in
  // depth to where they hid than to anyone in view, and at least this big (smaller bits are noise).
  double minShowingArea = 0.015e6;  // mm²
  // A part must share at least this share of its cells with a user to continue it.
  double minOverlap = 0.05;
  // A part that was mostly a user's last frame and touches the part that continues the user stays
  // with it when its centre lies within this depth of that part's (the far arm and leg of someone
  // seen from the side lie that far behind the trunk), unless it was split off as a person.
  double pieceDepth = 700;  // mm
};

enum class UserEvent : uint8_t { New, Exit, ReEnter, Lost };

struct UserChange {
  uint32_t id;
  UserEvent event;
};

struct TrackedUser {
  uint32_t id = 0;
  int missedFrames = 0;  // 0 while the user is in view
  bool hidden = false;   // out of view behind something nearer
  Point3 centreOfMass;   // mm, real-world; the last one seen while out of view
};

// One per part: candidates[i] is the part labelled i + 1.
struct Candidate {
  int cells = 0;
  bool person = false;    // judged a person on its own
  bool keepable = false;  // enough of it to keep an existing user going
  Point3 centre;
  bool splitOff = false;  // cut off a part as a person of its own: never a piece of another user
  double area = 0;        // mm², seen
};

class UserTracks {
 public:
  explicit UserTracks(TrackSettings settings = {}) : settings_(settings) {}

  // `partLabels`: this frame's parts map (grid cells, `width` per row); `userCells` receives the
  // user id of each grid cell (0 none). Changes are appended in the order they happened.
  void update(int width, const std::vector<uint16_t>& partLabels, const std::vector<Candidate>& candidates,
              std::vector<uint32_t>& userCells, std::vector<UserChange>& changes);
  const std::vector<TrackedUser>& users() const { return users_; }
  // Forget everyone (depth resolution changed): each user is lost.
  void clear(std::vector<UserChange>& changes);

 private:
  uint32_t takeId();
  TrackSettings settings_;
  std::vector<TrackedUser> users_;
  std::vector<uint32_t> previousCells_;  // last frame's user per grid cell
  uint32_t nextId_ = 1;
};

}  // namespace tracker
