/*
 * Stores a person's proportions as text, a header line and then one "name value" line per
 * proportion, and reads them back strictly. Both directions are driven by the table of limits, so
 * names and fields cannot drift apart. Reading checks the header, then each line, then that
 * nothing is missing, and only then the ranges, since most of those depend on the height.
 */
#include "tracker/src/calibration_file.h"

#include "tracker/src/calibration.h"
#include "tracker/src/regular_file.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

namespace tracker {
namespace {

constexpr std::string_view kHeader = "posewire-tracker-calibration 1";
constexpr int kFieldCount = static_cast<int>(sizeof kProportionLimits / sizeof kProportionLimits[0]);

// Callers that return an optional write `fail(...), std::nullopt`: the comma drops the false and
// returns empty. A null `problem` just loses the message.
bool fail(std::string* problem, std::string text) {
  if (problem) *problem = std::move(text);
  return false;
}

std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

}  // namespace

bool writeCalibrationFile(const std::string& path, const BodyProportions& body, std::string* problem) {
  std::string text(kHeader);
  text += '\n';
  for (const ProportionLimit& f : kProportionLimits) {
    // Enough digits that a float read back is the float written.
    char value[32];
    // Without a precision, to_chars gives the shortest text that reads back as the same float, and
    // it ignores the locale, so the decimal sign is always a point.
    const auto end = std::to_chars(value, value + sizeof value, body.*f.value).ptr;
    text.append(f.name).append(" ").append(value, end).append("\n");
  }
  return writeRegularFile(path, text, problem);
}

std::optional<BodyProportions> readCalibrationFile(const std::string& path, std::string* problem) {
  const std::optional<std::string> read = readRegularFile(path, kMaxCalibrationFileBytes, problem);
  if (!read) return std::nullopt;
  const std::string& text = *read;

  std::string_view rest = text;
  auto nextLine = [&rest]() {
    // A last line without a newline gives npos: the line is then all that is left, and `rest`
    // becomes empty, which ends the reading loop.
    const size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    return line;
  };
  if (nextLine() != kHeader) return fail(problem, "not a calibration file (line 1)"), std::nullopt;
  BodyProportions body;
  bool found[kFieldCount] = {};
  // A newline at the very end leaves nothing to read, but an empty line before the end is refused,
  // having no space in it. The lines may come in any order.
  for (int lineNumber = 2; !rest.empty(); ++lineNumber) {
    const std::string_view line = nextLine();
    const std::string at = "line " + std::to_string(lineNumber) + ": ";
    const size_t space = line.find(' ');
    const std::string_view name = line.substr(0, space);
    int field = 0;
    while (field < kFieldCount && name != kProportionLimits[field].name) ++field;
    if (space == std::string_view::npos || field == kFieldCount)
      return fail(problem, at + "not a proportion and its length: '" + std::string(line) + "'"), std::nullopt;
    if (found[field]) return fail(problem, at + std::string(name) + " given twice"), std::nullopt;
    const std::string_view value = line.substr(space + 1);
    float v = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), v);
    // The number must fill the whole value, so "300mm" or a trailing space is refused. from_chars
    // also accepts "inf" and "nan", hence the finite check.
    if (error != std::errc() || end != value.data() + value.size() || !std::isfinite(v))
      return fail(problem, at + std::string(name) + " is not a number: '" + std::string(value) + "'"),
             std::nullopt;
    body.*kProportionLimits[field].value = v;
    found[field] = true;
  }
  for (int i = 0; i < kFieldCount; ++i)
    if (!found[i]) return fail(problem, std::string(kProportionLimits[i].name) + " is missing"), std::nullopt;
  // Within the limits, allowing for the float a length was stored in.
  constexpr double kRounding = 1e-6;
  // The height is row 0, so it has passed its own check before any other row uses it as a scale.
  // At a height of 1750, a forearm may be 0.12 to 0.19 of it, 210 to 332.5 mm.
  for (int i = 0; i < kFieldCount; ++i) {
    const ProportionLimit& f = kProportionLimits[i];
    const double scale = i == kHeightRow ? 1.0 : body.height;
    // Storing as a float shifts a length by less than a ten-millionth of itself, so one that
    // calibration clamped right at a limit still passes.
    const double v = body.*f.value, min = f.min * scale * (1 - kRounding),
                 max = f.max * scale * (1 + kRounding);
    if (!(v >= min && v <= max)) {
      const std::string range = number(f.min * scale) + " to " + number(f.max * scale) + " mm";
      return fail(problem,
                  std::string(f.name) + " " + number(v) + " is outside " + range +
                      (i == kHeightRow ? ""
                                       : " (" + number(f.min) + " to " + number(f.max) + " of the height)")),
             std::nullopt;
    }
  }
  return body;
}

}  // namespace tracker
