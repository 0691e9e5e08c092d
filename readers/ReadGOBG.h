#pragma once

#include "base/LoadContext.h"
#include "readers/MeshRecords.h"

namespace tessary {

// A NRML GOBG mesh; the stream stands after its typed header. A texture
// number past the last entry of the texture-group table (of
// `textureGroupCount` entries) is brought down by that last entry's number.
// A GOBG texture group's texture number as the reader keeps it, from the
// number in the file and the texture-group table's size.
int32_t GobgTextureNumber(int32_t nMaterial, size_t textureGroupCount);

GOBGRecord ReadGOBG(LoadContext& ctx, const Chunk& chunk, size_t textureGroupCount);

}  // namespace tessary
