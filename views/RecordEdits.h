#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "edit/ModelEdit.h"
#include "model/Hierarchy.h"

namespace tessary {

// The edits a front end makes from its tree and lists besides the values
// typed into a node's details: records added and taken out, and names
// changed in a list, each through the edit operations (edit/ModelEdit.h) and
// undone whole. Names are 8-bit text as the file holds them.

// One command a node of the tree (HierarchyNodes) offers: its words
// ("Add navigation light"), and its edit, or, when it cannot be made, the
// sentence that says why (and an empty edit).
struct RecordCommand {
    std::string text;
    ModelEdit edit;
    std::string refusal;
    // The tree node to choose once it is done: the text of the node a record
    // added has ("path2 (dock path)"); empty: the node chosen stays.
    std::string shows;
};

// What can be added and taken out at `node`: on a joint, its navigation
// light (added named as the joint, a copy of the model's first light, or
// taken out) and a dock path attached to it; on a navigation light, taking it
// out; on a dock path, a point added at its end, a copy of the path added and
// the path taken out. `point` (from 0) is the point of a dock path's details
// the command is asked on: the point added then follows it, a copy of it,
// and that point can be taken out (a path keeps at least one). -1: none.
std::vector<RecordCommand> RecordCommands(const HodModel& model, const HierarchyNode& node, int point = -1);

// The dock path's point whose row of the details (NodeDetails) has the edit
// key `key` ("point:2", "tolerance:2", ...: 2); -1 for a row of no point.
int DockPointOfRow(const std::string& key);

// A texture's name in the file ("folder/hull.tga[1]"): the names it is shown
// by (the list's, the materials') follow. No other texture may have the name,
// nor be shown by the name it gives: the materials' layers pick a texture by
// it.
ModelEdit RenameTexture(const HodModel& model, size_t texture, std::string_view name);
// A mesh's own name (sMULTName): not empty, and no other mesh on its joint
// may have it (a glTF scene's mesh finds its mesh by the two).
ModelEdit RenameMesh(const HodModel& model, size_t mesh, std::string_view name);
// A joint's name: every record that names it follows (SetJoint).
ModelEdit RenameJoint(const HodModel& model, size_t joint, std::string_view name);

}  // namespace tessary
