// The body-part forest kept with the sources (tracker/models/), as the measuring tools and the
// tests use it.
#pragma once

#include "tracker/src/body_parts/part_forest.h"

#include <memory>

namespace tracker::eval {

// Read once. Null, after a message on standard error, when the file cannot be used: the tracker
// then fits without it.
std::shared_ptr<const PartForest> keptBodyParts();

}  // namespace tracker::eval
