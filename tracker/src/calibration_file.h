// A person's calibration in a file of its own, so a program can skip calibrating someone it knows:
// one header line, then one "name value" line per proportion (mm), in any order.
//
//   posewire-tracker-calibration 1
//   height 1750
//   headToNeck 250
//   ...
//
// Only regular files are read and written: a FIFO or a device would block the caller or feed it for
// ever. Every proportion must lie within the calibration's own limits (kProportionLimits).
#pragma once

#include "tracker/src/skeleton.h"

#include <cstddef>
#include <optional>
#include <string>

namespace tracker {

// A real file is about 200 bytes; anything this long is not one.
constexpr size_t kMaxCalibrationFileBytes = 64 << 10;

// False with `problem` saying why when the file cannot be written.
bool writeCalibrationFile(const std::string& path, const BodyProportions& body,
                          std::string* problem = nullptr);
// Empty, with `problem` saying why (naming the line and the proportion), when the file cannot be
// read, is not a calibration, or holds a line that is not "name value", a proportion twice or not
// at all, or one outside its limits.
std::optional<BodyProportions> readCalibrationFile(const std::string& path, std::string* problem = nullptr);

}  // namespace tracker
