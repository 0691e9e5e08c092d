#pragma once

#include "base/LoadContext.h"
#include "readers/StructureRecords.h"

namespace tessary {

// One FORM BSRM (a bounded part mesh): its DESC, BBOX, BSPH, TRIS, VNRM and
// SSUB chunks. The stream stands after the form's typed header.
BsrmRecord ReadBSRM(LoadContext& ctx, const Chunk& form);

}  // namespace tessary
