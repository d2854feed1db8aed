#include "user_tracks.h"

#include <algorithm>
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
    if (std::none_of(users_.begin(), users_.end(), [&](const TrackedUser& u) { return u.id == id; })) return id;
  }
}

void UserTracks::update(const std::vector<uint16_t>& partLabels, const std::vector<Candidate>& candidates,
                        std::vector<uint32_t>& userCells, std::vector<UserChange>& changes) {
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
    if (idOfCandidate[cand] || std::find(matchedUsers.begin(), matchedUsers.end(), id) != matchedUsers.end()) continue;
    idOfCandidate[cand] = id;
    matchedUsers.push_back(id);
  }

  // Users seen again, users missing, users lost.
  std::vector<TrackedUser> kept;
  for (TrackedUser u : users_) {
    const auto it = std::find(idOfCandidate.begin(), idOfCandidate.end(), u.id);
    if (it != idOfCandidate.end()) {
      if (u.missedFrames > 0) changes.push_back({u.id, UserEvent::ReEnter});
      u.missedFrames = 0;
      u.centreOfMass = candidates[it - idOfCandidate.begin()].centre;
      kept.push_back(u);
    } else if (u.missedFrames == 0) {
      u.missedFrames = 1;
      changes.push_back({u.id, UserEvent::Exit});
      kept.push_back(u);
    } else if (++u.missedFrames > settings_.graceFrames) {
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
  std::sort(fresh.begin(), fresh.end(), [&](size_t a, size_t b) { return candidates[a].centre.z < candidates[b].centre.z; });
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
  previousCells_ = userCells;
}

}  // namespace tracker
