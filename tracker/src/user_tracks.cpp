#include "tracker/src/user_tracks.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace tracker {

void UserTracks::clear(std::vector<UserChange>& changes) {
  for (const TrackedUser& u : users_) changes.push_back({u.id, UserEvent::Lost});
  users_.clear();
  previousCells_.clear();
}

uint32_t UserTracks::takeId() {
  // Ids fit the 16-bit label map; after the last one they start again, skipping those in use.
  for (;;) {
    const uint32_t id = nextId_;
    nextId_ = nextId_ >= kMaxUserId ? 1 : nextId_ + 1;
    if (std::none_of(users_.begin(), users_.end(), [&](const TrackedUser& u) { return u.id == id; }))
      return id;
  }
}

void UserTracks::update(int width, const std::vector<uint16_t>& partLabels,
                        const std::vector<Candidate>& candidates, std::vector<uint32_t>& userCells,
                        std::vector<UserChange>& changes) {
  const size_t n = partLabels.size();
  if (previousCells_.size() != n) previousCells_.assign(n, 0);

  // Overlap of each candidate with each user of the last frame, in cells.
  std::map<std::pair<uint32_t, size_t>, int> overlap;
  for (size_t c = 0; c < n; ++c) {
    if (!partLabels[c] || !previousCells_[c]) continue;
    ++overlap[{previousCells_[c], partLabels[c] - 1u}];
  }
  // Greedy matching, largest overlap first: each user continues in at most one part and each part
  // continues at most one user.
  std::vector<std::pair<int, std::pair<uint32_t, size_t>>> pairs;
  for (const auto& [key, count] : overlap) {
    const Candidate& cand = candidates[key.second];
    if (cand.keepable && count >= settings_.minOverlap * cand.cells) pairs.push_back({count, key});
  }
  std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  std::vector<uint32_t> idOfCandidate(candidates.size(), 0);
  std::vector<uint32_t> matchedUsers;
  for (const auto& [count, key] : pairs) {
    const auto [id, cand] = key;
    if (idOfCandidate[cand] || std::find(matchedUsers.begin(), matchedUsers.end(), id) != matchedUsers.end())
      continue;
    idOfCandidate[cand] = id;
    matchedUsers.push_back(id);
  }

  // A piece cut off a user that continues (an arm behind a depth step, the upper body of someone
  // leaning far forward) stays that user's: most of it was the user's last frame, it touches the
  // part that continues the user, and it lies near the user's depth. People who part leave a gap.
  auto touching = [&](size_t a, size_t b) {
    const int height = static_cast<int>(n) / width;
    for (size_t c = 0; c < n; ++c) {
      if (partLabels[c] != a + 1) continue;
      const int x = static_cast<int>(c % width), y = static_cast<int>(c / width);
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx >= 0 && ny >= 0 && nx < width && ny < height &&
              partLabels[static_cast<size_t>(ny) * width + nx] == b + 1)
            return true;
        }
    }
    return false;
  };
  // Where a user hidden behind the others waits, a part shaped like a person on its own is that
  // user showing again (taken up below), not a piece of the one in front.
  auto mayBeHiddenUser = [&](const Candidate& c) {
    return c.person && std::any_of(users_.begin(), users_.end(), [&](const TrackedUser& u) {
             return u.hidden &&
                    std::find(idOfCandidate.begin(), idOfCandidate.end(), u.id) == idOfCandidate.end() &&
                    std::fabs(c.centre.z - u.centreOfMass.z) <= settings_.reappearDepth &&
                    std::fabs(c.centre.x - u.centreOfMass.x) <= settings_.reappearAcross;
           });
  };
  for (const auto& [key, count] : overlap) {
    const auto [id, cand] = key;
    if (idOfCandidate[cand]) continue;
    const auto main = std::find(idOfCandidate.begin(), idOfCandidate.end(), id);
    if (main == idOfCandidate.end()) continue;
    const size_t body = static_cast<size_t>(main - idOfCandidate.begin());
    const Candidate& piece = candidates[cand];
    if (!piece.splitOff && !mayBeHiddenUser(piece) && count * 2 >= piece.cells &&
        std::fabs(piece.centre.z - candidates[body].centre.z) <= settings_.pieceDepth && touching(cand, body))
      idOfCandidate[cand] = id;
  }

  // A user just gone from view is hidden if a nearer part now stands where it was or right beside
  // it (the user may have been the last thin strip showing beside the one in front).
  auto hiddenNow = [&](const TrackedUser& u) {
    int minX = width, maxX = -1, minY = 0, maxY = -1;
    size_t held = 0;
    for (size_t c = 0; c < n; ++c) {
      if (previousCells_[c] != u.id) continue;
      const int x = static_cast<int>(c % width), y = static_cast<int>(c / width);
      if (!held) minY = y;
      maxY = y;
      minX = std::min(minX, x), maxX = std::max(maxX, x);
      ++held;
    }
    if (!held) return false;
    const int margin = std::max(4, (maxX - minX + 1) / 2);
    size_t covered = 0;
    for (int y = minY; y <= maxY; ++y)
      for (int x = std::max(0, minX - margin); x <= std::min(width - 1, maxX + margin); ++x) {
        const uint16_t l = partLabels[static_cast<size_t>(y) * width + x];
        covered += l && candidates[l - 1u].centre.z < u.centreOfMass.z - settings_.hiddenBehind;
      }
    return covered * 3 > held;
  };
  // Hidden users are taken up by unclaimed body parts near where they hid.
  for (TrackedUser& u : users_) {
    if (!u.hidden || std::find(idOfCandidate.begin(), idOfCandidate.end(), u.id) != idOfCandidate.end())
      continue;
    // A part nearer in depth to where the user hid than to every user in view shows the hidden one,
    // though it may be too little of them to keep a user going otherwise.
    auto nearerToHidden = [&](const Candidate& c) {
      if (c.area < settings_.minShowingArea) return false;
      const double own = std::fabs(c.centre.z - u.centreOfMass.z);
      for (size_t j = 0; j < candidates.size(); ++j)
        if (idOfCandidate[j] && std::fabs(c.centre.z - candidates[j].centre.z) <= own) return false;
      return true;
    };
    for (size_t i = 0; i < candidates.size(); ++i) {
      const Candidate& c = candidates[i];
      if (idOfCandidate[i] || !(c.keepable || nearerToHidden(c))) continue;
      if (std::fabs(c.centre.z - u.centreOfMass.z) <= settings_.reappearDepth &&
          std::fabs(c.centre.x - u.centreOfMass.x) <= settings_.reappearAcross) {
        idOfCandidate[i] = u.id;
        break;
      }
    }
  }

  // Users seen again, users missing, users lost.
  std::vector<TrackedUser> kept;
  for (TrackedUser u : users_) {
    const auto it = std::find(idOfCandidate.begin(), idOfCandidate.end(), u.id);
    if (it != idOfCandidate.end()) {
      if (u.missedFrames > 0) changes.push_back({u.id, UserEvent::ReEnter});
      u.missedFrames = 0;
      u.hidden = false;
      u.centreOfMass = candidates[it - idOfCandidate.begin()].centre;
      kept.push_back(u);
    } else if (u.missedFrames == 0) {
      u.missedFrames = 1;
      u.hidden = hiddenNow(u);
      changes.push_back({u.id, UserEvent::Exit});
      kept.push_back(u);
    } else if (++u.missedFrames > (u.hidden ? settings_.hiddenGraceFrames : settings_.graceFrames)) {
      changes.push_back({u.id, UserEvent::Lost});
    } else {
      kept.push_back(u);
    }
  }
  users_ = std::move(kept);

  // New users, nearest first, while there is room.
  std::vector<size_t> fresh;
  for (size_t i = 0; i < candidates.size(); ++i)
    if (!idOfCandidate[i] && candidates[i].person) fresh.push_back(i);
  std::sort(fresh.begin(), fresh.end(),
            [&](size_t a, size_t b) { return candidates[a].centre.z < candidates[b].centre.z; });
  for (size_t i : fresh) {
    if (users_.size() >= static_cast<size_t>(kMaxUsers)) break;
    TrackedUser u;
    u.id = takeId();
    u.centreOfMass = candidates[i].centre;
    idOfCandidate[i] = u.id;
    users_.push_back(u);
    changes.push_back({u.id, UserEvent::New});
  }

  userCells.assign(n, 0);
  for (size_t c = 0; c < n; ++c) {
    if (partLabels[c]) userCells[c] = idOfCandidate[partLabels[c] - 1u];
  }
  // A user out of view keeps the cells where it was last seen, to be found there again.
  for (size_t c = 0; c < n; ++c) {
    const uint32_t before = previousCells_[c];
    const bool waiting = before && std::any_of(users_.begin(), users_.end(), [&](const TrackedUser& u) {
                           return u.id == before && u.missedFrames > 0;
                         });
    previousCells_[c] = userCells[c] ? userCells[c] : waiting ? before : 0;
  }
}

}  // namespace tracker
