/*
 * Reads a mesh with several levels of detail, from its names through each level down to the
 * vertices and index groups of every texture group. The record's tables are sized from counts in
 * the stream before they are filled, and each count is first checked against the bytes left. The
 * smaller functions each take one step of a level and rely on the stream standing exactly where
 * the step before ended.
 */
#include "readers/ReadMULT.h"

#include "base/DebugLog.h"
#include "base/NumberFormat.h"
#include "readers/IndexGroups.h"
#include "readers/MeshVertices.h"

namespace tessary {

int16_t LoDNumber(const LoadContext& ctx, int32_t nLoD) {
    // Fail does not return, so the cast below only sees values from -32768 to 32767; a level of
    // 40000 ends the reading.
    if (nLoD > INT16_MAX || nLoD < INT16_MIN)
        ctx.stream.Fail("overflow: nLoD=" + FormatInt(nLoD) + " does not fit the 16-bit level number");
    return static_cast<int16_t>(nLoD);
}

// With 4 groups, 6 becomes 3 and 2 stays 2. ReadMULT calls this only inside a level that has
// groups, so the count is at least 1 there. Negative numbers pass through unchanged.
int32_t MultTextureNumber(int32_t nMaterial, int32_t nTextureGroups) {
    return nMaterial > nTextureGroups ? nTextureGroups - 1 : nMaterial;
}

void ReadBMSHHead(LoadContext& ctx, BMSHRecord& bmsh) {
    HodStream& in = ctx.stream;
    DebugPrint(ctx, bmsh.sNRML, " Length=", SwapLong(bmsh.nLength));
    DebugPrint(ctx, bmsh.sBMSH, " Length=", SwapLong(bmsh.nBMSHLength));
    bmsh.nLoD = in.ReadLong();
    bmsh.nTextureGroups = in.ReadLong();
    // The returned number is not needed here; the call stops a level number that is too large
    // before it is logged.
    LoDNumber(ctx, bmsh.nLoD);
    DebugPrint(ctx, "LoD=", bmsh.nLoD, " | ", "Texture Groups=", bmsh.nTextureGroups);
}

void SizeTextureGroups(HodStream& in, BMSHRecord& bmsh) {
    // A negative count gives an empty table, and the number from the file stays in nTextureGroups.
    const int32_t numGroups = in.CheckCount16(bmsh.nTextureGroups > 0 ? bmsh.nTextureGroups : 0, "nTextureGroups");
    in.RequireRecords(numGroups, 14, "nTextureGroups");
    bmsh.groups.resize(static_cast<size_t>(numGroups));
}

void ReadTextureGroupHead(HodStream& in, TextureGroupRecord& group) {
    group.nTexture = in.ReadLong();
    // Keeps the number as the file has it; callers may then replace nTexture with a mapped one.
    group.nMaterial = group.nTexture;
    group.nUnknown = in.ReadLong();
    group.nNumVertices = in.ReadLong();
}

MULTRecord ReadMULT(LoadContext& ctx, const Chunk& chunk, int32_t ordinal) {
    ReaderScope scope(ctx, "ReadMULT");
    HodStream& in = ctx.stream;
    MULTRecord mult;
    mult.nOrdinal = ordinal;
    mult.sNRML = chunk.sId;
    mult.nLength = chunk.nLength;
    mult.sMULT = chunk.sType;
    mult.offset = chunk.start;

    mult.nMULTLength = in.ReadLong();
    mult.sMULTName = in.ReadCountedName(mult.nMULTNameLength, "nMULTNameLength");
    mult.multNameBytes = in.JustRead(mult.nMULTNameLength);
    mult.sName = in.ReadCountedName(mult.nNameLength, "nNameLength");
    mult.nameBytes = in.JustRead(mult.nNameLength);
    DebugPrint(ctx, mult.sNRML, " Length=", SwapLong(mult.nLength));
    DebugPrint(ctx, mult.sMULT, " Length=", SwapLong(mult.nMULTLength));
    DebugPrint(ctx, "MULT Name Length=", mult.nMULTNameLength);
    DebugPrint(ctx, mult.sMULTName);
    DebugPrint(ctx, "Name Length=", mult.nNameLength);
    DebugPrint(ctx, mult.sName);

    mult.nNumBMSH = in.ReadLong();
    DebugPrint(ctx, "Num BMSH=", mult.nNumBMSH);
    const int32_t numBMSH = in.CheckCount16(mult.nNumBMSH > 0 ? mult.nNumBMSH : 0, "nNumBMSH");
    // A level without groups takes 24 bytes: two ids, two lengths, the level of detail and the
    // group count, 4 bytes each.
    in.RequireRecords(numBMSH, 24, "nNumBMSH");
    mult.BMSH.resize(static_cast<size_t>(numBMSH));

    for (BMSHRecord& bmsh : mult.BMSH) {
        bmsh.sNRML = in.ReadId();
        bmsh.nLength = in.ReadLong();
        // Taken after nLength, so lengthAsRead covers what follows that field: 16 bytes for a
        // level without groups.
        const int64_t lengthFrom = in.Offset();
        bmsh.sBMSH = in.ReadId();
        bmsh.nBMSHLength = in.ReadLong();
        ReadBMSHHead(ctx, bmsh);

        SizeTextureGroups(in, bmsh);
        for (size_t g = 1; g <= bmsh.groups.size(); ++g) {
            TextureGroupRecord& group = bmsh.groups[g - 1];
            ReadTextureGroupHead(in, group);
            group.nTexture = MultTextureNumber(group.nMaterial, bmsh.nTextureGroups);
            DebugPrint(ctx, "g group", g);
            DebugPrint(ctx, "Texture=", group.nTexture, " | ", group.nUnknown, " | ", "Vertex Indexes=",
                       group.nNumVertices);
            // The vertices stand before the index groups in the stream, and their size depends on
            // the format and count just read.
            group.Vertices = ReadMeshVertices(ctx, group.nUnknown, group.nNumVertices);
            ReadIndexGroups(ctx, group);
            // Logs one more than the number of index groups read, so 2 groups give 3.
            DebugPrint(ctx, "nIndexGroup=", static_cast<int32_t>(group.indexGroups.size()) + 1);
        }
        bmsh.lengthAsRead = in.Offset() - lengthFrom;
    }
    return mult;
}

}  // namespace tessary
