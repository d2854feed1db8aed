// What posewire-record and posewire-stream read from their command lines alike: numbers, and how long
// to run (--frames, --seconds).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

// The whole of `text` as a number (strtod's syntax); false when anything follows it or it is out
// of range.
bool ParseNumber(const char* text, double& value);

// How long a host runs: --frames N, --seconds S.
struct RunLimits {
  long frames = -1;       // stop after this many frames; -1: no limit
  double seconds = -1.0;  // stop after this long; -1: no limit

  static bool IsLimit(const std::string& option) { return option == "--frames" || option == "--seconds"; }

  enum class Parsed { Ok, NotAboveZero, NotWhole };
  // Takes the value of `option` (--frames or --seconds; nullptr: none was given). --frames takes
  // whole numbers up to `maxFrames`.
  Parsed Set(const std::string& option, const char* value, double maxFrames);

  // True when `framesDone` has reached --frames or --seconds have passed since `start`.
  bool Reached(uint64_t framesDone, std::chrono::steady_clock::time_point start) const;
};
