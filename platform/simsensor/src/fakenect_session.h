// Depth sessions recorded by libfreenect's fakenect recorder (`fakenect-record FOLDER`): a folder
// with INDEX.txt, which lists the recorded files in time order, and one `d-*.pgm` file per depth
// frame. The frames hold the sensor's raw 11-bit disparity (little-endian 16-bit samples, although
// the PGM header promises big-endian), as the infrared camera sees it, not mirrored. Read here as an
// OpenNI depth generator delivers depth: millimetres, mirrored, 0 for no reading.
#pragma once

#include "recorded_depth.h"

#include <cstdint>
#include <string>

namespace simsensor {

// The sensor's raw disparity value that means "no reading".
constexpr uint16_t kFakenectNoReading = 2047;
// Disparity to depth, z = 1 / (a + b * raw) m: libfreenect's usual calibration of this sensor class.
constexpr double kFakenectDisparityOffset = 3.3309495161;  // 1/m
constexpr double kFakenectDisparitySlope = -0.0030711016;  // 1/m per raw step
// Depths beyond this are noise of the conversion (raw values near the asymptote), not readings.
constexpr double kFakenectFarthestMm = 10000;
// The infrared camera's focal length at 640 x 480.
constexpr double kFakenectFocalPx = 580;
// A session's INDEX.txt lists a few lines per frame (depth, accelerometer, colour).
constexpr size_t kMaxFakenectIndexBytes = 16u << 20;

// Millimetres (rounded) for one raw disparity sample; 0 for no reading or out of range.
uint16_t fakenectDepthMm(uint16_t raw);

// True when `path` is a folder (a fakenect session is one; an .oni recording is a file).
bool isFolder(const std::string& path);

// Every depth frame the folder's INDEX.txt lists, in its order, mirrored, in mm; the field of view
// from the focal length. File names in the index are taken only as plain names inside the folder.
// On failure, error says why and names the file.
bool readFakenectDepth(const std::string& folder, DepthRecording& out, std::string& error);

}  // namespace simsensor
