#include "readers/HierarchyTree.h"

#include <cstdint>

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
    if (Shown()) DebugPrint(ctx_, "Tree: \"", name, "\" is already a node; added as \"", key, "\"");
    return key;
}

std::string HierarchyTree::Put(TreeNode node, TreeNodeKind kind, size_t index) {
    size_t at = SIZE_MAX;
    if (record_) {
        at = record_->size();
        record_->push_back({node, kind, index, 0, false});
    }
    keys_[node.key] = at;
    return node.key;
}

void HierarchyTree::ForgetRecords(TreeNodeKind kind) {
    if (!record_) return;
    for (HierarchyNode& node : *record_)
        if (node.kind == kind) node.index = SIZE_MAX;
}

std::string HierarchyTree::AddRoot(std::string_view text, size_t index) {
    return Put({std::string(), UniqueKey("Root"), std::string(text)}, TreeNodeKind::Joint, index);
}

std::string HierarchyTree::Add(std::string_view parent, std::string_view name, TreeNodeKind kind, size_t index) {
    std::string parentKey(parent);
    if (parentKey.empty()) {
        if (Shown()) DebugPrint(ctx_, "Tree: \"", name, "\" has no parent; added at the top level");
    } else if (!keys_.count(parentKey)) {
        if (Shown())
            DebugPrint(ctx_, "Tree: parent \"", parent, "\" of \"", name, "\" is not in the tree; added at the top level");
        parentKey.clear();
    }
    return Put({parentKey, UniqueKey(name), std::string(name)}, kind, index);
}

void HierarchyTree::Expand(const std::string& key) {
    const auto it = keys_.find(key);
    if (it == keys_.end()) return;
    if (record_ && it->second < record_->size()) (*record_)[it->second].expanded = true;
}

}  // namespace tessary
