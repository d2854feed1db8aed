/*
 * Loads hand-made pixel marks from a text file and turns a mark into a 3D point inside the body.
 * readFrameMarks parses one frame per line and rejects the whole file at the first malformed line;
 * markedPoint then combines a mark with that frame's depth and camera.
 */
#include "tracker/eval/real_marks.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tracker::eval {

namespace {

// Both an absent mark, written "-", and a failure return nullopt; only ok tells them apart. It is
// cleared but never set here, so the caller can read three marks and test once.
std::optional<PixelMark> readMark(std::istringstream& in, bool& ok) {
  std::string x, y;
  if (!(in >> x)) {
    ok = false;
    return std::nullopt;
  }
  if (x == "-") return std::nullopt;
  if (!(in >> y)) {
    ok = false;
    return std::nullopt;
  }
  try {
    return PixelMark{std::stoi(x), std::stoi(y)};
  } catch (const std::exception&) {
    ok = false;
    return std::nullopt;
  }
}

}  // namespace

std::vector<FrameMarks> readFrameMarks(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::vector<FrameMarks> out;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const size_t first = line.find_first_not_of(" \t");
    // Blank and # lines are skipped but still counted, so the number in an error matches the file.
    if (first == std::string::npos || line[first] == '#') continue;
    std::istringstream words(line);
    FrameMarks m;
    bool ok = static_cast<bool>(words >> m.frame);
    m.head = readMark(words, ok);
    m.leftHand = readMark(words, ok);
    m.rightHand = readMark(words, ok);
    std::string rest;
    // A line is a name and three marks, as in "a 320 95 - 410 260", where the left hand is
    // unmarked; a further word makes it malformed.
    if (!ok || words >> rest)
      throw std::runtime_error(path + ":" + std::to_string(number) + ": not a marks line");
    out.push_back(m);
  }
  return out;
}

std::optional<Point3> markedPoint(const DepthFrame& frame, const Camera& camera, const PixelMark& mark,
                                  double halfThicknessMm) {
  // The median is taken over the whole 7 by 7 window, clipped at the picture's edges, even when
  // the marked pixel has depth itself.
  std::vector<uint16_t> near;
  for (int y = mark.y - kMarkDepthRadiusPx; y <= mark.y + kMarkDepthRadiusPx; ++y)
    for (int x = mark.x - kMarkDepthRadiusPx; x <= mark.x + kMarkDepthRadiusPx; ++x) {
      if (x < 0 || y < 0 || x >= frame.width || y >= frame.height) continue;
      const uint16_t d = frame.mm[static_cast<size_t>(y) * frame.width + x];
      if (d != 0 && d <= kMaxUsableDepth) near.push_back(d);
    }
  if (near.empty()) return std::nullopt;
  std::nth_element(near.begin(), near.begin() + static_cast<long>(near.size() / 2), near.end());
  // With an even count this is the upper of the two middle depths: 800, 810, 900, 2000 gives 900.
  const double z = near[near.size() / 2];
  // The pixel's ray (the tracker's projection: the pixel index itself is the coordinate), scaled so
  // that the point moves halfThickness further along it.
  const double rx = camera.rayX(mark.x), ry = camera.rayY(mark.y);
  const double length = std::sqrt(rx * rx + ry * ry + 1);
  // The ray is length long per mm of z, so the push is divided by it. With rx 0.75 and ry 0,
  // length is 1.25: 95 mm along the ray adds 76 to z and 57 to x.
  const double zBack = z + halfThicknessMm / length;
  return Point3{static_cast<float>(rx * zBack), static_cast<float>(ry * zBack), static_cast<float>(zBack)};
}

}  // namespace tracker::eval
