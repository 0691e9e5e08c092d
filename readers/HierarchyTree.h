#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "base/LoadContext.h"

namespace tessary {

// The hierarchy tree as one load builds it. Every node is a child of the node
// whose key is its parent's name. A node the tree could not take as it stands
// still goes in, and a log line says where: one whose parent is not in the
// tree (or empty) goes to the top level, one whose name is already a key gets
// a key of its own ("Name (2)"). Nodes are added only while "Show Hierarchy"
// is ticked, read afresh for each node.
class HierarchyTree {
public:
    explicit HierarchyTree(LoadContext& ctx) : ctx_(ctx) {}

    // The root node: key "Root" and the given text. Returns the key given,
    // or an empty text when the box is not ticked.
    std::string AddRoot(std::string_view text);
    // A node keyed and labelled `name` under the node keyed `parent`.
    std::string Add(std::string_view parent, std::string_view name);
    // Marks a node expanded, when the box is ticked and the node was added.
    void Expand(const std::string& key);
    void Refresh();

    bool Contains(const std::string& key) const { return keys_.count(key) != 0; }
    size_t Size() const { return keys_.size(); }

private:
    std::string UniqueKey(std::string_view name);

    LoadContext& ctx_;
    std::unordered_set<std::string> keys_;
    // Per name, the suffix number its next duplicate tries first: every number
    // below it already names a key (keys are never taken out), so each name's
    // duplicates go on from there instead of counting up from " (2)" again.
    std::unordered_map<std::string, size_t> nextSuffix_;
};

}  // namespace tessary
