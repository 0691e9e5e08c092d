#pragma once

#include "base/LoadContext.h"
#include "readers/MeshRecords.h"

namespace tessary {

// A NRML MULT mesh: every level of detail with every texture group. The
// stream stands after the chunk's typed header.
MULTRecord ReadMULT(LoadContext& ctx, const Chunk& chunk, int32_t ordinal);

// A texture group's texture number as the reader keeps it: one past the
// level's texture-group count is brought down to the count - 1.
int32_t MultTextureNumber(int32_t nMaterial, int32_t nTextureGroups);

// The level-of-detail number as the 16-bit value that is compared with "LoD to Extract".
int16_t LoDNumber(const LoadContext& ctx, int32_t nLoD);

}  // namespace tessary
