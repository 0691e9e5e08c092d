#include "readers/HierarchyTree.h"

#include "base/DebugLog.h"

namespace tessary {

std::string HierarchyTree::UniqueKey(std::string_view name) {
    std::string key(name);
    if (!keys_.count(key)) return key;
    // The lowest free suffix from 2 up. Each number is tried at most once per
    // name over the whole load, so a file of thousands of equal names costs
    // one look-up per node, not one per node before it.
    size_t& n = nextSuffix_.try_emplace(key, 2).first->second;
    for (;; ++n) {
        key = std::string(name) + " (" + std::to_string(n) + ")";
        if (!keys_.count(key)) break;
    }
    ++n;
    DebugPrint(ctx_, "Tree: \"", name, "\" is already a node; added as \"", key, "\"");
    return key;
}

std::string HierarchyTree::AddRoot(std::string_view text) {
    if (!ctx_.options.showHierarchy) return std::string();
    const std::string key = UniqueKey("Root");
    keys_.insert(key);
    ctx_.sink.AddTreeNode({std::string(), key, std::string(text)});
    return key;
}

std::string HierarchyTree::Add(std::string_view parent, std::string_view name) {
    if (!ctx_.options.showHierarchy) return std::string();
    std::string parentKey(parent);
    if (parentKey.empty()) {
        DebugPrint(ctx_, "Tree: \"", name, "\" has no parent; added at the top level");
    } else if (!keys_.count(parentKey)) {
        DebugPrint(ctx_, "Tree: parent \"", parent, "\" of \"", name, "\" is not in the tree; added at the top level");
        parentKey.clear();
    }
    const std::string key = UniqueKey(name);
    keys_.insert(key);
    ctx_.sink.AddTreeNode({parentKey, key, std::string(name)});
    return key;
}

void HierarchyTree::Expand(const std::string& key) {
    if (!ctx_.options.showHierarchy || !keys_.count(key)) return;
    ctx_.sink.SetTreeNodeExpanded(key);
}

void HierarchyTree::Refresh() {
    if (ctx_.options.showHierarchy) ctx_.sink.RefreshTree();
}

}  // namespace tessary
