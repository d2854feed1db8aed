/*
 * Parses the run limits and checks them against progress; a limit still at its negative default
 * never ends the run.
 */
#include "host_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

bool ParseNumber(const char* text, double& value) {
  char* end = nullptr;
  // strtod sets errno on a range error but never clears it, so an older error would reject a good
  // number.
  errno = 0;
  value = std::strtod(text, &end);
  return errno == 0 && end != text && *end == '\0';
}

RunLimits::Parsed RunLimits::Set(const std::string& option, const char* value, double maxFrames) {
  double number = 0;
  // Written as !(number > 0) so that NaN, which strtod accepts, is refused too.
  if (value == nullptr || !ParseNumber(value, number) || !(number > 0)) return Parsed::NotAboveZero;
  if (option == "--seconds") {
    seconds = number;
    return Parsed::Ok;
  }
  // The range first: converting a number beyond long's is undefined.
  if (number > maxFrames || number != std::floor(number)) return Parsed::NotWhole;
  frames = static_cast<long>(number);
  return Parsed::Ok;
}

bool RunLimits::Reached(uint64_t framesDone, std::chrono::steady_clock::time_point start) const {
  if (frames >= 0 && framesDone >= static_cast<uint64_t>(frames)) return true;
  return seconds >= 0 &&
         std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= seconds;
}
