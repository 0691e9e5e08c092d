#pragma once

#include <string>
#include <vector>

#include "base/LoadContext.h"
#include "readers/HierarchyTree.h"
#include "readers/StructureRecords.h"

namespace tessary {

// The chunks of FORM DTRM that make the hierarchy: the form's head, its HIER
// joint list, and the ETSH, BURN and BNDV point lists. Each reader reads one
// chunk (the stream stands after its header) and adds its node to the tree.

// The position line and the form's header lines.
void ReadDTRMHead(LoadContext& ctx, const Chunk& form, DtrmRecord& dtrm);

// The joints, appended to dtrm.HIER as each is read whole. The first joint's
// node is the root, named after the file. Returns the keys of the joints'
// nodes, for marking them expanded.
std::vector<std::string> ReadHIER(LoadContext& ctx, const Chunk& chunk, DtrmRecord& dtrm, HierarchyTree& tree);

// An ETSH chunk: name, parent and groups of points to the chunk's end.
void ReadETSH(LoadContext& ctx, const Chunk& chunk, DtrmRecord& dtrm, HierarchyTree& tree);
// A BURN chunk: name, parent, points and a float.
void ReadBURN(LoadContext& ctx, const Chunk& chunk, DtrmRecord& dtrm, HierarchyTree& tree);
// A BNDV chunk: name, parent, points and an integer.
void ReadBNDV(LoadContext& ctx, const Chunk& chunk, DtrmRecord& dtrm, HierarchyTree& tree);

}  // namespace tessary
