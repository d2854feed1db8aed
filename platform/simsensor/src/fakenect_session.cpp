/*
 * Turns a fakenect session folder into a DepthRecording held wholly in memory. readFakenectDepth
 * reads INDEX.txt, picks the depth frames by their name prefix and passes each file to readFrame,
 * which checks the PGM header and size before converting every sample with fakenectDepthMm. The
 * first problem ends the whole read: helpers describe it without a file name, and
 * readFakenectDepth puts the name in front. Sizes are bounded at each stage, for the index, a
 * single frame and the session's total.
 */
#include "fakenect_session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

namespace simsensor {

namespace {

// Largest picture a depth frame may have (the sensor class delivers 640 x 480).
constexpr uint32_t kMaxFakenectSide = 2048;  // px

// Reads a whole regular file of at most `limit` bytes.
bool readWhole(const std::string& path, size_t limit, std::string& bytes, std::string& error) {
  const int fd = openRegularFile(path, "it", error);
  if (fd < 0) return false;
  // One byte more than allowed is requested, so a file over the limit shows itself by filling the
  // buffer, without relying on a size reported beforehand.
  bytes.assign(limit + 1, '\0');
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    // A read interrupted by a signal has delivered nothing and is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The message is built before close, which may change errno.
      error = std::string("cannot read it: ") + std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  if (got > limit) {
    error = "it is larger than " + std::to_string(limit) + " bytes";
    return false;
  }
  bytes.resize(got);
  return true;
}

// The next whitespace-separated word of a PGM header, from `at` on; comments (#) skipped.
std::string_view headerWord(std::string_view bytes, size_t& at) {
  for (;;) {
    while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
    if (at < bytes.size() && bytes[at] == '#') {
      while (at < bytes.size() && bytes[at] != '\n') ++at;
      continue;
    }
    break;
  }
  const size_t start = at;
  while (at < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
  // Leaves at on the whitespace that ended the word, or at the end of the bytes; with nothing left
  // the word is empty, which the callers reject.
  return bytes.substr(start, at - start);
}

bool headerNumber(std::string_view word, uint32_t& value) {
  // Six digits give at most 999999, so the sum below cannot overflow 32 bits.
  if (word.empty() || word.size() > 6) return false;
  value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  return true;
}

bool readFrame(const std::string& path, DepthPicture& out, std::string& error) {
  std::string bytes;
  // Two bytes per pixel of the largest picture, plus 64 for the header.
  const size_t limit = 64 + 2 * static_cast<size_t>(kMaxFakenectSide) * kMaxFakenectSide;
  if (!readWhole(path, limit, bytes, error)) return false;
  size_t at = 0;
  uint32_t width = 0, height = 0, maxValue = 0;
  // The words must be read in this order, since each call moves at forward; || guarantees it. The
  // last test ensures there is a byte for the step past the header.
  if (headerWord(bytes, at) != "P5" || !headerNumber(headerWord(bytes, at), width) ||
      !headerNumber(headerWord(bytes, at), height) || !headerNumber(headerWord(bytes, at), maxValue) ||
      at >= bytes.size()) {
    error = "not a 16-bit PGM depth frame (its header is not 'P5 WIDTH HEIGHT 65535')";
    return false;
  }
  ++at;  // the one whitespace byte that ends the header
  if (maxValue != 65535 || width == 0 || height == 0 || width > kMaxFakenectSide ||
      height > kMaxFakenectSide) {
    error = "not a 16-bit PGM depth frame of at most 2048 x 2048 (header " + std::to_string(width) + " x " +
            std::to_string(height) + ", largest value " + std::to_string(maxValue) + ")";
    return false;
  }
  const size_t pixels = static_cast<size_t>(width) * height;
  // The sample bytes must match exactly, so the loops below stay in bounds: 640 x 480 needs
  // 614400. The side limits checked above keep the product small.
  if (bytes.size() - at != 2 * pixels) {
    error = "it holds " + std::to_string(bytes.size() - at) + " bytes of samples; its header says " +
            std::to_string(2 * pixels);
    return false;
  }
  out.width = width;
  out.height = height;
  out.depth.resize(pixels);
  const auto* samples = reinterpret_cast<const unsigned char*>(bytes.data() + at);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const size_t from = 2 * (static_cast<size_t>(y) * width + x);
      // Low byte first: bytes 0x20, 0x03 make 0x0320, which is 800. In a row 640 wide, the sample
      // at x = 0 lands in column 639.
      const auto raw = static_cast<uint16_t>(samples[from] | samples[from + 1] << 8);  // little-endian
      // Mirrored, as OpenNI's maps are: the person's left on the picture's left.
      out.depth[static_cast<size_t>(y) * width + (width - 1 - x)] = fakenectDepthMm(raw);
    }
  }
  return true;
}

// A name from the index that stays inside the session's folder.
bool plainName(std::string_view name) {
  // A slash could lead out of the folder, and a NUL would cut the path short when it is opened.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

// Raw 800 gives 3.3309 - 2.4569 = 0.8741 per metre, so 1144 mm. The divisor shrinks as raw grows:
// 1052 still gives about 9985 mm, 1053 passes the farthest depth and becomes 0, and from 1085 on
// the divisor is negative. The distance cap also keeps the result within 16 bits.
uint16_t fakenectDepthMm(uint16_t raw) {
  if (raw >= kFakenectNoReading) return 0;
  const double perMetre = kFakenectDisparityOffset + kFakenectDisparitySlope * raw;
  if (perMetre <= 0) return 0;
  const double mm = 1000.0 / perMetre;
  if (mm > kFakenectFarthestMm) return 0;
  return static_cast<uint16_t>(std::lround(mm));
}

// A path that cannot be examined, such as a missing one, counts as no folder; a symbolic link to a
// folder counts as one.
bool isFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The output is cleared first, but a failure midway leaves the frames read so far in it, so
// callers must go by the return value.
bool readFakenectDepth(const std::string& folder, DepthRecording& out, std::string& error) {
  out = DepthRecording{};
  std::string index;
  std::string problem;
  if (!readWhole(folder + "/INDEX.txt", kMaxFakenectIndexBytes, index, problem)) {
    error = "INDEX.txt: " + problem + " (a fakenect session's folder lists its files in INDEX.txt)";
    return false;
  }
  size_t bytes = 0;
  size_t start = 0;
  while (start < index.size()) {
    size_t end = index.find('\n', start);
    if (end == std::string::npos) end = index.size();
    std::string_view name(index.data() + start, end - start);
    // Steps past the newline; for a last line without one, start ends up beyond the index and the
    // loop stops.
    start = end + 1;
    // Accepts an index with CRLF line ends, whose carriage return would otherwise become part of
    // the file name.
    if (!name.empty() && name.back() == '\r') name.remove_suffix(1);
    // Depth frames only: the accelerometer's a-*.dump and the colour camera's r-*.ppm are not depth.
    if (name.substr(0, 2) != "d-") continue;
    if (!plainName(name)) {
      error = "INDEX.txt names '" + std::string(name) + "', which is not a file in the session's folder";
      return false;
    }
    DepthPicture picture;
    if (!readFrame(folder + "/" + std::string(name), picture, problem)) {
      error = std::string(name) + ": " + problem;
      return false;
    }
    // The first frame sets the size for the session, and the field of view below is computed from
    // it alone.
    if (!out.frames.empty() &&
        (picture.width != out.frames[0].width || picture.height != out.frames[0].height)) {
      error = std::string(name) + ": its size differs from the first frame's";
      return false;
    }
    bytes += picture.depth.size() * 2;
    // Counted before the frame is stored, so the kept frames never exceed the limit.
    if (bytes > kMaxRecordedBytes) {
      error = "the session holds more than 512 MiB of depth";
      return false;
    }
    out.frames.push_back(std::move(picture));
  }
  if (out.frames.empty()) {
    error = "INDEX.txt lists no depth frame (d-*.pgm)";
    return false;
  }
  // The focal length is the sensor's at 640 px wide; other sizes scale it.
  const double focal = kFakenectFocalPx * out.frames[0].width / 640.0;
  // At 640 x 480 this is 2 * atan(320 / 580), about 57.8 degrees, by 45.0 degrees. At 320 x 240
  // the focal length halves to 290 and the angles stay the same.
  out.hfov = 2 * std::atan(out.frames[0].width / 2.0 / focal);
  out.vfov = 2 * std::atan(out.frames[0].height / 2.0 / focal);
  return true;
}

}  // namespace simsensor
