// Whole files read and written in one go, regular files only: a FIFO or a device would block the
// caller or feed it for ever.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace tracker {

// Empty, with `problem` saying why, when the file cannot be read, is not a regular file or is
// longer than maxBytes.
std::optional<std::string> readRegularFile(const std::string& path, size_t maxBytes, std::string* problem);
// Replaces the file's contents. False, with `problem` saying why, when it cannot.
bool writeRegularFile(const std::string& path, const std::string& bytes, std::string* problem);

}  // namespace tracker
