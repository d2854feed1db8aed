/*
 * Reads the body-part forest from the path built in as TRACKER_BODY_PARTS_MODEL on the first call;
 * later calls share that one read-only forest, or the same null if the read failed, without a
 * second attempt.
 */
#include "tracker/eval/kept_body_parts.h"

#include "tracker/src/body_parts/forest_file.h"

#include <cstdio>
#include <string>

namespace tracker::eval {

std::shared_ptr<const PartForest> keptBodyParts() {
  static const std::shared_ptr<const PartForest> kept = [] {
    std::string problem;
    std::optional<PartForest> forest = readForestFile(TRACKER_BODY_PARTS_MODEL, &problem);
    if (!forest) {
      std::fprintf(stderr, "no body-part forest, fitting without it: %s\n", problem.c_str());
      return std::shared_ptr<const PartForest>();
    }
    return std::shared_ptr<const PartForest>(std::make_shared<PartForest>(std::move(*forest)));
  }();
  return kept;
}

}  // namespace tracker::eval
