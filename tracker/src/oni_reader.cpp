/*
 * Plays a recording through OpenNI and copies its depth frames into memory. Opening the recording
 * creates its nodes, so the depth node is looked up only afterwards, and its name then gives the
 * frame count for the loop. A failed status becomes an exception through check(); once the context
 * is up, the handler releases it and passes the exception on.
 */
#include "oni_reader.h"

#include <XnCppWrapper.h>

#include <stdexcept>
#include <string>

namespace tracker {
namespace {

void check(XnStatus status, const char* what) {
  if (status != XN_STATUS_OK) throw std::runtime_error(std::string(what) + ": " + xnGetStatusString(status));
}

}  // namespace

std::vector<DepthFrame> readOniDepth(const std::string& path) {
  xn::Context context;
  check(context.Init(), "OpenNI init");
  std::vector<DepthFrame> frames;
  try {
    xn::Player player;
    check(context.OpenFileRecording(path.c_str(), player), "open recording");
    // With repeat on, the player would start over at the end of the recording.
    check(player.SetRepeat(FALSE), "no repeat");
    xn::DepthGenerator depth;
    check(context.FindExistingNode(XN_NODE_TYPE_DEPTH, depth), "depth node");
    XnUInt32 count = 0;
    check(player.GetNumFrames(depth.GetName(), count), "frame count");
    XnFieldOfView fov;
    check(depth.GetFieldOfView(fov), "field of view");
    for (XnUInt32 i = 0; i < count; ++i) {
      check(depth.WaitAndUpdateData(), "read frame");
      // Not DepthMetaData: its constructor in OpenNI's header binds a misaligned reference.
      XnMapOutputMode mode;
      check(depth.GetMapOutputMode(mode), "output mode");
      const XnDepthPixel* map = depth.GetDepthMap();
      if (!map) throw std::runtime_error("no depth map in frame " + std::to_string(i));
      DepthFrame f;
      f.width = static_cast<int>(mode.nXRes);
      f.height = static_cast<int>(mode.nYRes);
      // Copied because the map is OpenNI's own buffer, which the next update may overwrite.
      f.mm.assign(map, map + static_cast<size_t>(f.width) * f.height);
      f.horizontalFov = fov.fHFOV;
      f.verticalFov = fov.fVFOV;
      frames.push_back(std::move(f));
    }
    player.Release();
    depth.Release();
  } catch (...) {
    context.Release();
    throw;
  }
  context.Release();
  return frames;
}

}  // namespace tracker
