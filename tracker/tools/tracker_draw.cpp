// tracker-draw [--skeleton] [--predicted] INPUT FRAME OUT.ppm
// tracker-draw [--skeleton] [--predicted | --parts] --drawn NAME FRAME OUT.ppm
//
// Runs the segmentation over the depth frames of INPUT (a raw 640 × 480 frame, gzip or plain, an
// .oni recording or a fakenect session's folder), or over a drawn sequence NAME (tracker/eval/drawn_sequences.h: dance,
// dance-small, dance-turning, crouch, arms-across, walk-behind; a corpus sequence or empty room of
// tracker/eval/corpus.h by its name, as tracker-corpus-accuracy lists them; 640 × 480), up to frame FRAME
// (0-based) and writes that frame as a picture: depth in grey (near is bright), users in colour, a
// guide line every 40 px to read pixel positions off. Prints each frame's parts with their measures
// and the user events.
//
// --parts (drawn sequences) colours each pixel by the part of the body it shows instead of by
// user (the trunk and head warm, the Left limbs green, the Right limbs blue).
//
// --predicted colours the nearest person's pixels (the drawn person in a drawn sequence) by the part
// the body-part forest reads there (its most likely class, a colour per joint: the head and trunk
// warm, the Left limbs green, the Right limbs blue) and marks each joint proposal with a white cross.
//
// --skeleton also calibrates and fits the nearest person's skeleton (the drawn person in a drawn
// sequence) and draws it as yellow lines between the joints, the drawn person's true skeleton in
// cyan, prints each fitted joint beside the true one, and leaves out the guide lines. A single raw frame is
// then shown kStillRepeats times, as a person standing still, so that calibration can complete.
#include "tracker/src/body_parts/joint_proposals.h"
#include "tracker/src/body_parts/cell_parts.h"
#include "tracker/src/depth_files.h"
#include "tracker/eval/corpus.h"
#include "tracker/eval/drawn_sequences.h"
#include "tracker/eval/joint_truth.h"
#include "tracker/src/oni_reader.h"
#include "tracker/eval/person_tracking.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

using namespace tracker;

namespace {

constexpr int kStillRepeats = 30;  // frames (one second at 30 fps)
constexpr int kGuideSpacingPx = 40;
// One colour per drawn part of the body (simsensor::BodyPart order, None left out): the trunk and
// head in warm tones, the Left limbs in greens, the Right limbs in blues.
constexpr unsigned char kPartColours[simsensor::kBodyParts - 1][3] = {
    {255, 80, 80}, {255, 160, 60},  {255, 220, 80}, {200, 120, 40},  // head, neck, trunk
    {40, 200, 40}, {120, 255, 120}, {0, 120, 0},                     // left arm
    {40, 80, 255}, {120, 170, 255}, {0, 0, 160},                     // right arm
    {160, 255, 0}, {0, 255, 170},   {80, 140, 60},                   // left leg
    {160, 0, 255}, {255, 100, 255}, {90, 60, 160},                   // right leg
};

// One colour per class of the body-part forest (Joint order).
constexpr unsigned char kClassColours[kPartClasses][3] = {
    {255, 80, 80}, {255, 160, 60},  {255, 220, 80},  // head, neck, torso
    {40, 200, 40}, {120, 255, 120}, {0, 120, 0},     // left shoulder, elbow, hand
    {40, 80, 255}, {120, 170, 255}, {0, 0, 160},     // right shoulder, elbow, hand
    {160, 255, 0}, {0, 255, 170},   {80, 140, 60},   // left hip, knee, foot
    {160, 0, 255}, {255, 100, 255}, {90, 60, 160},   // right hip, knee, foot
};

struct Picture {
  int width, height;
  std::vector<unsigned char> rgb;
  void dot(int x, int y, const unsigned char c[3]) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    for (int k = 0; k < 3; ++k) rgb[(static_cast<size_t>(y) * width + x) * 3 + k] = c[k];
  }
  // A line two pixels wide.
  void line(double x0, double y0, double x1, double y1, const unsigned char c[3]) {
    const int steps = static_cast<int>(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0))) + 1;
    if (steps > 4 * (width + height)) return;  // a joint far outside the picture
    for (int s = 0; s <= steps; ++s) {
      const double t = static_cast<double>(s) / steps;
      const int x = static_cast<int>(std::lround(x0 + (x1 - x0) * t)),
                y = static_cast<int>(std::lround(y0 + (y1 - y0) * t));
      dot(x, y, c), dot(x + 1, y, c), dot(x, y + 1, c), dot(x + 1, y + 1, c);
    }
  }
};

void drawSkeleton(Picture& pic, const Camera& cam, const eval::JointPositions& joints,
                  const unsigned char c[3]) {
  static const Joint bones[][2] = {
      {Joint::Head, Joint::Neck},
      {Joint::Neck, Joint::Torso},
      {Joint::Neck, Joint::LeftShoulder},
      {Joint::LeftShoulder, Joint::LeftElbow},
      {Joint::LeftElbow, Joint::LeftHand},
      {Joint::Neck, Joint::RightShoulder},
      {Joint::RightShoulder, Joint::RightElbow},
      {Joint::RightElbow, Joint::RightHand},
      {Joint::Torso, Joint::LeftHip},
      {Joint::LeftHip, Joint::LeftKnee},
      {Joint::LeftKnee, Joint::LeftFoot},
      {Joint::Torso, Joint::RightHip},
      {Joint::RightHip, Joint::RightKnee},
      {Joint::RightKnee, Joint::RightFoot},
      {Joint::LeftHip, Joint::RightHip},
  };
  auto u = [&](const Point3& p) { return cam.width / 2.0 + p.x * cam.fx / p.z; };
  auto v = [&](const Point3& p) { return cam.height / 2.0 - p.y * cam.fy / p.z; };
  for (const auto& b : bones) {
    const Point3 &a = joints[index(b[0])], &e = joints[index(b[1])];
    if (!(a.z > 0 && e.z > 0)) continue;
    pic.line(u(a), v(a), u(e), v(e), c);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool skeleton = false, drawn = false, parts = false, predicted = false;
  if (!args.empty() && args[0] == "--skeleton") skeleton = true, args.erase(args.begin());
  if (!args.empty() && args[0] == "--predicted") predicted = true, args.erase(args.begin());
  if (!args.empty() && args[0] == "--parts") parts = true, args.erase(args.begin());
  if (!args.empty() && args[0] == "--drawn") drawn = true, args.erase(args.begin());
  if (args.size() != 3 || (parts && !drawn) || (parts && predicted)) {
    std::fprintf(stderr,
                 "usage: tracker-draw [--skeleton] [--predicted] INPUT FRAME OUT.ppm\n"
                 "       tracker-draw [--skeleton] [--predicted | --parts] --drawn NAME FRAME OUT.ppm\n");
    return 2;
  }
  const std::string input = args[0];
  const int wanted = std::atoi(args[1].c_str());
  std::vector<DepthFrame> frames;
  std::vector<eval::DrawnSequence> sequences;
  const std::vector<eval::BodyShape> shapes = eval::bodyShapes();
  const eval::DrawnSequence* sequence = nullptr;
  try {
    if (drawn) {
      sequences = eval::allSequences(TRACKER_SHARED_DATA "/dance.osceleton");
      for (eval::CorpusSet set : {eval::CorpusSet::Tuning, eval::CorpusSet::HeldOut})
        for (eval::CorpusSequence& c : eval::corpus(set, shapes, TRACKER_SHARED_DATA "/dance.osceleton"))
          sequences.push_back(std::move(c.drawn));
      for (eval::DrawnSequence& room : eval::emptyRooms()) sequences.push_back(std::move(room));
      for (const eval::DrawnSequence& s : sequences)
        if (s.name == input) sequence = &s;
      if (sequence == nullptr) throw std::runtime_error("no drawn sequence " + input);
    } else if ((input.size() > 4 && input.substr(input.size() - 4) == ".oni") ||
               std::filesystem::is_directory(input)) {  // a fakenect session's folder
      frames = readOniDepth(input);
    } else {
      frames.push_back(readRawDepth(input));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tracker-draw: %s\n", e.what());
    return 1;
  }
  const size_t count = sequence ? sequence->scene.frames.size() : frames.size();
  if (wanted < 0 || wanted >= static_cast<int>(count)) {
    std::fprintf(stderr, "tracker-draw: %zu frames\n", count);
    return 1;
  }
  const bool still = skeleton && !drawn && frames.size() == 1;
  std::optional<eval::SequencePlayer> player;
  if (sequence) player.emplace(*sequence, 640, 480);
  eval::DrawnFrame drawnFrame;
  eval::PersonTracking tracking({}, 0);
  const int last = still ? kStillRepeats - 1 : wanted;
  DepthFrame f;
  Camera camera;
  for (int i = 0; i <= last; ++i) {
    std::optional<Point3> near;
    if (player) {
      player->draw(static_cast<size_t>(i), drawnFrame);
      f.width = 640, f.height = 480, f.mm = drawnFrame.depth;
      camera = player->camera();
      if (drawnFrame.personListed) near = drawnFrame.truth[index(Joint::Torso)];
    } else {
      f = frames[still ? 0 : i];
      camera = cameraFromFieldOfView(f.width, f.height, f.horizontalFov, f.verticalFov);
    }
    tracking.process({f.width, f.height, f.mm.data()}, camera, near);
    const Segmenter& seg = tracking.segmenter();
    std::printf("frame %d: floor %s", i, seg.floor() ? "" : "none");
    if (seg.floor())
      std::printf("n=(%.2f %.2f %.2f) h=%.0f", seg.floor()->nx, seg.floor()->ny, seg.floor()->nz,
                  seg.floor()->offset);
    std::printf("\n");
    for (size_t p = 0; p < seg.parts().size(); ++p) {
      const PartShape& s = seg.shapes()[p];
      const Part& part = seg.parts()[p];
      std::printf(
          "  part %zu cells %d box x%d-%d y%d-%d area %.3f m2 w %.0f h %.0f top %.0f thick %.0f sheet %.0f "
          "fill %.2f band %.0f %s%s%s -> %s\n",
          p + 1, part.cells, part.minX, part.maxX, part.minY, part.maxY, s.area / 1e6, s.width,
          s.heightExtent, s.top, s.thickness, s.sheetSize, s.fill, s.topBandWidth, s.touchesTop ? "T" : "",
          s.touchesBottom ? "B" : "", s.touchesSide ? "S" : "", seg.candidates()[p].person ? "PERSON" : "-");
    }
    for (const UserChange& c : tracking.changes())
      std::printf("  user %u event %d\n", c.id, static_cast<int>(c.event));
  }
  const std::vector<uint16_t>& labels = tracking.labels();
  // The forest's reading of the person's cells: class per grid cell, -1 elsewhere.
  const Segmenter& seg = tracking.segmenter();
  std::vector<int> cellClass(seg.grid().mm.size(), -1);
  JointProposals proposals{};
  if (predicted) {
    const std::shared_ptr<const PartForest> forest = eval::keptBodyParts();
    if (!forest) return 1;
    const PersonView view{seg.grid(), seg.userCells(), tracking.user(),
                          seg.floor() ? &*seg.floor() : nullptr};
    BodyPoints points;
    points.gather(view);
    PersonDepth cutOut;
    std::vector<PartDistribution> read;
    classifyCells(*forest, view, points.cells, cutOut, read);
    for (size_t k = 0; k < read.size(); ++k)
      cellClass[static_cast<size_t>(points.cells[k])] =
          static_cast<int>(std::max_element(read[k].begin(), read[k].end()) - read[k].begin());
    proposals = proposeJoints(points.points, read, forest->depthBehindSurface);
  }
  Picture pic{f.width, f.height, std::vector<unsigned char>(static_cast<size_t>(f.width) * f.height * 3)};
  static const unsigned char colours[6][3] = {{255, 60, 60}, {60, 200, 60}, {80, 120, 255},
                                              {255, 200, 0}, {255, 0, 255}, {0, 220, 220}};
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      const size_t i = static_cast<size_t>(y) * f.width + x;
      const int z = f.mm[i];
      unsigned char grey = z ? static_cast<unsigned char>(255 - std::min(z, 5000) * 200 / 5000) : 0;
      unsigned char px[3] = {grey, grey, grey};
      const int gx = x / seg.grid().step, gy = y / seg.grid().step;
      const bool onGrid = gx < seg.grid().width && gy < seg.grid().height;
      const int cls = onGrid ? cellClass[static_cast<size_t>(gy) * seg.grid().width + gx] : -1;
      if (cls >= 0) {
        const unsigned char* c = kClassColours[cls];
        for (int k = 0; k < 3; ++k) px[k] = static_cast<unsigned char>((c[k] * 2 + grey) / 3);
      } else if (parts && drawnFrame.parts[i] != simsensor::BodyPart::None) {
        const unsigned char* c = kPartColours[static_cast<int>(drawnFrame.parts[i]) - 1];
        for (int k = 0; k < 3; ++k) px[k] = static_cast<unsigned char>((c[k] * 2 + grey) / 3);
      } else if (!parts && !predicted && labels[i]) {
        const unsigned char* c = colours[(labels[i] - 1) % 6];
        for (int k = 0; k < 3; ++k) px[k] = static_cast<unsigned char>((c[k] * 2 + grey) / 3);
      }
      if (!skeleton && !predicted && (x % kGuideSpacingPx == 0 || y % kGuideSpacingPx == 0))
        px[0] = 255, px[1] = px[1] / 2, px[2] = px[2] / 2;
      pic.dot(x, y, px);
    }
  for (const JointProposal& p : proposals) {
    if (p.weight <= 0) continue;
    static const unsigned char white[3] = {255, 255, 255};
    const double u = camera.width / 2.0 + p.position.x() * camera.fx / p.position.z();
    const double v = camera.height / 2.0 - p.position.y() * camera.fy / p.position.z();
    pic.line(u - 6, v - 6, u + 6, v + 6, white);
    pic.line(u - 6, v + 6, u + 6, v - 6, white);
  }
  if (skeleton) {
    static const unsigned char truthColour[3] = {0, 230, 255}, fitColour[3] = {255, 255, 0};
    if (player && drawnFrame.personListed) drawSkeleton(pic, camera, drawnFrame.truth, truthColour);
    if (tracking.tracked()) {
      eval::JointPositions fitted;
      for (int j = 0; j < kJoints; ++j) fitted[j] = tracking.skeleton().joints[j].position;
      drawSkeleton(pic, camera, fitted, fitColour);
      if (player && drawnFrame.personListed)
        for (int j = 0; j < kJoints; ++j) {
          const Point3 &a = fitted[j], &t = drawnFrame.truth[j];
          std::printf("  %-14s fit %6.0f %6.0f %6.0f  truth %6.0f %6.0f %6.0f  off %5.0f %5.0f %5.0f mm\n",
                      eval::jointName(static_cast<Joint>(j)), a.x, a.y, a.z, t.x, t.y, t.z, a.x - t.x,
                      a.y - t.y, a.z - t.z);
        }
    } else {
      std::printf("no skeleton in this frame\n");
    }
  }
  FILE* out = std::fopen(args[2].c_str(), "wb");
  if (!out) return 1;
  std::fprintf(out, "P6\n%d %d\n255\n", f.width, f.height);
  std::fwrite(pic.rgb.data(), 1, pic.rgb.size(), out);
  std::fclose(out);
  return 0;
}
