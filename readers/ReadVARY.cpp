/*
 * Reads a mesh chunk front to back: two counted names, five counts, the three tables sized by the
 * first three counts, and the remaining bytes as one block. Faces carry wedge numbers and each
 * wedge carries a vertex number, so a corner's position is reached through its wedge. Those
 * numbers are stored as read.
 */
#include "readers/ReadVARY.h"

#include "base/DebugLog.h"

namespace tessary {

namespace {

int32_t LongAt(const uint8_t* p) { return static_cast<int32_t>(BitsAt(p)); }

// Gives the table sizes only; the record keeps a negative count as it was read.
int32_t NotNegative(int32_t count) { return count > 0 ? count : 0; }

}  // namespace

VARYRecord ReadVARY(LoadContext& ctx, const Chunk& chunk) {
    ReaderScope scope(ctx, "ReadVARY");
    HodStream& in = ctx.stream;
    VARYRecord vary;
    vary.sVARY = chunk.sId;
    DebugPrint(ctx, "----VARY----");
    vary.nLength = chunk.nLength;
    vary.offset = chunk.start;
    DebugPrint(ctx, "Length=", SwapLong(vary.nLength));

    vary.nNameLength = in.ReadLong();
    vary.sName = in.ReadText(vary.nNameLength);
    // Has to come before the next ReadLong, since it takes the bytes of the read just made.
    vary.nameBytes = in.JustRead(vary.nNameLength);
    vary.nParentLength = in.ReadLong();
    vary.sParent = in.ReadText(vary.nParentLength);
    vary.parentBytes = in.JustRead(vary.nParentLength);
    DebugPrint(ctx, "Name=", vary.sName, ", Parent Name=", vary.sParent);

    // All five counts stand before the first table. The last two size nothing below: they are kept
    // and logged, and their data goes into the rest.
    vary.nNumVertices = in.ReadLong();
    vary.nNumWedges = in.ReadLong();
    vary.nNumFaces = in.ReadLong();
    vary.nNumCollapses = in.ReadLong();
    vary.nNumSetUVS = in.ReadLong();
    DebugPrint(ctx, "Vertices=", vary.nNumVertices, ", Wedges=", vary.nNumWedges, ", Faces=", vary.nNumFaces,
               ", Collapses=", vary.nNumCollapses, ", SetUVS=", vary.nNumSetUVS);

    const int32_t numVertices = NotNegative(vary.nNumVertices);
    // Comes before the resize, so a count too large for the file is caught before memory is taken
    // for it: 100 vertices need 1200 bytes.
    in.RequireRecords(numVertices, 12, "nNumVertices");
    vary.Vertices.resize(static_cast<size_t>(numVertices));
    for (auto& position : vary.Vertices) {
        const uint8_t* p = in.ReadBytes(12).data();
        position = {FloatAt(p), FloatAt(p + 4), FloatAt(p + 8)};
    }

    const int32_t numWedges = NotNegative(vary.nNumWedges);
    in.RequireRecords(numWedges, 28, "nNumWedges");
    vary.Wedges.resize(static_cast<size_t>(numWedges));
    for (VaryWedge& wedge : vary.Wedges) {
        const uint8_t* p = in.ReadBytes(28).data();
        wedge.nVertex = LongAt(p);
        wedge.Normal = {FloatAt(p + 4), FloatAt(p + 8), FloatAt(p + 12)};
        wedge.UV = {FloatAt(p + 16), FloatAt(p + 20)};
        wedge.nUnused = LongAt(p + 24);
    }
    DebugPrint(ctx, in.Offset());

    const int32_t numFaces = NotNegative(vary.nNumFaces);
    in.RequireRecords(numFaces, 28, "nNumFaces");
    vary.Faces.resize(static_cast<size_t>(numFaces));
    for (VaryFace& face : vary.Faces) {
        const uint8_t* p = in.ReadBytes(28).data();
        face.nMaterial = LongAt(p);
        face.nWedge1 = LongAt(p + 4);
        face.nWedge2 = LongAt(p + 8);
        face.nWedge3 = LongAt(p + 12);
        // The four numbers take bytes 0 to 15; these last 12 complete the 28 of a face.
        std::copy(p + 16, p + 28, face.unused.begin());
    }
    DebugPrint(ctx, in.Offset());
    // The collapse and SetUVS data are kept as they stand.
    vary.rest = in.ReadBytes(in.Remaining());
    return vary;
}

}  // namespace tessary
