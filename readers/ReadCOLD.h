#pragma once

#include "base/LoadContext.h"
#include "readers/StructureRecords.h"

namespace tessary {

// One FORM COLD (collision data): name, bounding box and sphere, triangles.
// The stream stands after the form's typed header.
ColdRecord ReadCOLD(LoadContext& ctx, const Chunk& form);

}  // namespace tessary
