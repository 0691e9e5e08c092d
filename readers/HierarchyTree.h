#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/LoadContext.h"
#include "readers/StructureRecords.h"

namespace tessary {

// The hierarchy tree as one load builds it. Every node is a child of the node
// whose key is its parent's name. A node the tree could not take as it stands
// still goes in, and a log line says where: one whose parent is not in the
// tree (or empty) goes to the top level, one whose name is already a key gets
// a key of its own ("Name (2)").
//
// Every node is kept in `record` (when given) with the record it stands for,
// so that a front end can show the tree from the model without reading the
// file again. The log gets the "Tree:" lines only while "Show Hierarchy" is
// ticked.
class HierarchyTree {
public:
    explicit HierarchyTree(LoadContext& ctx, std::vector<HierarchyNode>* record = nullptr)
        : ctx_(ctx), record_(record) {}

    // The root node: key "Root" and the given text, standing for joint `index`.
    std::string AddRoot(std::string_view text, size_t index = 0);
    // A node keyed and labelled `name` under the node keyed `parent`.
    std::string Add(std::string_view parent, std::string_view name, TreeNodeKind kind = TreeNodeKind::Joint,
                    size_t index = 0);
    // The nodes of `kind` made so far stand for no record any longer (their
    // records were replaced); they keep their places and texts.
    void ForgetRecords(TreeNodeKind kind);
    // Marks a node expanded, when it was added.
    void Expand(const std::string& key);

    bool Contains(const std::string& key) const { return keys_.count(key) != 0; }
    size_t Size() const { return keys_.size(); }

private:
    std::string UniqueKey(std::string_view name);
    std::string Put(TreeNode node, TreeNodeKind kind, size_t index);
    bool Shown() const { return ctx_.options.showHierarchy; }

    LoadContext& ctx_;
    std::vector<HierarchyNode>* record_;
    // Each key with its node's place in `record_` (when kept).
    std::unordered_map<std::string, size_t> keys_;
    // Per name, the suffix number its next duplicate tries first: every number
    // below it already names a key (keys are never taken out), so each name's
    // duplicates go on from there instead of counting up from " (2)" again.
    std::unordered_map<std::string, size_t> nextSuffix_;
};

}  // namespace tessary
