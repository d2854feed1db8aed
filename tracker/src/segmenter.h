// People in a depth stream: the stages of this folder run in order on each frame, with the state that
// lives across frames (floor, background, users) kept here.
//
//   depth frame → grid (depth_grid) → floor (floor_plane) → foreground (background, minus the floor)
//   → parts (parts) → users who met apart (merged_users) → people side by side apart (side_by_side)
//   → people (person_shape) → users (user_tracks)
//   → cut-off limbs (loose_parts) → label map at the frame's size
#pragma once

#include "tracker/src/background.h"
#include "tracker/src/depth_grid.h"
#include "tracker/src/floor_plane.h"
#include "tracker/src/loose_parts.h"
#include "tracker/src/merged_users.h"
#include "tracker/src/parts.h"
#include "tracker/src/person_shape.h"
#include "tracker/src/side_by_side.h"
#include "tracker/src/user_tracks.h"

#include <optional>
#include <vector>

namespace tracker {

struct SegmenterSettings {
  FloorSettings floor;
  BackgroundSettings background;
  PartSettings parts;
  MergedUserSettings mergedUsers;
  SideBySideSettings sideBySide;
  PersonSettings person;
  TrackSettings tracks;
  LoosePartSettings looseParts;
  // Cells this close to the floor are floor (feet merge with it anyway).
  DepthTolerance floorBand{60, 3};
  // A pixel takes its grid cell's user where its own depth is this close to the cell's.
  DepthTolerance pixelOnCell{30, 6};
  // Something in front of the learned room where no user has been for this long came into view
  // (a person walking in); a piece of a user who is going out was a user there moments ago.
  int userLeftFrames = 30;  // frames (1 s at 30 fps)
  // A user out of view this long is still told apart from a user whose part they show again in.
  int rememberFrames = 10;  // frames (a third of a second at 30 fps)
};

class Segmenter {
 public:
  explicit Segmenter(SegmenterSettings settings = {});

  // One frame. `labels` becomes the user id of each depth pixel (0 = no user), at the depth's size.
  // `changes` gets this frame's user events appended. A frame of another size than the last one
  // starts afresh: every user is lost and the scene is learned again.
  void process(const DepthView& depth, const Camera& camera, std::vector<uint16_t>& labels,
               std::vector<UserChange>& changes);

  // Users in view or within their grace period, oldest first.
  const std::vector<TrackedUser>& users() const { return tracks_.users(); }
  const std::optional<FloorPlane>& floor() const { return floor_; }
  // The last frame's stages, for tools and tests.
  const DepthGrid& grid() const { return grid_; }
  const std::vector<uint16_t>& partLabels() const { return partLabels_; }
  const std::vector<Part>& parts() const { return parts_; }
  // User id of each grid cell (0 none).
  const std::vector<uint32_t>& userCells() const { return userCells_; }
  const std::vector<Candidate>& candidates() const { return candidates_; }
  const std::vector<PartShape>& shapes() const { return shapes_; }
  void reset(std::vector<UserChange>& changes);

 private:
  void expandLabels(const DepthView& depth, std::vector<uint16_t>& labels) const;

  SegmenterSettings settings_;
  Background background_;
  UserTracks tracks_;
  std::optional<FloorPlane> floor_;
  int frameWidth_ = 0, frameHeight_ = 0;
  DepthGrid grid_;
  std::vector<uint8_t> foreground_;
  std::vector<uint16_t> partLabels_;
  std::vector<Part> parts_;
  std::vector<int> foundCells_;  // cells of each part before people were split apart
  // Cells of each part in front of the room already learned, where no user has been lately.
  std::vector<int> knownBehind_;
  std::vector<uint16_t> sinceUser_;  // frames since a user last covered each cell
  std::vector<Candidate> candidates_;
  std::vector<PartShape> shapes_;
  std::vector<uint32_t> userCells_;  // also last frame's, until this frame's users are known
  std::vector<uint16_t> lastDepth_;  // last frame's grid depths
  std::vector<uint8_t> userMask_;
  std::vector<uint8_t> mayBePerson_;  // cells of parts that could be a person, not yet a user
};

}  // namespace tracker
