#include "depth_files.h"

#include <zlib.h>

#include <stdexcept>

namespace tracker {

DepthFrame readRawDepth(const std::string& path, int width, int height) {
  // gzread reads plain files unchanged, so one path serves both.
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) throw std::runtime_error("cannot open " + path);
  DepthFrame frame;
  frame.width = width;
  frame.height = height;
  frame.mm.resize(static_cast<size_t>(width) * height);
  const unsigned bytes = static_cast<unsigned>(frame.mm.size() * 2);
  std::vector<unsigned char> raw(bytes + 1);
  const int got = gzread(f, raw.data(), bytes + 1);
  gzclose(f);
  if (got != static_cast<int>(bytes))
    throw std::runtime_error(path + ": not a " + std::to_string(width) + "x" + std::to_string(height) +
                             " 16-bit depth frame");
  for (size_t i = 0; i < frame.mm.size(); ++i)
    frame.mm[i] = static_cast<uint16_t>(raw[2 * i] | raw[2 * i + 1] << 8);
  return frame;
}

}  // namespace tracker
