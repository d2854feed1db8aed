/*
 * Loads recorded depth from disk into DepthFrame values. Both readers let a simsensor function
 * fill a picture or recording, turn its false return into a std::runtime_error made of the path
 * and the reader's message, and pass the result through toFrame, which takes the pixel buffer over
 * by move.
 */
#include "tracker/src/depth_files.h"

#include "tracker/src/oni_reader.h"
#include "fakenect_session.h"
#include "recorded_depth.h"

#include <stdexcept>

// The files are read by the simulated sensor's readers (which play them into scenes); this turns their
// pictures into the tracker's frames.
namespace tracker {
namespace {

DepthFrame toFrame(simsensor::DepthPicture&& picture) {
  DepthFrame frame;
  frame.width = static_cast<int>(picture.width);
  frame.height = static_cast<int>(picture.height);
  frame.mm = std::move(picture.depth);
  return frame;
}

}  // namespace

DepthFrame readRawDepth(const std::string& path) {
  simsensor::DepthPicture picture;
  std::string error;
  if (!simsensor::readRawDepth(path, picture, error)) throw std::runtime_error(path + ": " + error);
  return toFrame(std::move(picture));
}

std::vector<DepthFrame> readOniDepth(const std::string& path) {
  simsensor::DepthRecording recording;
  std::string error;
  // A folder is taken as a fakenect recording, any other path as an .oni file.
  const bool read = simsensor::isFolder(path) ? simsensor::readFakenectDepth(path, recording, error)
                                              : simsensor::readOniDepth(path, recording, error);
  if (!read) throw std::runtime_error(path + ": " + error);
  std::vector<DepthFrame> frames;
  for (simsensor::DepthPicture& picture : recording.frames) {
    frames.push_back(toFrame(std::move(picture)));
    // The recording's one field of view replaces the defaults toFrame leaves in each frame.
    frames.back().horizontalFov = recording.hfov;
    frames.back().verticalFov = recording.vfov;
  }
  return frames;
}

}  // namespace tracker
