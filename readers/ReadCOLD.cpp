#include "readers/ReadCOLD.h"

#include "base/DebugLog.h"
#include "readers/BoundingBlocks.h"
#include "readers/Chunks.h"
#include "readers/StructureRead.h"

namespace tessary {

ColdRecord ReadCOLD(LoadContext& ctx, const Chunk& form) {
    ReaderScope scope(ctx, "ReadCOLD");
    HodStream& in = ctx.stream;
    DebugPrint(ctx, "-------FORM COLD---------");
    ColdRecord cold;
    cold.sFORM = form.sId;
    cold.nLength = form.nLength;
    cold.sCOLD = form.sType;
    cold.offset = form.start;
    cold.sName = ReadCountedName32(in, cold.nNameLength, "nNameLength");
    cold.nameBytes = in.JustRead(cold.nNameLength);
    DebugPrint(ctx, "Name=", cold.sName);

    BoundingBox& box = cold.BBOX;
    box.rest = ReadInnerRest(ctx, "ReadCOLD", [&] {
        box.sBBOX = in.ReadId();
        box.nBBOXLength = in.ReadLong();
        box.Min = ReadCoord(in);
        box.Max = ReadCoord(in);
    });
    DebugPrint(ctx, "BBOX.sBBOX=", box.sBBOX);
    DebugPrint(ctx, "BBOX.nBBOXLength=", SwapLong(box.nBBOXLength));
    DebugPrint(ctx, "BBOX.Min=", box.Min.x, " | ", box.Min.y, " | ", box.Min.z);
    DebugPrint(ctx, "BBOX.Max=", box.Max.x, " | ", box.Max.y, " | ", box.Max.z);

    BoundingSphere& sphere = cold.BSPH;
    sphere.rest = ReadInnerRest(ctx, "ReadCOLD", [&] {
        sphere.sBBOX = in.ReadId();
        sphere.nBSPHLength = in.ReadLong();
        for (float& f : sphere.sphere) f = in.ReadSingle();
    });
    DebugPrint(ctx, "BSPH.sBBOX=", sphere.sBBOX);
    DebugPrint(ctx, "BSPH.nBSPHLength=", SwapLong(sphere.nBSPHLength));
    DebugPrint(ctx, "BSPH=", sphere.sphere[0], " | ", sphere.sphere[1], " | ", sphere.sphere[2], " | ",
               sphere.sphere[3]);

    TriangleBlock& tris = cold.TRIS;
    tris.rest = ReadInnerRest(ctx, "ReadCOLD", [&] {
        tris.sTRISVNRM = in.ReadId();
        tris.nValue = in.ReadLong();
        ReadTriangleBody(ctx, tris, false);
    });
    DebugPrint(ctx, "TRIS.sTRISVNRM=", tris.sTRISVNRM);
    DebugPrint(ctx, "TRIS.nNumVertices=", tris.nNumVertices);
    LogIndexThirds(ctx, "TRIS.nNumIndexes=", tris.nNumIndexes);
    LogTrianglesPast(ctx, "TRIS", cold.sName, tris.triangles, tris.vertices.size());
    return cold;
}

}  // namespace tessary
