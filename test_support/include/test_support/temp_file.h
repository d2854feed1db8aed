// Temporary files for tests and benchmarks (scene files, frame logs).
#pragma once

#include <string>

namespace test_support {

// Writes `text` to a new file /tmp/STEM-XXXXXX (a unique name) and returns its path. The caller
// removes it. A file that cannot be made ends the program (status 2).
std::string WriteTempFile(const std::string& text, const std::string& stem);

}  // namespace test_support
