// The open tracker's entry point: OpenNI finds one user generator here for each depth generator the
// context holds or can create, whichever module provides it. The user generator names that depth
// generator as the tree it needs, so a context asked only for users brings the depth with it.
#include "user_node.h"

#include <XnModuleCppRegistratration.h>
#include <XnStatusCodes.h>

#include <cstring>

namespace tracker {
namespace {

constexpr const char* kVendor = "posewire";
constexpr const char* kName = "OpenTracker";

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
  XnStatus EnumerateProductionTrees(xn::Context& context, xn::NodeInfoList& trees, xn::EnumerationErrors*) override {
    xn::NodeInfoList depths;
    const XnStatus status = context.EnumerateProductionTrees(XN_NODE_TYPE_DEPTH, nullptr, depths, nullptr);
    if (status == XN_STATUS_NO_NODE_PRESENT) return XN_STATUS_OK;
    if (status != XN_STATUS_OK) return status;
    XnProductionNodeDescription d;
    GetDescription(&d);
    for (xn::NodeInfoList::Iterator it = depths.Begin(); it != depths.End(); ++it) {
      xn::NodeInfoList needed;
      needed.AddNodeFromAnotherList(it);
      const XnStatus added = trees.Add(d, nullptr, &needed);
      if (added != XN_STATUS_OK) return added;
    }
    return XN_STATUS_OK;
  }

  XnStatus Create(xn::Context&, const XnChar*, const XnChar*, xn::NodeInfoList* needed, const XnChar*,
                  xn::ModuleProductionNode** instance) override {
    if (needed == nullptr) return XN_STATUS_MISSING_NEEDED_TREE;
    for (xn::NodeInfoList::Iterator it = needed->Begin(); it != needed->End(); ++it) {
      xn::NodeInfo info = *it;
      if (info.GetDescription().Type != XN_NODE_TYPE_DEPTH) continue;
      xn::DepthGenerator depth;
      if (info.GetInstance(depth) != XN_STATUS_OK || !depth.IsValid()) continue;
      *instance = new tracker::UserNode(std::make_shared<tracker::DepthFeed>(depth));
      return XN_STATUS_OK;
    }
    return XN_STATUS_MISSING_NEEDED_TREE;
  }

  void Destroy(xn::ModuleProductionNode* instance) override { delete instance; }
};

// The module object must be declared before the nodes, or loading the library crashes.
XN_EXPORT_MODULE(xn::Module)
XN_EXPORT_USER(OpenTrackerUserExporter)
