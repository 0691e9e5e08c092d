/*
 * Reads a form into one record in file order: a description with name and parent, a box, a sphere,
 * two triangle blocks and last a chunk of 16-bit indexes. The calls must keep this order, as they
 * all advance the stream held in ctx. The name has to be known before the triangle blocks, which
 * are given it. Length fields stay in the record as read and pass through SwapLong where their
 * number is needed.
 */
#include "readers/ReadBSRM.h"

#include <string>

#include "base/DebugLog.h"
#include "base/NumberFormat.h"
#include "readers/BoundingBlocks.h"
#include "readers/Chunks.h"
#include "readers/StructureRead.h"

namespace tessary {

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
    // Logged once the description has been read, so a read that fails inside it leaves none of
    // these lines.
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

    ReadBoundingBox(ctx, bsrm.BBOX, BoundedForm::BattleScar, "ReadBSRM");
    ReadBoundingSphere(ctx, bsrm.BSPH, BoundedForm::BattleScar, "ReadBSRM");
    ReadTriangleBlock(ctx, bsrm.TRIS, BoundedForm::BattleScar, "ReadBSRM", "TRIS", bsrm.sName);
    ReadTriangleBlock(ctx, bsrm.VNRM, BoundedForm::BattleScar, "ReadBSRM", "VNRM", bsrm.sName);

    // The one block whose size comes from its length: after the type id,
    // a 32-bit value, three flag words and the 16-bit indexes.
    SsubBlock& ssub = bsrm.SSUB;
    // Declared outside the lambda and kept unrounded, because the log line after the chunk prints
    // it.
    double indexes = 0;
    ssub.rest = ReadInnerRest(ctx, "ReadBSRM", [&] {
        ssub.sNRML = in.ReadId();
        ssub.nNRMLLength = in.ReadLong();
        ssub.sSSUB = in.ReadId();
        ssub.nValue = in.ReadLong();
        for (int32_t& f : ssub.nFlags) f = in.ReadLong();
        // The length covers the type id (4 bytes), the value (4) and the three flag words (12), so
        // 20 comes off and the rest is 2 bytes an index: a length of 40 gives 10 indexes.
        indexes = (static_cast<double>(SwapLong(ssub.nNRMLLength)) - 20.0) / 2.0;
        const double numIndexes = RoundHalfEven(indexes);
        // Relies on Fail not returning, as a negative count would otherwise go on to TableSize.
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
