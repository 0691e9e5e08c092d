#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "model/HodModel.h"

namespace tessary {

// The hierarchy tree of a model and what each node stands for, from the
// model alone: a front end can show the tree, or show it again with other
// options, without reading the file a second time.

// The nodes the load made (model.structure.tree: joints, ETSH, BURN and BNDV
// chunks, in the order and with the keys and texts the load gave them), then
// one node for each marker, under the node keyed by its parent, and one for
// each dock path, under the node keyed by the joint it is attached to (at
// the top level when there is no such node). A navigation light stands on
// the joint node of its name; one without such a joint gets a node of its
// own at the top level. The nodes added here carry their kind in their text
// ("marker1 (marker)") and are never marked expanded.
std::vector<HierarchyNode> HierarchyNodes(const HodModel& model);

// One line of a node's details: a field and its value, as 8-bit text like
// the names read. A line of depth 1 belongs to the depth-0 line before it
// (a point of a list, a light on a joint).
struct DetailRow {
    std::string field;
    std::string value;
    int depth = 0;
    // For a value that can be edited: which field of the record it is (a key
    // that views/DetailEdits.h reads: "offset", "point:2", "light:0:1.size",
    // ...), and the text an edit starts from when it is not `value` (a
    // colour as 0..1, a parent without "(none)"). Empty when it cannot.
    std::string edit;
    std::string editText;
};

// What the node's record holds: a joint's transform and world position (and
// the navigation light of its name), an ETSH, BURN or BNDV chunk's points, a
// marker's place and key frames, a dock path's points and flags, a light's
// colour, size and flags. Floats are written as in the log, with
// `decimalPoint` for ".".
std::vector<DetailRow> NodeDetails(const HodModel& model, const HierarchyNode& node,
                                   std::string_view decimalPoint = ".");

// A marker's 56-byte block, which holds seven little-endian doubles: a value
// that is 0 in every file seen, then the marker's position (x, y, z) and its
// rotation in radians (x, y, z) relative to its parent.
std::array<double, 7> MarkerValues(const MarkerRecord& marker);

}  // namespace tessary
