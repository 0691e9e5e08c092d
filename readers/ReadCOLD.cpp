/*
 * Reads a form into one record: a name, then a box, a sphere and one triangle block. The name
 * stands directly in the form, not in an inner chunk, and is read first because the triangle block
 * is given it. The collision kind passed to the block readers tells them which form they are in.
 */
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

    ReadBoundingBox(ctx, cold.BBOX, BoundedForm::Collision, "ReadCOLD");
    ReadBoundingSphere(ctx, cold.BSPH, BoundedForm::Collision, "ReadCOLD");
    ReadTriangleBlock(ctx, cold.TRIS, BoundedForm::Collision, "ReadCOLD", "TRIS", cold.sName);
    return cold;
}

}  // namespace tessary
