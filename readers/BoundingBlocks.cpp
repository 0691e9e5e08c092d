#include "readers/BoundingBlocks.h"

#include "base/DebugLog.h"
#include "base/NumberFormat.h"
#include "readers/StructureRead.h"

namespace tessary {

void ReadTriangleBody(LoadContext& ctx, TriangleBlock& block, bool counts16) {
    HodStream& in = ctx.stream;
    block.nNumVertices = in.ReadLong();
    if (block.nNumVertices < 0) in.Fail("nNumVertices=" + std::to_string(block.nNumVertices) + " is negative");
    if (counts16) in.CheckCount16(block.nNumVertices, "nNumVertices");
    block.vertices = CoordRecords(in.ReadBytes(12 * static_cast<int64_t>(TableSize(in, block.nNumVertices, 12, "nNumVertices"))));
    block.nNumIndexes = in.ReadLong();
    const double numTriangles = RoundHalfEven(block.nNumIndexes / 3.0);
    if (numTriangles < 0) in.Fail("nNumIndexes=" + std::to_string(block.nNumIndexes) + " is negative");
    if (counts16) in.CheckCount16(static_cast<int64_t>(numTriangles), "triangle count");
    block.triangles = Triangle16Records(
        in.ReadBytes(6 * static_cast<int64_t>(TableSize(in, static_cast<int64_t>(numTriangles), 6, "triangle count"))));
}

void LogTrianglesPast(LoadContext& ctx, std::string_view table, std::string_view name,
                      const Triangle16Records& triangles, size_t vertexCount) {
    const size_t past = TrianglesPast(triangles, vertexCount);
    if (past == 0) return;
    DebugPrint(ctx, ctx.reader, ": ", table, " of \"", name, "\": ", past, " of ", triangles.size(),
               past == 1 ? " triangles has a corner past its " : " triangles have a corner past its ", vertexCount,
               vertexCount == 1 ? " vertex" : " vertices", past == 1 ? " and is left out" : " and are left out");
}

void LogIndexThirds(LoadContext& ctx, std::string_view label, int32_t nNumIndexes) {
    DebugPrint(ctx, label, static_cast<double>(nNumIndexes) / 3.0);
}

}  // namespace tessary
