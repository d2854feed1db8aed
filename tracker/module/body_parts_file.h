// The body-part forest the module fits with: the file installed beside the module's own library.
#pragma once

#include "tracker/src/body_parts/part_forest.h"

#include <memory>

namespace tracker {

constexpr const char* kBodyPartsFileName = "opentracker-body-parts.forest";

// Read once per process. Null, after a message on standard error naming the file and what is wrong
// with it, when it cannot be used: the skeleton is then fitted without it.
std::shared_ptr<const PartForest> moduleBodyParts();

}  // namespace tracker
