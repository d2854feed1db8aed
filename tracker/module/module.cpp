// The open tracker's entry point: OpenNI finds one user generator here for each depth generator the
// context holds or can create, whichever module provides it. The user generator names that depth
// generator as the tree it needs, so a context asked only for users brings the depth with it.
//
// Which user generator a program gets: OpenNI creates the first tree it enumerates, and its order
// across modules does not follow the registry. So the tracker steps aside for a depth generator
// that another module already tracks users on (the simulated sensor with its own users): a program
// gets that module's users, and the tracker's everywhere else (a real sensor, a recording, the
// simulated sensor in depth-only mode). With OPENTRACKER_ON_ALL_DEPTH=1 in the environment the
// tracker offers itself on every depth generator; a query for vendor "posewire", name
// "OpenTracker" then picks it.
#include "tracker/module/user_node.h"

#include "openni_module/needed_nodes.h"

#include <XnModuleCppRegistratration.h>
#include <XnStatusCodes.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace tracker {
namespace {

constexpr const char* kVendor = "posewire";
constexpr const char* kName = "OpenTracker";

// Set while this thread asks OpenNI which other user generators exist: the question comes back to
// this module, which then offers nothing.
thread_local bool askingOthers = false;

std::string key(const XnProductionNodeDescription& d) { return std::string(d.strVendor) + "/" + d.strName; }

// Modules (vendor/name) whose depth generators already come with users of another module.
std::vector<std::string> depthWithOwnUsers(xn::Context& context) {
  std::vector<std::string> out;
  askingOthers = true;
  xn::NodeInfoList others;
  const XnStatus status = context.EnumerateProductionTrees(XN_NODE_TYPE_USER, nullptr, others, nullptr);
  askingOthers = false;
  if (status != XN_STATUS_OK) return out;
  for (xn::NodeInfoList::Iterator it = others.Begin(); it != others.End(); ++it) {
    xn::NodeInfo user = *it;
    xn::NodeInfoList& needed = user.GetNeededNodes();
    for (xn::NodeInfoList::Iterator n = needed.Begin(); n != needed.End(); ++n) {
      xn::NodeInfo info = *n;
      if (info.GetDescription().Type == XN_NODE_TYPE_DEPTH) out.push_back(key(info.GetDescription()));
    }
  }
  return out;
}

bool onAllDepth() {
  const char* v = std::getenv("OPENTRACKER_ON_ALL_DEPTH");
  return v != nullptr && std::strcmp(v, "1") == 0;
}

}  // namespace
}  // namespace tracker

// OpenNI's export macros paste these class names into function names: they stay unqualified.
class OpenTrackerUserExporter : public xn::ModuleExportedProductionNode {
 public:
  void GetDescription(XnProductionNodeDescription* d) override {
    d->Type = XN_NODE_TYPE_USER;
    std::strcpy(d->strVendor, tracker::kVendor);
    std::strcpy(d->strName, tracker::kName);
    d->Version = {1, 0, 0, 0};
  }

  // With no depth generator at all there is no tree, and creating a user generator fails with
  // OpenNI's "no node present" status.
  XnStatus EnumerateProductionTrees(xn::Context& context, xn::NodeInfoList& trees,
                                    xn::EnumerationErrors*) override {
    if (tracker::askingOthers) return XN_STATUS_OK;
    const std::vector<std::string> tracked =
        tracker::onAllDepth() ? std::vector<std::string>{} : tracker::depthWithOwnUsers(context);
    xn::NodeInfoList depths;
    const XnStatus status = context.EnumerateProductionTrees(XN_NODE_TYPE_DEPTH, nullptr, depths, nullptr);
    if (status == XN_STATUS_NO_NODE_PRESENT) return XN_STATUS_OK;
    if (status != XN_STATUS_OK) return status;
    XnProductionNodeDescription d;
    GetDescription(&d);
    for (xn::NodeInfoList::Iterator it = depths.Begin(); it != depths.End(); ++it) {
      xn::NodeInfo depth = *it;
      if (std::find(tracked.begin(), tracked.end(), tracker::key(depth.GetDescription())) != tracked.end())
        continue;
      const XnStatus added = openni_module::addTreeNeeding(trees, d, it);
      if (added != XN_STATUS_OK) return added;
    }
    return XN_STATUS_OK;
  }

  XnStatus Create(xn::Context&, const XnChar*, const XnChar*, xn::NodeInfoList* needed, const XnChar*,
                  xn::ModuleProductionNode** instance) override {
    return openni_module::createOnNeeded(
        needed, instance, [](xn::NodeInfo& info) -> xn::ModuleProductionNode* {
          if (info.GetDescription().Type != XN_NODE_TYPE_DEPTH) return nullptr;
          xn::DepthGenerator depth;
          if (info.GetInstance(depth) != XN_STATUS_OK || !depth.IsValid()) return nullptr;
          return new tracker::UserNode(std::make_shared<tracker::DepthFeed>(depth));
        });
  }

  void Destroy(xn::ModuleProductionNode* instance) override { delete instance; }
};

// The module object must be declared before the nodes, or loading the library crashes.
XN_EXPORT_MODULE(xn::Module)
XN_EXPORT_USER(OpenTrackerUserExporter)
