#pragma once

#include <cstdint>
#include <vector>

#include "core/LoadContext.h"
#include "meshes/MeshTables.h"
#include "meshes/ObjExport.h"

namespace tessary {

// Bytes per vertex for a texture group's vertex format: 40, and 12 more for
// each of the tangent (0x2000) and binormal (0x4000) bits.
int64_t MeshVertexSize(int32_t format);

// Reads the vertices of one texture group and writes the "v", "vn", "vt"
// lines of each to `obj` when it is given.
MeshVertexRecords ReadMeshVertices(LoadContext& ctx, int32_t format, int32_t nNumVertices, ObjWriter* obj,
                                   bool reverseUV);

}  // namespace tessary
