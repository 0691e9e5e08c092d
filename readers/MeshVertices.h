#pragma once

#include <cstdint>

#include "base/LoadContext.h"
#include "readers/MeshRecords.h"

namespace tessary {

// Bytes per vertex for a texture group's vertex format: 40, and 12 more for
// each of the tangent (0x2000) and binormal (0x4000) bits.
int64_t MeshVertexSize(int32_t format);

// Reads the vertex records of one texture group as a view of the file's bytes.
MeshVertexRecords ReadMeshVertices(LoadContext& ctx, int32_t format, int32_t nNumVertices);

}  // namespace tessary
