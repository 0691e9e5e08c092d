#pragma once

#include "base/LoadContext.h"
#include "readers/StructureRecords.h"

namespace tessary {

// One DOCK chunk: its dock paths with their points. The stream stands after
// the chunk header.
DockRecord ReadDOCK(LoadContext& ctx, const Chunk& chunk);

}  // namespace tessary
