#pragma once

#include <string>
#include <string_view>

#include "base/LoadContext.h"
#include "readers/StructureRecords.h"

namespace tessary {

// The blocks the COLD and BSRM forms share. `counts16` selects the 16-bit
// loop counts of the bounded parts; collision data counts with 32 bits.

// Vertices (three floats each) and triangles (three 16-bit indexes each) of
// a triangle block, from its vertex count on; the triangle count is the
// index count / 3, rounded to the nearest whole number.
void ReadTriangleBody(LoadContext& ctx, TriangleBlock& block, bool counts16);

// One log line when triangles of a table (TRIS, VNRM, a glow mesh's) have a
// corner past the table's `vertexCount` vertices: how many, of how many.
void LogTrianglesPast(LoadContext& ctx, std::string_view table, std::string_view name,
                      const Triangle16Records& triangles, size_t vertexCount);

// "<prefix>nNumIndexes=" and the index count / 3 in the double form.
void LogIndexThirds(LoadContext& ctx, std::string_view label, int32_t nNumIndexes);

// The form whose bounding box, sphere and triangle blocks are read: in FORM
// COLD each block is a chunk of its own id with 32-bit counts; in FORM BSRM
// each stands in an NRML chunk (its id and length first, the block's id as
// the chunk's type) with 16-bit counts.
enum class BoundedForm { Collision, BattleScar };

// The BBOX, BSPH and TRIS or VNRM block that starts at the stream's
// position, read as an inner chunk of the form (`reader` names the form's
// reader in its log lines) and logged; `table` ("TRIS", "VNRM") and `name`
// (the form's) name a triangle block in its log lines.
void ReadBoundingBox(LoadContext& ctx, BoundingBox& box, BoundedForm form, const char* reader);
void ReadBoundingSphere(LoadContext& ctx, BoundingSphere& sphere, BoundedForm form, const char* reader);
void ReadTriangleBlock(LoadContext& ctx, TriangleBlock& block, BoundedForm form, const char* reader,
                       const std::string& table, std::string_view name);

}  // namespace tessary
