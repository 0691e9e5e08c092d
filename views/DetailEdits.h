#pragma once

#include <string_view>

#include "edit/ModelEdit.h"
#include "model/Hierarchy.h"

namespace tessary {

// A value typed into a row of a node's details (NodeDetails: a row whose
// `edit` names its field) as an edit of the model, through the edit
// operation of the node's record (edit/ModelEdit.h). Numbers are written as
// the row shows them, several of them parted by "|" ("0 | 1.5 | 2"), with
// `decimalPoint` for "."; a text is taken as it stands. A text that does not
// fit the field (letters where a number goes, too few numbers, a colour
// outside 0..1, a name too long) throws EditError saying so in one plain
// sentence, before the model is touched. An edit that changes nothing is
// empty.
ModelEdit EditOfRow(const HodModel& model, const HierarchyNode& node, const DetailRow& row, std::string_view text,
                    std::string_view decimalPoint = ".");

}  // namespace tessary
