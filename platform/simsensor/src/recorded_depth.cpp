/*
 * Loads depth pictures from files into memory and tells which one lies behind a scene frame.
 * loadSceneRecordings drives it: it reads the scene's recording first, then each distinct depth
 * file, and fills a SceneRecordings whose frames share pictures by pointer. The readers report
 * only the bare problem, to which it adds the scene, the line and the file name. After that
 * SceneRecordings just looks things up; its modulo and frames[0] need a recording to have at least
 * one frame.
 */
#include "recorded_depth.h"

#include "fakenect_session.h"
#include "render.h"

#include <XnCppWrapper.h>
#include <zlib.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

namespace simsensor {

bool readRawDepth(const std::string& path, DepthPicture& out, std::string& error) {
  const int fd = openRegularFile(path, "it", error);
  if (fd < 0) return false;
  gzFile file = gzdopen(fd, "rb");  // reads plain files as they are
  // gzdopen takes over the descriptor only when it succeeds: on failure it must be closed by hand,
  // otherwise gzclose closes it.
  if (file == nullptr) {
    ::close(fd);
    error = "cannot read it: out of memory";
    return false;
  }
  const size_t expected = static_cast<size_t>(kRawDepthWidth) * kRawDepthHeight * 2;
  // One byte more than a frame, so that a file that is too long shows up as got > expected without
  // being read to its end.
  std::vector<unsigned char> bytes(expected + 1);
  size_t got = 0;
  bool failed = false;
  // gzread may return less than was asked for, so it is called until the buffer is full, the data
  // ends (0) or it fails (below 0).
  while (got < bytes.size()) {
    const int n = gzread(file, bytes.data() + got, static_cast<unsigned>(bytes.size() - got));
    if (n < 0) failed = true;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  gzclose(file);
  if (failed) {
    error = "cannot read it (damaged gzip data?)";
    return false;
  }
  if (got != expected) {
    error = got > expected ? "it holds more than 640 x 480 16-bit values (614400 bytes)"
                           : "it holds " + std::to_string(got) +
                                 " bytes; a raw frame is 640 x 480 16-bit values (614400 bytes)";
    return false;
  }
  out.width = kRawDepthWidth;
  out.height = kRawDepthHeight;
  out.depth.resize(expected / 2);
  // The bytes 10 27 (hex) give 0x2710, which is 10000 mm.
  for (size_t i = 0; i < out.depth.size(); ++i)
    out.depth[i] = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);  // little-endian
  return true;
}

namespace {

std::string statusText(XnStatus status) {
  return std::string(xnGetStatusString(status)) + " (status " + std::to_string(status) + ")";
}

// Adds to out frame by frame, so a failure can leave the earlier frames in it. The caller releases
// the context after this returns, when the player and depth handles held here are already gone.
bool playDepth(xn::Context& context, const std::string& path, DepthRecording& out, std::string& error) {
  XnStatus status = context.Init();
  if (status != XN_STATUS_OK) {
    error = "OpenNI cannot start: " + statusText(status);
    return false;
  }
  xn::Player player;
  status = context.OpenFileRecording(path.c_str(), player);
  if (status != XN_STATUS_OK) {
    error =
        "OpenNI cannot play it: " + statusText(status) +
        "; playback needs Debian's libnimRecorder, libnimCodecs and libnimMockNodes in the module registry";
    return false;
  }
  player.SetRepeat(FALSE);
  xn::DepthGenerator depth;
  if (context.FindExistingNode(XN_NODE_TYPE_DEPTH, depth) != XN_STATUS_OK) {
    error = "it holds no depth";
    return false;
  }
  XnUInt32 frames = 0;
  status = player.GetNumFrames(depth.GetName(), frames);
  if (status != XN_STATUS_OK || frames == 0) {
    error = "it holds no depth frames";
    return false;
  }
  XnFieldOfView fov;
  depth.GetFieldOfView(fov);
  out.hfov = fov.fHFOV;
  out.vfov = fov.fVFOV;
  size_t bytes = 0;
  for (XnUInt32 i = 0; i < frames; ++i) {
    status = depth.WaitAndUpdateData();
    if (status != XN_STATUS_OK) {
      error = "cannot read depth frame " + std::to_string(i) + ": " + statusText(status);
      return false;
    }
    // Plain calls: OpenNI's C++ meta-data wrapper binds misaligned references (UBSan).
    XnMapOutputMode mode{};
    depth.GetMapOutputMode(mode);
    const XnDepthPixel* map = depth.GetDepthMap();
    DepthPicture picture;
    picture.width = mode.nXRes;
    picture.height = mode.nYRes;
    const size_t pixels = static_cast<size_t>(picture.width) * picture.height;
    // Added up before the copy, so the frame that breaks the limit is not stored: at 640 x 480
    // (614400 bytes each) 873 frames fit and the 874th fails.
    bytes += pixels * 2;
    if (pixels == 0 || map == nullptr || bytes > kMaxRecordedBytes) {
      error = pixels == 0 ? "depth frame " + std::to_string(i) + " is empty" : "too much depth to hold";
      return false;
    }
    // width() and height() report the first frame's size for the whole recording, so all its
    // frames must share it.
    if (!out.frames.empty() &&
        (picture.width != out.frames[0].width || picture.height != out.frames[0].height)) {
      error = "its depth frames change size";
      return false;
    }
    // Copied, because the map belongs to the generator and the next update may overwrite it.
    picture.depth.assign(map, map + pixels);
    out.frames.push_back(std::move(picture));
  }
  return true;
}

}  // namespace

bool readOniDepth(const std::string& path, DepthRecording& out, std::string& error) {
  // OpenNI takes any file it can open and fails later, and waits for ever on a FIFO: only a
  // regular file is handed to it, and a missing one gets a plain message.
  const int fd = openRegularFile(path, "it", error);
  if (fd < 0) return false;
  ::close(fd);
  xn::Context context;
  const bool ok = playDepth(context, path, out, error);
  context.Release();
  return ok;
}

// A frame's own depth file wins over the recording. The size check matters because depthFiles
// stays empty when no frame names a file. A recording shorter than the scene repeats: with 5
// pictures, index 7 gives picture 2. The pointer is valid only as long as the pictures held here.
const DepthPicture* SceneRecordings::backdrop(size_t index) const {
  if (index < depthFiles.size() && depthFiles[index]) return depthFiles[index].get();
  if (recording) return &recording->frames[index % recording->frames.size()];
  return nullptr;
}

// Raw depth files carry no field of view, so without a recording the drawn sensor's is used.
double SceneRecordings::hfov() const { return recording ? recording->hfov : kHorizontalFov; }
double SceneRecordings::vfov() const { return recording ? recording->vfov : kVerticalFov; }
uint32_t SceneRecordings::width() const { return recording ? recording->frames[0].width : kRawDepthWidth; }
uint32_t SceneRecordings::height() const { return recording ? recording->frames[0].height : kRawDepthHeight; }

// Empties out first, but a failure can leave it partly filled: use it only when this returns true.
bool loadSceneRecordings(const Scene& scene, const std::string& sceneName, SceneRecordings& out,
                         SceneError& error) {
  out = SceneRecordings{};
  if (!scene.recording.empty()) {
    auto recording = std::make_shared<DepthRecording>();
    std::string problem;
    // A folder is a fakenect session; a file an OpenNI recording.
    const std::string path = scene.resolvePath(scene.recording);
    const bool read = isFolder(path) ? readFakenectDepth(path, *recording, problem)
                                     : readOniDepth(path, *recording, problem);
    if (!read) {
      error = {sceneName, scene.recordingLine, "recording '" + scene.recording + "': " + problem};
      return false;
    }
    out.recording = std::move(recording);
  }
  // A file named by many frames is read once.
  std::map<std::string, std::shared_ptr<const DepthPicture>> read;
  size_t bytes = 0;
  for (size_t i = 0; i < scene.frames.size(); ++i) {
    const SceneFrame& f = scene.frames[i];
    if (f.extras().depthFile.empty()) continue;
    out.depthFiles.resize(scene.frames.size());
    const std::string path = scene.resolvePath(f.extras().depthFile);
    auto it = read.find(path);
    if (it == read.end()) {
      auto picture = std::make_shared<DepthPicture>();
      std::string problem;
      // Counted before reading and once per distinct path; when the limit is passed, the test
      // below fails without opening the file.
      bytes += static_cast<size_t>(kRawDepthWidth) * kRawDepthHeight * 2;
      if (bytes > kMaxRecordedBytes) problem = "the scene's depth files hold more than 512 MiB";
      if (!problem.empty() || !readRawDepth(path, *picture, problem)) {
        error = {sceneName, f.extras().depthFileLine, "depth-file '" + f.extras().depthFile + "': " + problem};
        return false;
      }
      it = read.emplace(path, std::move(picture)).first;
    }
    out.depthFiles[i] = it->second;
  }
  return true;
}

}  // namespace simsensor
