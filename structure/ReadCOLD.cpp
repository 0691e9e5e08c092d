/*
 * Reads consecutive FORM COLD chunks, taking name, box, sphere and triangles in one fixed order.
 * Each form replaces the record in the load's tables, so the last one of the run remains. The
 * first other header ends the run and is handed back to the stream for the next reader.
 */
#include "structure/ReadCOLD.h"

#include "core/DebugLog.h"
#include "structure/BoundingBlocks.h"
#include "structure/StructureRead.h"

namespace tessary {

void ReadCOLD(LoadContext& ctx) {
    ReaderScope scope(ctx, "ReadCOLD");
    HodStream& in = ctx.fileNo;
    ColdRecord& cold = ctx.tables.structure.COLD;
    for (;;) {
        const TypedHeader h = in.PeekReadTypedHeader();
        DebugPrint(ctx, "ReadCOLD: ", h.sId, " | ", h.sType);
        if (!h.Is("FORM", "COLD")) {
            // The peek moved past id, length and type, 4 bytes each, so the whole header is given
            // back.
            in.StepBack(12);
            DebugPrint(ctx, "ReadCOLD: ", in.Position());
            return;
        }
        DebugPrint(ctx, "-------FORM COLD---------");
        cold = ColdRecord{};
        cold.sFORM = h.sId;
        // Kept as read; this loop does not use it to find the next form, so the reads below must
        // consume the form exactly.
        cold.nLength = h.nLength;
        cold.sCOLD = h.sType;
        int32_t nameLength = 0;
        cold.sName = ReadCountedName32(in, nameLength, "nNameLength");
        DebugPrint(ctx, "Name=", cold.sName);

        BoundingBox& box = cold.BBOX;
        // The id is stored without being compared, so the box must come right after the name.
        box.sBBOX = in.ReadId();
        box.nBBOXLength = in.ReadLong();
        box.Min = ReadCoord(in);
        box.Max = ReadCoord(in);
        DebugPrint(ctx, "BBOX.sBBOX=", box.sBBOX);
        DebugPrint(ctx, "BBOX.nBBOXLength=", SwapLong(box.nBBOXLength));
        DebugPrint(ctx, "BBOX.Min=", box.Min.x, " | ", box.Min.y, " | ", box.Min.z);
        DebugPrint(ctx, "BBOX.Max=", box.Max.x, " | ", box.Max.y, " | ", box.Max.z);

        BoundingSphere& sphere = cold.BSPH;
        sphere.sBBOX = in.ReadId();
        sphere.nBSPHLength = in.ReadLong();
        for (float& f : sphere.sphere) f = in.ReadSingle();
        DebugPrint(ctx, "BSPH.sBBOX=", sphere.sBBOX);
        DebugPrint(ctx, "BSPH.nBSPHLength=", SwapLong(sphere.nBSPHLength));
        DebugPrint(ctx, "BSPH=", sphere.sphere[0], " | ", sphere.sphere[1], " | ", sphere.sphere[2], " | ",
                   sphere.sphere[3]);

        TriangleBlock& tris = cold.TRIS;
        tris.sTRISVNRM = in.ReadId();
        tris.nValue = in.ReadLong();
        ReadTriangleBody(ctx, tris, false);
        DebugPrint(ctx, "TRIS.sTRISVNRM=", tris.sTRISVNRM);
        DebugPrint(ctx, "TRIS.nNumVertices=", tris.nNumVertices);
        LogIndexThirds(ctx, "TRIS.nNumIndexes=", tris.nNumIndexes);
    }
}

}  // namespace tessary
