/*
 * Reads one mesh that has a single level of detail into a record: two counted names, the level's
 * own header, then its texture groups. The stream carries no offsets to these parts, so every read
 * has to stay in file order. A group's head gives the format and count that its vertices are read
 * with, and its index groups follow directly. The caller supplies the size of the texture-group
 * table, which decides the texture number each group ends up with.
 */
#include "readers/ReadGOBG.h"

#include "base/DebugLog.h"
#include "base/NumberFormat.h"
#include "readers/IndexGroups.h"
#include "readers/MeshVertices.h"
#include "readers/ReadMULT.h"

namespace tessary {

int32_t GobgTextureNumber(int32_t nMaterial, size_t textureGroupCount) {
    // A file without textures has an empty table, and no last index to take off.
    const int64_t last = static_cast<int64_t>(textureGroupCount) - 1;
    // With 5 entries the last index is 4, so 4 stays 4 and 6 becomes 2. The narrowing cast cannot
    // lose anything, because this branch needs last to be below a 32-bit number.
    if (textureGroupCount > 0 && nMaterial > last) return nMaterial - static_cast<int32_t>(last);
    return nMaterial;
}

GOBGRecord ReadGOBG(LoadContext& ctx, const Chunk& chunk, size_t textureGroupCount) {
    ReaderScope scope(ctx, "ReadGOBG");
    HodStream& in = ctx.stream;
    GOBGRecord gobg;
    gobg.sNRML = chunk.sId;
    gobg.nLength = chunk.nLength;
    gobg.sGOBG = chunk.sType;
    gobg.offset = chunk.start;
    gobg.textureGroupTable = textureGroupCount;

    gobg.nGOBGLength = in.ReadLong();
    gobg.sGOBGName = in.ReadCountedName(gobg.nGOBGNameLength, "nGOBGNameLength");
    gobg.gobgNameBytes = in.JustRead(gobg.nGOBGNameLength);
    gobg.sName = in.ReadCountedName(gobg.nNameLength, "nNameLength");
    gobg.nameBytes = in.JustRead(gobg.nNameLength);
    DebugPrint(ctx, gobg.sNRML, " Length=", SwapLong(gobg.nLength));
    DebugPrint(ctx, gobg.sGOBG, " Length=", SwapLong(gobg.nGOBGLength));
    DebugPrint(ctx, "GOBG Name Length=", gobg.nGOBGNameLength);
    DebugPrint(ctx, gobg.sGOBGName);
    DebugPrint(ctx, "Name Length=", gobg.nNameLength);
    DebugPrint(ctx, gobg.sName);

    gobg.sLevelId = in.ReadId();
    gobg.nLevelLength = in.ReadLong();
    const int64_t levelFrom = in.Offset();
    gobg.sLevelType = in.ReadId();
    gobg.nLevelValue = in.ReadLong();
    DebugPrint(ctx, gobg.sLevelId, " Length=", SwapLong(gobg.nLevelLength));
    DebugPrint(ctx, gobg.sLevelType, " Length=", SwapLong(gobg.nLevelValue));

    gobg.nLoD = in.ReadLong();
    gobg.nTextureGroups = in.ReadLong();
    // Called for its range check alone: a level number outside 16 bits fails here, before its log
    // line and before any group is read.
    LoDNumber(ctx, gobg.nLoD);
    DebugPrint(ctx, "LoD=", gobg.nLoD, " | ", "Texture Groups=", gobg.nTextureGroups);

    // A negative count is taken as zero groups, while nTextureGroups keeps the number from the
    // file.
    const int32_t numGroups = in.CheckCount16(gobg.nTextureGroups > 0 ? gobg.nTextureGroups : 0, "nTextureGroups");
    // Checked before the resize, so that a damaged count cannot ask for a huge table. The three
    // head fields alone take 12 of the 14 bytes.
    in.RequireRecords(numGroups, 14, "nTextureGroups");
    gobg.groups.resize(static_cast<size_t>(numGroups));
    for (TextureGroupRecord& group : gobg.groups) {
        group.nTexture = in.ReadLong();
        // The file's number is saved here because nTexture is overwritten below with the mapped
        // one.
        group.nMaterial = group.nTexture;
        group.nUnknown = in.ReadLong();
        group.nNumVertices = in.ReadLong();
        group.nTexture = GobgTextureNumber(group.nMaterial, textureGroupCount);
        DebugPrint(ctx, "Texture=", group.nTexture, " | ", group.nUnknown, " | ", "Vertex Indexes=",
                   group.nNumVertices);
        group.Vertices = ReadMeshVertices(ctx, group.nUnknown, group.nNumVertices);
        ReadIndexGroups(ctx, group);
    }
    gobg.levelLengthAsRead = in.Offset() - levelFrom;
    return gobg;
}

}  // namespace tessary
