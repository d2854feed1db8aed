/*
 * Turns each depth frame into per-pixel user ids by working on a reduced grid and spreading the
 * result over the pixels at the end. Part label k belongs to index k - 1 of parts_, candidates_
 * and shapes_, and 0 means no part. userCells_, lastDepth_, sinceUser_, the floor and the
 * background carry over between frames, so the stages that look back must run before the later
 * steps overwrite them.
 */
#include "tracker/src/segmenter.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace tracker {

Segmenter::Segmenter(SegmenterSettings settings)
    : settings_(settings), background_(settings.background), tracks_(settings.tracks) {}

// Drops what was learned across frames but keeps the settings. With sinceUser_ empty, the next
// frame's cells start out as long without a user.
void Segmenter::reset(std::vector<UserChange>& changes) {
  tracks_.clear(changes);
  userCells_.clear();
  sinceUser_.clear();
  lastDepth_.clear();
  background_.reset();
  floor_.reset();
}

void Segmenter::process(const DepthView& depth, const Camera& camera, std::vector<uint16_t>& labels,
                        std::vector<UserChange>& changes) {
  const bool usable = depth.mm && depth.width >= kGridTargetWidth / 4 &&
                      depth.height >= kGridTargetWidth / 4 && camera.fx > 0 && camera.fy > 0;
  if (!usable) {
    // Nothing to see in: users go out of view as they would in an empty frame.
    labels.assign(static_cast<size_t>(std::max(depth.width, 0)) * std::max(depth.height, 0), 0);
    // Labels all 0 and no candidates give the tracks an empty frame at the last grid's size; the
    // learned scene is left as it was.
    partLabels_.assign(grid_.mm.size(), 0);
    candidates_.clear();
    tracks_.update(grid_.width, partLabels_, candidates_, userCells_, changes);
    return;
  }
  // The per-cell history fits only one grid layout, so it goes before the new grid is built.
  if (depth.width != frameWidth_ || depth.height != frameHeight_) {
    reset(changes);
    frameWidth_ = depth.width;
    frameHeight_ = depth.height;
  }
  reduceDepth(depth, camera, grid_);
  floor_ = estimateFloor(grid_, floor_, settings_.floor);
  background_.classify(grid_, foreground_);
  if (floor_) {
    for (int gy = 0; gy < grid_.height; ++gy)
      for (int gx = 0; gx < grid_.width; ++gx) {
        const size_t c = static_cast<size_t>(gy) * grid_.width + gx;
        if (!foreground_[c]) continue;
        const Point3 p = grid_.point(gx, gy);
        if (floor_->height(p) < settings_.floorBand.at(p.z)) foreground_[c] = 0;
      }
  }
  findParts(grid_, foreground_, partLabels_, parts_, settings_.parts);
  // Remembers the sizes before any split. If a part of 500 cells is left with 300, both it and the
  // new part holding the other 200 are marked splitOff below.
  foundCells_.resize(parts_.size());
  for (size_t i = 0; i < parts_.size(); ++i) foundCells_[i] = parts_[i].cells;
  LastUsers last{userCells_, lastDepth_};
  // Users missing for 1 to rememberFrames frames are handed on with their last depth, since they
  // may have no cells in userCells_.
  for (const TrackedUser& u : users())
    if (u.missedFrames > 0 && u.missedFrames <= settings_.rememberFrames)
      last.missing.push_back({u.id, u.centreOfMass.z});
  splitMergedUsers(grid_, last, partLabels_, parts_, settings_.mergedUsers);
  splitSideBySide(grid_, floor_, partLabels_, parts_, settings_.sideBySide);

  candidates_.resize(parts_.size());
  shapes_.resize(parts_.size());
  knownBehind_.assign(parts_.size(), 0);
  // The size check skips cells without history, as on the first frame after a reset.
  for (size_t c = 0; c < partLabels_.size(); ++c)
    if (partLabels_[c] != 0 && background_.knows(c) && c < sinceUser_.size() &&
        sinceUser_[c] >= settings_.userLeftFrames)
      ++knownBehind_[partLabels_[c] - 1];
  for (size_t i = 0; i < parts_.size(); ++i) {
    shapes_[i] =
        describePart(grid_, partLabels_, static_cast<uint16_t>(i + 1), parts_[i], floor_, settings_.person);
    // More than half the part's cells are needed: 60 of 100 gives 120 > 100, while 50 of 100 is
    // not enough.
    shapes_[i].cameIn = knownBehind_[i] * 2 > parts_[i].cells;
    Candidate& c = candidates_[i];
    c.cells = parts_[i].cells;
    c.person = looksLikePerson(shapes_[i], settings_.person);
    c.keepable = couldBePerson(shapes_[i], settings_.person);
    c.centre = shapes_[i].centre;
    c.area = shapes_[i].area;
    // Both sides of a split (the part that kept its label lost cells to the other).
    c.splitOff = i >= foundCells_.size() || foundCells_[i] != parts_[i].cells;
  }
  // Up to here userCells_ still held the last frame's users; everything below relies on this
  // frame's.
  tracks_.update(grid_.width, partLabels_, candidates_, userCells_, changes);
  attachLooseParts(grid_, partLabels_, parts_.size(), userCells_, settings_.looseParts);

  sinceUser_.resize(userCells_.size(), std::numeric_limits<uint16_t>::max());  // no user yet: long ago
  // The count stops at the type's maximum; wrapping to 0 would read as a user standing there now.
  for (size_t c = 0; c < userCells_.size(); ++c)
    sinceUser_[c] =
        userCells_[c] != 0
            ? 0
            : static_cast<uint16_t>(std::min<int>(sinceUser_[c] + 1, std::numeric_limits<uint16_t>::max()));
  userMask_.resize(userCells_.size());
  mayBePerson_.assign(userCells_.size(), 0);
  for (size_t c = 0; c < userCells_.size(); ++c) {
    userMask_[c] = userCells_[c] != 0;
    const uint16_t part = partLabels_[c];
    if (part != 0 && candidates_[part - 1].keepable && mayBePerson(shapes_[part - 1], settings_.person))
      mayBePerson_[c] = 1;
  }
  // Learning waits until the users are known, so classify above judged this frame by what earlier
  // frames taught.
  background_.learn(grid_, userMask_, mayBePerson_);
  // Kept alongside userCells_, as the next frame's LastUsers reads the two together.
  lastDepth_ = grid_.mm;
  expandLabels(depth, labels);
}

// Each pixel takes its cell's user if its own depth lies on that user's surface: a block on a
// person's outline also holds background pixels.
void Segmenter::expandLabels(const DepthView& depth, std::vector<uint16_t>& labels) const {
  labels.assign(static_cast<size_t>(depth.width) * depth.height, 0);
  const int step = grid_.step;
  for (int y = 0; y < depth.height; ++y) {
    const int gy = y / step;
    // Pixel rows beyond the last grid row have no cell and keep label 0.
    if (gy >= grid_.height) break;
    const uint16_t* in = depth.mm + static_cast<size_t>(y) * depth.width;
    uint16_t* out = &labels[static_cast<size_t>(y) * depth.width];
    for (int gx = 0; gx < grid_.width; ++gx) {
      const size_t c = static_cast<size_t>(gy) * grid_.width + gx;
      const uint32_t id = userCells_[c];
      if (!id) continue;
      const int cellZ = grid_.mm[c];
      const int tolerance = static_cast<int>(settings_.pixelOnCell.at(cellZ));
      // With a step of 4, cell 10 covers pixels 40 to 43.
      for (int x = gx * step; x < (gx + 1) * step; ++x) {
        const int z = in[x];
        // A depth of 0 is no reading and gets no user, whatever the tolerance.
        if (z && std::abs(z - cellZ) <= tolerance) out[x] = static_cast<uint16_t>(id);
      }
    }
  }
}

}  // namespace tracker
