#pragma once

#include <cstdint>
#include <string>

#include "base/LoadContext.h"
#include "readers/MeshRecords.h"
#include "readers/TextureRecords.h"

namespace tessary {

// "<stem>_background<N>_lod<LoD to Extract>.obj" and its ".mtl".
std::string BackgroundObjName(const LoadContext& ctx, int32_t ordinal);
std::string BackgroundMtlName(const LoadContext& ctx, int32_t ordinal);

// The OBJ file of the `ordinal`th background mesh when "Extract Objects" is
// ticked and its level is the one "LoD to Extract" names: a group per
// texture group, each vertex "v x y z r g b" (its colour as the game adds
// it, 0..1, the alpha left out), "vt" and "vn" where its format has them;
// with the file's textures, the MTL file beside it as for a MULT mesh.
void ExportBackgroundMesh(LoadContext& ctx, const BMSHRecord& mesh, int32_t ordinal, const TextureTables& textures);

}  // namespace tessary
