/*
 * Reads the box, sphere and triangle blocks that both forms hold and logs their fields. The two
 * layouts differ only in two leading fields and in the limit put on the counts, so one flag taken
 * from the form steers each block reader. Each block reader hands its field reads to ReadInnerRest
 * as a lambda, keeps the result in `rest` and logs once the reads are over. Chunk lengths stay in
 * the record as read and are swapped for the log alone.
 */
#include "readers/BoundingBlocks.h"

#include "base/DebugLog.h"
#include "base/NumberFormat.h"
#include "readers/StructureRead.h"

namespace tessary {

// Each count stands right before the bytes it sizes, so these reads cannot change places. A
// negative vertex count goes to Fail before it can size a table.
void ReadTriangleBody(LoadContext& ctx, TriangleBlock& block, bool counts16) {
    HodStream& in = ctx.stream;
    block.nNumVertices = in.ReadLong();
    if (block.nNumVertices < 0) in.Fail("nNumVertices=" + std::to_string(block.nNumVertices) + " is negative");
    if (counts16) in.CheckCount16(block.nNumVertices, "nNumVertices");
    block.vertices = CoordRecords(in.ReadBytes(12 * static_cast<int64_t>(TableSize(in, block.nNumVertices, 12, "nNumVertices"))));
    block.nNumIndexes = in.ReadLong();
    // Dividing by 3.0 keeps the fraction for the rounding: 7 indexes give 2.33, so 2 triangles and
    // 12 bytes; 8 give 2.67, so 3 triangles and 18 bytes.
    const double numTriangles = RoundHalfEven(block.nNumIndexes / 3.0);
    if (numTriangles < 0) in.Fail("nNumIndexes=" + std::to_string(block.nNumIndexes) + " is negative");
    // The 16-bit limit is put to the triangle count, not to the index count, which may be about
    // three times as large.
    if (counts16) in.CheckCount16(static_cast<int64_t>(numTriangles), "triangle count");
    block.triangles = Triangle16Records(
        in.ReadBytes(6 * static_cast<int64_t>(TableSize(in, static_cast<int64_t>(numTriangles), 6, "triangle count"))));
}

// Only reports: the triangles stay in the table as read.
void LogTrianglesPast(LoadContext& ctx, std::string_view table, std::string_view name,
                      const Triangle16Records& triangles, size_t vertexCount) {
    const size_t past = TrianglesPast(triangles, vertexCount);
    if (past == 0) return;
    DebugPrint(ctx, ctx.reader, ": ", table, " of \"", name, "\": ", past, " of ", triangles.size(),
               past == 1 ? " triangles has a corner past its " : " triangles have a corner past its ", vertexCount,
               vertexCount == 1 ? " vertex" : " vertices", past == 1 ? " and is left out" : " and are left out");
}

// The quotient is logged unrounded, so 8 indexes show as about 2.67 where ReadTriangleBody takes 3
// triangles.
void LogIndexThirds(LoadContext& ctx, std::string_view label, int32_t nNumIndexes) {
    DebugPrint(ctx, label, static_cast<double>(nNumIndexes) / 3.0);
}

void ReadBoundingBox(LoadContext& ctx, BoundingBox& box, BoundedForm form, const char* reader) {
    HodStream& in = ctx.stream;
    const bool nrml = form == BoundedForm::BattleScar;
    box.rest = ReadInnerRest(ctx, reader, [&] {
        if (nrml) {
            box.sNRML = in.ReadId();
            box.nLength = in.ReadLong();
        }
        box.sBBOX = in.ReadId();
        box.nBBOXLength = in.ReadLong();
        box.Min = ReadCoord(in);
        box.Max = ReadCoord(in);
    });
    if (nrml) {
        DebugPrint(ctx, "BBOX.sNRML=", box.sNRML);
        DebugPrint(ctx, "BBOX.nLength=", SwapLong(box.nLength));
    }
    DebugPrint(ctx, "BBOX.sBBOX=", box.sBBOX);
    DebugPrint(ctx, "BBOX.nBBOXLength=", SwapLong(box.nBBOXLength));
    DebugPrint(ctx, "BBOX.Min=", box.Min.x, " | ", box.Min.y, " | ", box.Min.z);
    DebugPrint(ctx, "BBOX.Max=", box.Max.x, " | ", box.Max.y, " | ", box.Max.z);
}

void ReadBoundingSphere(LoadContext& ctx, BoundingSphere& sphere, BoundedForm form, const char* reader) {
    HodStream& in = ctx.stream;
    const bool nrml = form == BoundedForm::BattleScar;
    sphere.rest = ReadInnerRest(ctx, reader, [&] {
        if (nrml) {
            sphere.sNRML = in.ReadId();
            sphere.nLength = in.ReadLong();
        }
        // The sphere's block id goes into a field called sBBOX, as a box's does.
        sphere.sBBOX = in.ReadId();
        sphere.nBSPHLength = in.ReadLong();
        for (float& f : sphere.sphere) f = in.ReadSingle();
    });
    if (nrml) {
        DebugPrint(ctx, "BSPH.sNRML=", sphere.sNRML);
        DebugPrint(ctx, "BSPH.nLength=", SwapLong(sphere.nLength));
    }
    DebugPrint(ctx, "BSPH.sBBOX=", sphere.sBBOX);
    DebugPrint(ctx, "BSPH.nBSPHLength=", SwapLong(sphere.nBSPHLength));
    DebugPrint(ctx, "BSPH=", sphere.sphere[0], " | ", sphere.sphere[1], " | ", sphere.sphere[2], " | ",
               sphere.sphere[3]);
}

void ReadTriangleBlock(LoadContext& ctx, TriangleBlock& block, BoundedForm form, const char* reader,
                       const std::string& table, std::string_view name) {
    HodStream& in = ctx.stream;
    const bool nrml = form == BoundedForm::BattleScar;
    block.rest = ReadInnerRest(ctx, reader, [&] {
        if (nrml) {
            block.sNRML = in.ReadId();
            block.nLength = in.ReadLong();
        }
        block.sTRISVNRM = in.ReadId();
        block.nValue = in.ReadLong();
        // The form's flag doubles as `counts16`: only the BattleScar form has its counts checked
        // against 16 bits.
        ReadTriangleBody(ctx, block, nrml);
    });
    const std::string prefix = table + ".";
    if (nrml) {
        DebugPrint(ctx, prefix, "sNRML=", block.sNRML);
        DebugPrint(ctx, prefix, "nLength=", SwapLong(block.nLength));
    }
    DebugPrint(ctx, prefix, "sTRISVNRM=", block.sTRISVNRM);
    DebugPrint(ctx, prefix, "nNumVertices=", block.nNumVertices);
    LogIndexThirds(ctx, prefix + "nNumIndexes=", block.nNumIndexes);
    LogTrianglesPast(ctx, table, name, block.triangles, block.vertices.size());
}

}  // namespace tessary
