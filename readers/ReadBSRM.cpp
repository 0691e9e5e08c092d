#include "readers/ReadBSRM.h"

#include <string>

#include "base/DebugLog.h"
#include "base/NumberFormat.h"
#include "readers/BoundingBlocks.h"
#include "readers/Chunks.h"
#include "readers/StructureRead.h"

namespace tessary {

namespace {

void ReadTriangleBlock(LoadContext& ctx, TriangleBlock& block, const std::string& prefix, const std::string& name) {
    HodStream& in = ctx.stream;
    block.rest = ReadInnerRest(ctx, "ReadBSRM", [&] {
        block.sNRML = in.ReadId();
        block.nLength = in.ReadLong();
        block.sTRISVNRM = in.ReadId();
        block.nValue = in.ReadLong();
        ReadTriangleBody(ctx, block, true);
    });
    DebugPrint(ctx, prefix, "sNRML=", block.sNRML);
    DebugPrint(ctx, prefix, "nLength=", SwapLong(block.nLength));
    DebugPrint(ctx, prefix, "sTRISVNRM=", block.sTRISVNRM);
    DebugPrint(ctx, prefix, "nNumVertices=", block.nNumVertices);
    LogIndexThirds(ctx, prefix + "nNumIndexes=", block.nNumIndexes);
    LogTrianglesPast(ctx, prefix.substr(0, prefix.size() - 1), name, block.triangles, block.vertices.size());
}

}  // namespace

BsrmRecord ReadBSRM(LoadContext& ctx, const Chunk& form) {
    ReaderScope scope(ctx, "ReadBSRM");
    HodStream& in = ctx.stream;
    DebugPrint(ctx, "-------FORM BSRM---------");
    BsrmRecord bsrm;
    bsrm.sFORM = form.sId;
    bsrm.nBSRMLength = form.nLength;
    bsrm.sBSRM = form.sType;
    bsrm.offset = form.start;
    bsrm.descRest = ReadInnerRest(ctx, "ReadBSRM", [&] {
        bsrm.sNRML = in.ReadId();
        bsrm.nDESCLength = in.ReadLong();
        bsrm.sDESC = in.ReadId();
        bsrm.nUnknown1 = in.ReadLong();
        bsrm.sName = in.ReadCountedName(bsrm.nNameLength, "nNameLength");
        bsrm.nameBytes = in.JustRead(bsrm.nNameLength);
        bsrm.sParent = in.ReadCountedName(bsrm.nParentLength, "nParentLength");
        bsrm.parentBytes = in.JustRead(bsrm.nParentLength);
        bsrm.nUnknown2 = in.ReadLong();
    });
    DebugPrint(ctx, "sFORM=", bsrm.sFORM);
    DebugPrint(ctx, "BSRM Length=", SwapLong(bsrm.nBSRMLength));
    DebugPrint(ctx, "sBSRM=", bsrm.sBSRM);
    DebugPrint(ctx, "sNRML=", bsrm.sNRML);
    DebugPrint(ctx, "DESC Length=", SwapLong(bsrm.nDESCLength));
    DebugPrint(ctx, "sDESC=", bsrm.sDESC);
    DebugPrint(ctx, "nUnknown1=", SwapLong(bsrm.nUnknown1));
    DebugPrint(ctx, "Name Length=", bsrm.nNameLength, ", Name=", bsrm.sName);
    DebugPrint(ctx, "Parent Length=", bsrm.nParentLength, ", Parent=", bsrm.sParent);
    DebugPrint(ctx, "nUnknown2=", bsrm.nUnknown2);

    BoundingBox& box = bsrm.BBOX;
    box.rest = ReadInnerRest(ctx, "ReadBSRM", [&] {
        box.sNRML = in.ReadId();
        box.nLength = in.ReadLong();
        box.sBBOX = in.ReadId();
        box.nBBOXLength = in.ReadLong();
        box.Min = ReadCoord(in);
        box.Max = ReadCoord(in);
    });
    DebugPrint(ctx, "BBOX.sNRML=", box.sNRML);
    DebugPrint(ctx, "BBOX.nLength=", SwapLong(box.nLength));
    DebugPrint(ctx, "BBOX.sBBOX=", box.sBBOX);
    DebugPrint(ctx, "BBOX.nBBOXLength=", SwapLong(box.nBBOXLength));
    DebugPrint(ctx, "BBOX.Min=", box.Min.x, " | ", box.Min.y, " | ", box.Min.z);
    DebugPrint(ctx, "BBOX.Max=", box.Max.x, " | ", box.Max.y, " | ", box.Max.z);

    BoundingSphere& sphere = bsrm.BSPH;
    sphere.rest = ReadInnerRest(ctx, "ReadBSRM", [&] {
        sphere.sNRML = in.ReadId();
        sphere.nLength = in.ReadLong();
        sphere.sBBOX = in.ReadId();
        sphere.nBSPHLength = in.ReadLong();
        for (float& f : sphere.sphere) f = in.ReadSingle();
    });
    DebugPrint(ctx, "BSPH.sNRML=", sphere.sNRML);
    DebugPrint(ctx, "BSPH.nLength=", SwapLong(sphere.nLength));
    DebugPrint(ctx, "BSPH.sBBOX=", sphere.sBBOX);
    DebugPrint(ctx, "BSPH.nBSPHLength=", SwapLong(sphere.nBSPHLength));
    DebugPrint(ctx, "BSPH=", sphere.sphere[0], " | ", sphere.sphere[1], " | ", sphere.sphere[2], " | ",
               sphere.sphere[3]);

    ReadTriangleBlock(ctx, bsrm.TRIS, "TRIS.", bsrm.sName);
    ReadTriangleBlock(ctx, bsrm.VNRM, "VNRM.", bsrm.sName);

    // The one block whose size comes from its length: after the type id,
    // a 32-bit value, three flag words and the 16-bit indexes.
    SsubBlock& ssub = bsrm.SSUB;
    double indexes = 0;
    ssub.rest = ReadInnerRest(ctx, "ReadBSRM", [&] {
        ssub.sNRML = in.ReadId();
        ssub.nNRMLLength = in.ReadLong();
        ssub.sSSUB = in.ReadId();
        ssub.nValue = in.ReadLong();
        for (int32_t& f : ssub.nFlags) f = in.ReadLong();
        indexes = (static_cast<double>(SwapLong(ssub.nNRMLLength)) - 20.0) / 2.0;
        const double numIndexes = RoundHalfEven(indexes);
        if (numIndexes < 0)
            in.Fail("SSUB length " + std::to_string(SwapLong(ssub.nNRMLLength)) + " is too short for its fields");
        ssub.indexes = Index16Records(
            in.ReadBytes(2 * static_cast<int64_t>(TableSize(in, static_cast<int64_t>(numIndexes), 2, "SSUB index count"))));
    });
    DebugPrint(ctx, "SSUB.sNRML=", ssub.sNRML);
    DebugPrint(ctx, "SSUB.nNRMLLength=", SwapLong(ssub.nNRMLLength));
    DebugPrint(ctx, "SSUB.sSSUB=", ssub.sSSUB);
    DebugPrint(ctx, "SSUB.nFlags= ", ssub.nFlags[0], " | ", ssub.nFlags[1], " | ", ssub.nFlags[2]);
    DebugPrint(ctx, "SSUB.nIndexes=", indexes);
    return bsrm;
}

}  // namespace tessary
