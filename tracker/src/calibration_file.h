// A person's calibration in a file of its own, so a program can skip calibrating someone it knows:
// one header line, then one "name value" line per proportion (mm), in any order.
//
//   posewire-tracker-calibration 1
//   height 1750
//   headToNeck 250
//   ...
#pragma once

#include "skeleton.h"

#include <optional>
#include <string>

namespace tracker {

bool writeCalibrationFile(const std::string& path, const BodyProportions& body);
// Empty when the file cannot be read, is not a calibration, or lacks a proportion or holds one
// that is not a positive length.
std::optional<BodyProportions> readCalibrationFile(const std::string& path);

}  // namespace tracker
