#pragma once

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

}  // namespace tessary
