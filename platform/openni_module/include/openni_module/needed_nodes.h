// Trees that need another node: how our user generators name the depth generator they read, when
// OpenNI enumerates them and when it creates one on the tree it chose.
#pragma once

#include <XnCppWrapper.h>
#include <XnStatusCodes.h>

namespace openni_module {

// Adds to `trees` one tree of `ours` that needs the node `needed` points at (in another list).
inline XnStatus addTreeNeeding(xn::NodeInfoList& trees, XnProductionNodeDescription ours,
                               xn::NodeInfoList::Iterator needed) {
  xn::NodeInfoList neededNodes;
  neededNodes.AddNodeFromAnotherList(needed);
  return trees.Add(ours, nullptr, &neededNodes);
}

// Creates the node on the first of its needed nodes that `make` takes: make(xn::NodeInfo&) returns
// the new node, or null to pass that needed node over. Without one the tree is missing.
template <typename Make>
XnStatus createOnNeeded(xn::NodeInfoList* needed, xn::ModuleProductionNode** instance, Make&& make) {
  if (needed == nullptr) return XN_STATUS_MISSING_NEEDED_TREE;
  for (xn::NodeInfoList::Iterator it = needed->Begin(); it != needed->End(); ++it) {
    xn::NodeInfo info = *it;
    if (xn::ModuleProductionNode* node = make(info)) {
      *instance = node;
      return XN_STATUS_OK;
    }
  }
  return XN_STATUS_MISSING_NEEDED_TREE;
}

}  // namespace openni_module
