/*
 * Gives each cell of a reduced depth grid its true body-part class for one person in a drawn
 * frame. drawPartFrame runs the whole chain: draw, reduce the depth, label the cells, cut the
 * person out. Labelling goes back from a cell to the full-size pixel its depth came from, reads
 * the drawn user and part there, and picks the nearest of the joints that part borders. The class
 * stored is that joint's index.
 */
#include "tracker/eval/part_truth.h"

#include <array>

namespace tracker::eval {
namespace {

using simsensor::BodyPart;

// The joints each drawn part borders, one row per part (BodyPart's order).
struct PartJoints {
  BodyPart part;
  int count;
  std::array<Joint, 4> joints;
};
constexpr std::array<PartJoints, simsensor::kBodyParts> kPartJoints{{
    {BodyPart::None, 0, {}},
    {BodyPart::Head, 1, {Joint::Head}},
    {BodyPart::Neck, 1, {Joint::Neck}},
    {BodyPart::UpperTrunk, 4, {Joint::Neck, Joint::LeftShoulder, Joint::RightShoulder, Joint::Torso}},
    {BodyPart::LowerTrunk, 3, {Joint::Torso, Joint::LeftHip, Joint::RightHip}},
    {BodyPart::LeftUpperArm, 2, {Joint::LeftShoulder, Joint::LeftElbow}},
    {BodyPart::LeftForearm, 2, {Joint::LeftElbow, Joint::LeftHand}},
    {BodyPart::LeftHand, 1, {Joint::LeftHand}},
    {BodyPart::RightUpperArm, 2, {Joint::RightShoulder, Joint::RightElbow}},
    {BodyPart::RightForearm, 2, {Joint::RightElbow, Joint::RightHand}},
    {BodyPart::RightHand, 1, {Joint::RightHand}},
    {BodyPart::LeftThigh, 2, {Joint::LeftHip, Joint::LeftKnee}},
    {BodyPart::LeftShin, 2, {Joint::LeftKnee, Joint::LeftFoot}},
    {BodyPart::LeftFoot, 1, {Joint::LeftFoot}},
    {BodyPart::RightThigh, 2, {Joint::RightHip, Joint::RightKnee}},
    {BodyPart::RightShin, 2, {Joint::RightKnee, Joint::RightFoot}},
    {BodyPart::RightFoot, 1, {Joint::RightFoot}},
}};
// cellParts uses the part's number directly as the row index, so a row out of place would give
// cells another limb's joints; this check stops the build instead.
constexpr bool inPartOrder() {
  for (size_t i = 0; i < kPartJoints.size(); ++i)
    if (static_cast<size_t>(kPartJoints[i].part) != i) return false;
  return true;
}
static_assert(inPartOrder(), "one row per BodyPart, in its order");

// The pixel a grid cell took its depth from: the block's centre, else the first with that depth.
size_t sourcePixel(const DrawnFrame& frame, int frameWidth, const DepthGrid& grid, int gx, int gy) {
  const int step = grid.step, centre = step / 2;
  // With step 4 the centre offset is 2, so cell gx = 3 looks at column 14 of the block covering
  // columns 12 to 15.
  const size_t middle = static_cast<size_t>(gy * step + centre) * frameWidth + gx * step + centre;
  const uint16_t z = grid.mm[static_cast<size_t>(gy) * grid.width + gx];
  // Label and part must come from a pixel at the cell's own depth: at an outline, another pixel of
  // the block may show the background or another limb.
  if (frame.depth[middle] == z) return middle;
  for (int row = gy * step; row < (gy + 1) * step; ++row)
    for (int col = gx * step; col < (gx + 1) * step; ++col) {
      const size_t p = static_cast<size_t>(row) * frameWidth + col;
      if (frame.depth[p] == z) return p;
    }
  return middle;
}

}  // namespace

void cellParts(const DrawnFrame& frame, int frameWidth, const DepthGrid& grid, uint32_t person,
               CellParts& out) {
  const size_t cells = static_cast<size_t>(grid.width) * grid.height;
  // Both arrays are resized and reset on each call, so out can be reused between frames, and a
  // frame where the person is not listed ends with no cell marked.
  out.owners.assign(cells, 0);
  out.classes.assign(cells, kNotThePerson);
  if (!frame.personListed) return;
  for (int gy = 0; gy < grid.height; ++gy)
    for (int gx = 0; gx < grid.width; ++gx) {
      const size_t c = static_cast<size_t>(gy) * grid.width + gx;
      if (grid.mm[c] == 0) continue;
      const size_t p = sourcePixel(frame, frameWidth, grid, gx, gy);
      // Part None has no joints in the table; letting it through would mark a cell as owned while
      // leaving it without a class.
      if (frame.labels[p] != person || frame.parts[p] == BodyPart::None) continue;
      const Vec3 at = toVec(grid.point(gx, gy));
      double nearest = 0;
      int8_t chosen = kNotThePerson;
      const PartJoints& row = kPartJoints[static_cast<size_t>(frame.parts[p])];
      for (int k = 0; k < row.count; ++k) {
        const Joint j = row.joints[static_cast<size_t>(k)];
        const double d = (toVec(frame.truth[index(j)]) - at).squaredNorm();
        // The first joint is taken whatever its distance, and a tie keeps the earlier one. Squared
        // distances are enough for the ordering: a forearm cell 100 mm from the elbow and 160 mm
        // from the hand compares 10000 with 25600 and becomes elbow.
        if (chosen == kNotThePerson || d < nearest) nearest = d, chosen = static_cast<int8_t>(index(j));
      }
      out.owners[c] = 1;
      out.classes[c] = chosen;
    }
}

}  // namespace tracker::eval

namespace tracker::eval {

// The order matters: the grid is made from the depth just drawn, and the labels are looked up
// through that grid.
void drawPartFrame(SequencePlayer& player, size_t frame, uint32_t person, PartFrame& out) {
  player.draw(frame, out.drawn);
  const Camera camera = player.camera();
  reduceDepth({camera.width, camera.height, out.drawn.depth.data()}, camera, out.grid);
  cellParts(out.drawn, camera.width, out.grid, person, out.truth);
  // The 1 is the owner id cellParts writes for the person's cells, not the person's number in the
  // scene.
  cutOutPerson(out.grid, out.truth.owners, 1, out.person);
}

}  // namespace tracker::eval
