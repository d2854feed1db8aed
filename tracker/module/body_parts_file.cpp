#include "tracker/module/body_parts_file.h"

#include "tracker/src/body_parts/forest_file.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>

namespace tracker {
namespace {

// The folder of the library this code is in.
std::string moduleFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&moduleBodyParts), &info) == 0 || info.dli_fname == nullptr) return ".";
  const std::string path = info.dli_fname;
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

std::shared_ptr<const PartForest> moduleBodyParts() {
  static const std::shared_ptr<const PartForest> forest = [] {
    std::string problem;
    std::optional<PartForest> read = readForestFile(moduleFolder() + "/" + kBodyPartsFileName, &problem);
    if (!read) {
      std::fprintf(stderr, "posewire tracker: no body-part forest, fitting the skeleton without it: %s\n",
                   problem.c_str());
      return std::shared_ptr<const PartForest>();
    }
    return std::shared_ptr<const PartForest>(std::make_shared<PartForest>(std::move(*read)));
  }();
  return forest;
}

}  // namespace tracker
