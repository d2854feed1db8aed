// The module's entry points: OpenNI finds a depth generator and a user generator here. The user
// generator always reads one of this module's depth generators, as real trackers read a sensor's
// depth; a context that asks only for users (no configuration file) gets both.
#include "depth_node.h"
#include "scene_source.h"
#include "user_node.h"

#include "openni_module/needed_nodes.h"

#include <XnModuleCppRegistratration.h>
#include <XnStatusCodes.h>

#include <cstring>
#include <optional>

namespace simsensor {
namespace {

constexpr const char* kVendor = "posewire";
constexpr const char* kName = "SimSensor";

void describe(XnProductionNodeDescription* d, XnProductionNodeType type) {
  d->Type = type;
  std::strcpy(d->strVendor, kVendor);
  std::strcpy(d->strName, kName);
  d->Version = {1, 0, 0, 0};
}

bool isOurs(const XnProductionNodeDescription& d) {
  return std::strcmp(d.strVendor, kVendor) == 0 && std::strcmp(d.strName, kName) == 0;
}

}  // namespace
}  // namespace simsensor

// OpenNI's export macros paste these class names into function names: they stay unqualified.
using namespace simsensor;

class SimSensorDepthExporter : public xn::ModuleExportedProductionNode {
 public:
  void GetDescription(XnProductionNodeDescription* d) override { describe(d, XN_NODE_TYPE_DEPTH); }

  XnStatus EnumerateProductionTrees(xn::Context&, xn::NodeInfoList& trees, xn::EnumerationErrors*) override {
    XnProductionNodeDescription d;
    GetDescription(&d);
    return trees.Add(d, nullptr, nullptr);
  }

  XnStatus Create(xn::Context&, const XnChar*, const XnChar*, xn::NodeInfoList*, const XnChar* configDir,
                  xn::ModuleProductionNode** instance) override {
    NodeScene loaded = loadNodeScene(configDir);
    if (!loaded.scene) return XN_STATUS_CORRUPT_FILE;
    *instance =
        new DepthNode(std::make_shared<FrameSource>(std::move(loaded.scene)), std::move(loaded.recordings));
    return XN_STATUS_OK;
  }

  void Destroy(xn::ModuleProductionNode* instance) override { delete instance; }
};

class SimSensorUserExporter : public xn::ModuleExportedProductionNode {
 public:
  void GetDescription(XnProductionNodeDescription* d) override { describe(d, XN_NODE_TYPE_USER); }

  // One tree per depth generator of this module (existing or creatable) in the context, except
  // those that play a depth-only scene: their users come from another module.
  XnStatus EnumerateProductionTrees(xn::Context& context, xn::NodeInfoList& trees,
                                    xn::EnumerationErrors*) override {
    std::optional<bool> creatableDepthOnly;  // the scene a new depth node would read, asked once
    xn::NodeInfoList depths;
    XnStatus status = context.EnumerateProductionTrees(XN_NODE_TYPE_DEPTH, nullptr, depths, nullptr);
    if (status != XN_STATUS_OK) return status;
    XnProductionNodeDescription d;
    GetDescription(&d);
    for (xn::NodeInfoList::Iterator it = depths.Begin(); it != depths.End(); ++it) {
      xn::NodeInfo depth = *it;
      if (!isOurs(depth.GetDescription())) continue;
      xn::ProductionNode existing;
      if (depth.GetInstance(existing) == XN_STATUS_OK && existing.IsValid()) {
        DepthNode* node = nullptr;
        if (xnGetGeneralProperty(existing.GetHandle(), kFrameSourceProperty, sizeof node, &node) ==
                XN_STATUS_OK &&
            node != nullptr && node->frameSource()->scene().depthOnly)
          continue;
      } else {
        if (!creatableDepthOnly) creatableDepthOnly = nodeSceneIsDepthOnly();
        if (*creatableDepthOnly) continue;
      }
      status = openni_module::addTreeNeeding(trees, d, it);
      if (status != XN_STATUS_OK) return status;
    }
    return XN_STATUS_OK;
  }

  XnStatus Create(xn::Context&, const XnChar*, const XnChar*, xn::NodeInfoList* needed, const XnChar*,
                  xn::ModuleProductionNode** instance) override {
    return openni_module::createOnNeeded(
        needed, instance, [](xn::NodeInfo& info) -> xn::ModuleProductionNode* {
          if (!isOurs(info.GetDescription())) return nullptr;
          xn::ProductionNode node;
          if (info.GetInstance(node) != XN_STATUS_OK || !node.IsValid()) return nullptr;
          DepthNode* depth = nullptr;
          if (xnGetGeneralProperty(node.GetHandle(), kFrameSourceProperty, sizeof depth, &depth) !=
                  XN_STATUS_OK ||
              depth == nullptr)
            return nullptr;
          return new UserNode(depth->frameSource(), depth);
        });
  }

  void Destroy(xn::ModuleProductionNode* instance) override { delete instance; }
};

// The module object must be declared before the nodes, or loading the library crashes.
XN_EXPORT_MODULE(xn::Module)
XN_EXPORT_DEPTH(SimSensorDepthExporter)
XN_EXPORT_USER(SimSensorUserExporter)
