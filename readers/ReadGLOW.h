#pragma once

#include "base/LoadContext.h"
#include "readers/StructureRecords.h"

namespace tessary {

// One FORM GLOW: its NRML INFO chunk (name and parent) and its NRML BMSH
// chunk (one texture group of one level, its indexes taken as a triangle
// list). The stream stands after the form's typed header.
GlowRecord ReadGLOW(LoadContext& ctx, const Chunk& form);

}  // namespace tessary
