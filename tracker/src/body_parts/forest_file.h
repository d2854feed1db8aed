// The body-part forest as a file: learned data, checked before use.
//
//   bytes 0-7   "PWFOREST"
//   u32         format version (kForestFileVersion)
//   u32         classes (kPartClasses), u32 trees
//   f32 × classes   depth behind the surface per class, mm
//   per tree: u32 nodes, u32 leaves; nodes of 16 bytes (i16 ux uy vx vy, f32 threshold, i32 left);
//             leaves of `classes` bytes (probability × 255)
//   u32         CRC-32 of every byte before it
//
// Little-endian throughout. A file that is missing, cut short, of another version, whose checksum
// does not match or whose trees do not hold together (a child before its parent, a leaf that does
// not exist) is refused with a message saying which.
#pragma once

#include "tracker/src/body_parts/part_forest.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tracker {

constexpr uint32_t kForestFileVersion = 1;
constexpr size_t kMaxForestFileBytes = 64u << 20;

std::string encodeForest(const PartForest& forest);
// Empty, with `problem` saying what is wrong, when `bytes` is not a forest this tracker can use.
std::optional<PartForest> decodeForest(const std::string& bytes, std::string* problem);

bool writeForestFile(const std::string& path, const PartForest& forest, std::string* problem);
// Empty, with `problem` naming the path and saying what is wrong.
std::optional<PartForest> readForestFile(const std::string& path, std::string* problem);

}  // namespace tracker
