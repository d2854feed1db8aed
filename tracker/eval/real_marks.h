// Head and hands marked by hand on the real depth frames (real_frame_marks.txt), turned into 3D
// points to measure the fitted skeleton against.
#pragma once

#include "tracker/src/depth_files.h"
#include "tracker/src/depth_grid.h"

#include <optional>
#include <string>
#include <vector>

namespace tracker::eval {

// The head joint is the head's centre: half an adult head's depth (front to back, about 190 mm)
// behind the face the sensor sees. The hand joint is the middle of the hand: half a fist's or a
// palm's thickness behind its surface.
constexpr double kHeadHalfThicknessMm = 95;
constexpr double kHandHalfThicknessMm = 30;
// A mark on a pixel without depth takes the median of the valid depths this close (px).
constexpr int kMarkDepthRadiusPx = 3;

struct PixelMark {
  int x = 0, y = 0;  // px
};

struct FrameMarks {
  std::string frame;  // NAME of depth-data-NAME.gz
  std::optional<PixelMark> head, leftHand, rightHand;
};

// Reads the marks file. Throws std::runtime_error naming the line on a malformed one.
std::vector<FrameMarks> readFrameMarks(const std::string& path);

// The 3D point (mm) under a mark, pushed back along the ray by halfThickness; nullopt when no
// valid depth lies within kMarkDepthRadiusPx.
std::optional<Point3> markedPoint(const DepthFrame& frame, const Camera& camera, const PixelMark& mark,
                                  double halfThicknessMm);

}  // namespace tracker::eval
