// Records what an OpenNI user generator sees as a scene of the simulated sensor: each update's users
// with their joints, calibration outcomes and timing, the delivered joints and the frame rate.
#pragma once

#include <XnCppWrapper.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "scene.h"
#include "user_session.h"

class SceneRecorder : private UserSessionListener {
 public:
  SceneRecorder() = default;
  SceneRecorder(const SceneRecorder&) = delete;
  SceneRecorder& operator=(const SceneRecorder&) = delete;
  ~SceneRecorder() override = default;

  // Starts the OpenNI session (user_session.h), playing the recording `oni` as the sensor when not
  // empty. False with `error` filled when there is no user generator.
  bool Start(const std::string& oni, std::string& error);

  // One update: waits for the next frame and records it; a failed update is recorded as one. An
  // update that waited in vain (no frame for 2 s) records nothing.
  void RecordNextFrame();

  size_t FrameCount() const { return scene_.frames.size(); }
  // True when one more frame could take the scene's text past the largest scene the simulated
  // sensor reads.
  bool Full() const;

  // The scene so far: joints of not-yet-tracked users filled in, rate and calibration timing set.
  simsensor::Scene Finish();

 private:
  void OnNewUser(XnUserID user) override;
  void OnLostUser(XnUserID user) override;
  void OnCalibrationComplete(XnUserID user, bool ok) override;
  void RecordUsers(simsensor::SceneFrame& frame);
  void FillUntracked(uint32_t user, const simsensor::SceneUser& tracked);

  // Where a user's slot sits while its joints are not known yet (not tracked so far).
  struct Pending {
    size_t frame, slot;
  };

  UserSession session_;
  simsensor::Scene scene_;
  uint32_t deliveredMask_ = 0;  // bit n: joint number n was delivered at least once
  std::set<uint32_t> present_;  // users the tracker has reported and not lost
  std::map<uint32_t, size_t> calibrationRequestFrame_;
  std::map<uint32_t, bool> outcomesClosed_;  // user -> its first stay has ended
  long calibrationFrames_ = -1;              // measured frames from request to outcome; -1: none seen
  std::map<uint32_t, std::vector<Pending>> untracked_;
  std::chrono::steady_clock::time_point firstFrame_{}, lastFrame_{};
  size_t textBound_ = 0;
};
