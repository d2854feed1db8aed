// printf into a std::string, for the hosts' text output (posecat's frames, posewire-stream's JSON).
#pragma once

#include <string>

// Appends printf-style text to `out`, however long it is.
__attribute__((format(printf, 2, 3))) void AppendPrintf(std::string& out, const char* format, ...);
