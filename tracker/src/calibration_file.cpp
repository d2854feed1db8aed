#include "calibration_file.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

namespace tracker {
namespace {

constexpr const char* kHeader = "posewire-tracker-calibration 1";

struct Field {
  const char* name;
  float BodyProportions::*value;
};
constexpr Field kFields[] = {
    {"height", &BodyProportions::height},
    {"headToNeck", &BodyProportions::headToNeck},
    {"neckToTorso", &BodyProportions::neckToTorso},
    {"torsoToHips", &BodyProportions::torsoToHips},
    {"shoulderHalf", &BodyProportions::shoulderHalf},
    {"hipHalf", &BodyProportions::hipHalf},
    {"upperArm", &BodyProportions::upperArm},
    {"forearm", &BodyProportions::forearm},
    {"thigh", &BodyProportions::thigh},
    {"shin", &BodyProportions::shin},
};
constexpr int kFieldCount = static_cast<int>(sizeof kFields / sizeof kFields[0]);

}  // namespace

bool writeCalibrationFile(const std::string& path, const BodyProportions& body) {
  std::ofstream out(path, std::ios::trunc);
  out << kHeader << '\n';
  // Enough digits that a float read back is the float written.
  out.precision(std::numeric_limits<float>::max_digits10);
  for (const Field& f : kFields) out << f.name << ' ' << body.*f.value << '\n';
  out.close();
  return !out.fail();
}

std::optional<BodyProportions> readCalibrationFile(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line) || line != kHeader) return std::nullopt;
  BodyProportions body;
  bool found[kFieldCount] = {};
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string name;
    float value = 0;
    if (!(words >> name >> value)) continue;
    for (int i = 0; i < kFieldCount; ++i)
      if (name == kFields[i].name) {
        if (!std::isfinite(value) || value <= 0) return std::nullopt;
        body.*kFields[i].value = value;
        found[i] = true;
      }
  }
  for (bool f : found)
    if (!f) return std::nullopt;
  return body;
}

}  // namespace tracker
