#include "tracker/module/body_parts_file.h"

#include "tracker/src/body_parts/forest_file.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>

namespace tracker {
namespace {

// The folder of the library this code is in; empty when the loader cannot say (never the working
// folder: a forest is only taken from beside the module).
std::string moduleFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&moduleBodyParts), &info) == 0 || info.dli_fname == nullptr) return {};
  const std::string path = info.dli_fname;
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

std::shared_ptr<const PartForest> moduleBodyParts() {
  static const std::shared_ptr<const PartForest> forest = [] {
    const std::string folder = moduleFolder();
    std::string problem = "the module's own folder is unknown";
    std::optional<PartForest> read;
    if (!folder.empty()) read = readForestFile(folder + "/" + kBodyPartsFileName, &problem);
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
