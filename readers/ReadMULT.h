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

// A mesh level (NRML BMSH) as a MULT's levels and a background's meshes both
// hold it. Its head after nBMSHLength, the two lengths logged before: its
// level of detail and the number of its texture groups.
void ReadBMSHHead(LoadContext& ctx, BMSHRecord& bmsh);
// Its texture groups made for their number, checked against the bytes left.
void SizeTextureGroups(HodStream& in, BMSHRecord& bmsh);
// A texture group's head: its texture number (the material it uses), its
// vertex format and its vertex count.
void ReadTextureGroupHead(HodStream& in, TextureGroupRecord& group);

}  // namespace tessary
