/*
 * Reads a form made of two inner chunks into one record: first the name, parent and level, then a
 * mesh with its vertices and triangles. Both are read through ReadInnerRest, which gives back what
 * is stored as the chunk's rest. Vertices are sized by MeshVertexSize from the format in the mesh
 * head, and the index head stands right behind them. Once both chunks are read, the triangles are
 * compared with the number of vertices.
 */
#include "readers/ReadGLOW.h"

#include "base/DebugLog.h"
#include "base/NumberFormat.h"
#include "readers/BoundingBlocks.h"
#include "readers/MeshVertices.h"
#include "readers/Chunks.h"
#include "readers/StructureRead.h"

namespace tessary {

namespace {

}  // namespace

GlowRecord ReadGLOW(LoadContext& ctx, const Chunk& form) {
    ReaderScope scope(ctx, "ReadGLOW");
    HodStream& in = ctx.stream;
    DebugPrint(ctx, "-------FORM GLOW---------");
    GlowRecord g;
    g.sFORM = form.sId;
    g.nGLOWLength = form.nLength;
    g.sGLOW = form.sType;
    g.offset = form.start;
    g.infoRest = ReadInnerRest(ctx, "ReadGLOW", [&] {
        g.sNRMLINFO = in.ReadId();
        g.nNRMLINFOLength = in.ReadLong();
        g.sINFO = in.ReadId();
        g.nUnknown1 = in.ReadLong();
        g.sName = in.ReadCountedName(g.nNameLength, "nNameLength");
        g.nameBytes = in.JustRead(g.nNameLength);
        g.sParent = in.ReadCountedName(g.nParentLength, "nParentLength");
        g.parentBytes = in.JustRead(g.nParentLength);
        g.nLevel = in.ReadLong();
    });
    g.bmshRest = ReadInnerRest(ctx, "ReadGLOW", [&] {
        g.sNRMLBMSH = in.ReadId();
        g.nNRMLBMSHLength = in.ReadLong();
        g.sBMSH = in.ReadId();
        g.nUnknown3 = in.ReadLong();
        // The lines for the first chunk are written here too, so the log shows them only once this
        // second chunk's header has been read.
        DebugPrint(ctx, "sFORM=", g.sFORM);
        DebugPrint(ctx, "GLOW Length=", SwapLong(g.nGLOWLength));
        DebugPrint(ctx, "sGLOW=", g.sGLOW);
        DebugPrint(ctx, "sNRMLINFO=", g.sNRMLINFO);
        DebugPrint(ctx, "INFO Length=", SwapLong(g.nNRMLINFOLength));
        DebugPrint(ctx, "sINFO=", g.sINFO);
        DebugPrint(ctx, "nUnknown1=", SwapLong(g.nUnknown1));
        DebugPrint(ctx, "Name Length=", g.nNameLength, ", Name=", g.sName);
        DebugPrint(ctx, "Parent Length=", g.nParentLength, ", Parent=", g.sParent);
        // The level is logged under the label nUnknown2.
        DebugPrint(ctx, "nUnknown2=", g.nLevel);
        DebugPrint(ctx, "sNRMLBMSH=", g.sNRMLBMSH);
        DebugPrint(ctx, "BMSH Length=", SwapLong(g.nNRMLBMSHLength));
        DebugPrint(ctx, "sBMSH=", g.sBMSH);
        DebugPrint(ctx, "nUnknown3=", SwapLong(g.nUnknown3));

        // One texture group with one index group, its indexes taken as a
        // triangle list.
        g.nLoD = in.ReadLong();
        g.nTextureGroups = in.ReadLong();
        g.nTexture = in.ReadLong();
        g.nUnknown = in.ReadLong();
        g.nNumVertices = in.ReadLong();
        DebugPrint(ctx, g.nLoD, " | ", g.nTextureGroups, " | ", g.nTexture, " | ", g.nUnknown, " | ",
                   g.nNumVertices);
        // A negative count is an error here, whereas ReadMeshVertices takes it as zero.
        if (g.nNumVertices < 0) in.Fail("nNumVertices=" + std::to_string(g.nNumVertices) + " is negative");
        in.CheckCount16(g.nNumVertices, "nNumVertices");
        // 40 to 64 bytes, depending on the format's two optional parts. The size is needed both to
        // check the count and to split the bytes into records.
        const int64_t vertexSize = MeshVertexSize(g.nUnknown);
        const auto numVertices = static_cast<int64_t>(TableSize(in, g.nNumVertices, vertexSize, "nNumVertices"));
        g.vertices = MeshVertexRecords(in.ReadBytes(vertexSize * numVertices), static_cast<size_t>(vertexSize));

        // This head can be found only after the vertices have been consumed in full, as nothing in
        // the record gives its position.
        g.nIndexGroups = in.ReadInteger();
        g.nType = in.ReadInteger();
        g.nUnknown4 = in.ReadInteger();
        g.nNumIndexes = in.ReadLong();
        DebugPrint(ctx, g.nIndexGroups, " | ", g.nType, " | ", g.nUnknown4, " | ", g.nNumIndexes);
        // Three indexes make a triangle, so 36 indexes give 12 triangles. The division is done in
        // floating point and rounded to a whole number.
        const double numTriangles = RoundHalfEven(g.nNumIndexes / 3.0);
        if (numTriangles < 0) in.Fail("nNumIndexes=" + std::to_string(g.nNumIndexes) + " is negative");
        in.CheckCount16(static_cast<int64_t>(numTriangles), "triangle count");
        // A triangle is three 16-bit indexes, 6 bytes, so 12 triangles take 72 bytes.
        g.triangles = Triangle16Records(in.ReadBytes(
            6 * static_cast<int64_t>(TableSize(in, static_cast<int64_t>(numTriangles), 6, "triangle count"))));
    });
    // Waits until both chunks are read, as it needs the name from the first and the triangles and
    // vertex count from the second.
    LogTrianglesPast(ctx, "glow mesh", g.sName, g.triangles, g.vertices.size());
    DebugPrint(ctx, "ReadGLOW: ", in.Position());
    return g;
}

}  // namespace tessary
