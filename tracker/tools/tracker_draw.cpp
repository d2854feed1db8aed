// tracker-draw INPUT FRAME OUT.ppm
//
// Runs the segmentation over the depth frames of INPUT (a raw 640 × 480 frame, gzip or plain, or an
// .oni recording) up to frame FRAME (0-based) and writes that frame as a picture: depth in grey
// (near is bright), users in colour, a guide line every 40 px to read pixel positions off. Prints each
// frame's parts with their measures and the user events.
#include "depth_files.h"
#include "oni_reader.h"
#include "segmenter.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace tracker;

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: tracker-draw INPUT FRAME OUT.ppm\n");
    return 2;
  }
  const std::string input = argv[1];
  const int wanted = std::atoi(argv[2]);
  std::vector<DepthFrame> frames;
  try {
    if (input.size() > 4 && input.substr(input.size() - 4) == ".oni") frames = readOniDepth(input);
    else frames.push_back(readRawDepth(input));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tracker-draw: %s\n", e.what());
    return 1;
  }
  if (wanted < 0 || wanted >= static_cast<int>(frames.size())) {
    std::fprintf(stderr, "tracker-draw: %zu frames\n", frames.size());
    return 1;
  }
  Segmenter seg;
  std::vector<uint16_t> labels;
  for (int i = 0; i <= wanted; ++i) {
    const DepthFrame& f = frames[i];
    std::vector<UserChange> changes;
    seg.process({f.width, f.height, f.mm.data()},
                cameraFromFieldOfView(f.width, f.height, f.horizontalFov, f.verticalFov), labels, changes);
    std::printf("frame %d: floor %s", i, seg.floor() ? "" : "none");
    if (seg.floor())
      std::printf("n=(%.2f %.2f %.2f) h=%.0f", seg.floor()->nx, seg.floor()->ny, seg.floor()->nz,
                  seg.floor()->offset);
    std::printf("\n");
    for (size_t p = 0; p < seg.parts().size(); ++p) {
      const PartShape& s = seg.shapes()[p];
      const Part& part = seg.parts()[p];
      std::printf(
          "  part %zu cells %d box x%d-%d y%d-%d area %.3f m2 w %.0f h %.0f top %.0f thick %.0f sheet %.0f "
          "fill %.2f band %.0f %s%s%s -> %s\n",
          p + 1, part.cells, part.minX, part.maxX, part.minY, part.maxY, s.area / 1e6, s.width,
          s.heightExtent, s.top, s.thickness, s.sheetSize, s.fill, s.topBandWidth, s.touchesTop ? "T" : "",
          s.touchesBottom ? "B" : "", s.touchesSide ? "S" : "", seg.candidates()[p].person ? "PERSON" : "-");
    }
    for (const UserChange& c : changes) std::printf("  user %u event %d\n", c.id, static_cast<int>(c.event));
  }
  const DepthFrame& f = frames[wanted];
  FILE* out = std::fopen(argv[3], "wb");
  if (!out) return 1;
  std::fprintf(out, "P6\n%d %d\n255\n", f.width, f.height);
  static const unsigned char colours[6][3] = {{255, 60, 60}, {60, 200, 60}, {80, 120, 255},
                                              {255, 200, 0}, {255, 0, 255}, {0, 220, 220}};
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      const size_t i = static_cast<size_t>(y) * f.width + x;
      const int z = f.mm[i];
      unsigned char grey = z ? static_cast<unsigned char>(255 - std::min(z, 5000) * 200 / 5000) : 0;
      unsigned char px[3] = {grey, grey, grey};
      if (labels[i]) {
        const unsigned char* c = colours[(labels[i] - 1) % 6];
        for (int k = 0; k < 3; ++k) px[k] = static_cast<unsigned char>((c[k] * 2 + grey) / 3);
      }
      if (x % 40 == 0 || y % 40 == 0) px[0] = 255, px[1] = px[1] / 2, px[2] = px[2] / 2;
      std::fwrite(px, 1, 3, out);
    }
  std::fclose(out);
  return 0;
}
