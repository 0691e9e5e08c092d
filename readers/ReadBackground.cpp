/*
 * Reads two kinds of chunk, meshes and light lists, into records that keep the chunk's id, length
 * and offset beside its contents. A mesh is read head first, then group by group, with the vertex
 * size derived from the group's format bits. A light list is a count followed by lights whose
 * names vary in length, so they can only be read one after another. Both readers take the stream
 * from ctx and log what they read as they go.
 */
#include "readers/ReadBackground.h"

#include "base/DebugLog.h"
#include "base/NumberFormat.h"
#include "readers/IndexGroups.h"
#include "readers/ReadMULT.h"
#include "readers/StructureRead.h"

namespace tessary {

namespace {

// The smallest light: an empty name and the fixed fields.
constexpr int64_t kMinLightBytes = 52;

// Skips leading zero digits but keeps the last digit, so 0x2000 gives "0x2000" and zero gives
// "0x0".
std::string Hex(int32_t v) {
    static const char* const kDigits = "0123456789ABCDEF";
    std::string s = "0x";
    bool started = false;
    for (int shift = 28; shift >= 0; shift -= 4) {
        const int d = (static_cast<uint32_t>(v) >> shift) & 15;
        if (d || started || shift == 0) {
            s += kDigits[d];
            started = true;
        }
    }
    return s;
}

std::array<float, 3> ReadTriple(HodStream& in) {
    std::array<float, 3> t{};
    for (float& f : t) f = in.ReadSingle();
    return t;
}

}  // namespace

int64_t BackgroundVertexSize(int32_t format) {
    constexpr int32_t kKnown = 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x2000 | 0x4000;
    // One unknown bit makes the size unknowable, so the format is refused rather than sized from
    // the bits that are known.
    if (format & ~kKnown) return -1;
    int64_t size = 0;
    // The sizes add up: 0x1, 0x2 and 0x8 together give 16 + 16 + 8 = 40 bytes.
    if (format & 0x1) size += 16;
    if (format & 0x2) size += 16;
    if (format & 0x4) size += 4;
    if (format & 0x8) size += 8;
    if (format & 0x2000) size += 12;
    if (format & 0x4000) size += 12;
    return size;
}

BMSHRecord ReadBackgroundMesh(LoadContext& ctx, const Chunk& chunk) {
    ReaderScope scope(ctx, "ReadBGMS");
    HodStream& in = ctx.stream;
    BMSHRecord bmsh;
    bmsh.sNRML = chunk.sId;
    bmsh.nLength = chunk.nLength;
    bmsh.sBMSH = chunk.sType;
    bmsh.offset = chunk.start;
    bmsh.nBMSHLength = in.ReadLong();
    ReadBMSHHead(ctx, bmsh);
    // Comes after the head and before the loop, which walks the groups in place and reads nothing
    // if there are none.
    SizeTextureGroups(in, bmsh);
    for (TextureGroupRecord& group : bmsh.groups) {
        ReadTextureGroupHead(in, group);
        DebugPrint(ctx, "Texture=", group.nTexture, " | ", group.nUnknown, " | ", "Vertex Indexes=",
                   group.nNumVertices);
        const int64_t size = BackgroundVertexSize(group.nUnknown);
        // Refuses -1 for unknown bits and also 0, which a format of 0 or 0x10 alone gives: such
        // vertices would take no bytes. Relies on Fail not returning.
        if (size <= 0) in.Fail("the vertex format " + Hex(group.nUnknown) + " of a background mesh is not known");
        const int32_t count = group.nNumVertices > 0 ? group.nNumVertices : 0;
        in.RequireRecords(count, size, "nNumVertices");
        group.Vertices = MeshVertexRecords(in.ReadBytes(size * count), static_cast<size_t>(size));
        // The index groups follow the vertices directly, so they are found only if the vertex size
        // above was right.
        ReadIndexGroups(ctx, group);
    }
    return bmsh;
}

std::string LightKindText(int32_t nType) {
    if (nType == 0) return "ambient";
    if (nType == 2) return "directional";
    return "kind " + FormatInt(nType);
}

LiteRecord ReadLITE(LoadContext& ctx, const Chunk& chunk) {
    ReaderScope scope(ctx, "ReadLITE");
    HodStream& in = ctx.stream;
    LiteRecord lite;
    lite.sLITE = chunk.sId;
    lite.nLength = chunk.nLength;
    lite.offset = chunk.start;
    DebugPrint(ctx, "-------LITE---------");
    lite.nNumLights = in.ReadLong();
    DebugPrint(ctx, lite.sLITE, " Length=", SwapLong(lite.nLength), ", Num Lights=", lite.nNumLights);
    // The 52 bytes are 4 for the name count, 4 for the type, 36 for three triples of floats and 8
    // for two integers.
    lite.lights.assign(TableSize(in, lite.nNumLights, kMinLightBytes, "nNumLights"), LiteLight{});
    for (LiteLight& l : lite.lights) {
        l.sName = ReadCountedName32(in, l.nNameLength, "nNameLength");
        // Has to follow the name at once, since it takes the bytes last read.
        l.nameBytes = in.JustRead(l.nNameLength);
        l.nType = in.ReadLong();
        l.Position = ReadTriple(in);
        l.Colour = ReadTriple(in);
        l.SecondColour = ReadTriple(in);
        l.nUnknown1 = in.ReadLong();
        l.nUnknown2 = in.ReadLong();
        DebugPrint(ctx, "Name=", l.sName, ", Type=", l.nType, " (", LightKindText(l.nType), ")");
        DebugPrint(ctx, "Position= ", l.Position[0], " | ", l.Position[1], " | ", l.Position[2]);
        DebugPrint(ctx, "Colour= ", l.Colour[0], " | ", l.Colour[1], " | ", l.Colour[2]);
        DebugPrint(ctx, "Second Colour= ", l.SecondColour[0], " | ", l.SecondColour[1], " | ", l.SecondColour[2]);
        DebugPrint(ctx, "Unknown= ", l.nUnknown1, " | ", l.nUnknown2);
    }
    return lite;
}

}  // namespace tessary
