/*
 * Reads a VARY chunk into the mesh table and, when object extraction is on, writes the same mesh
 * through an OBJ writer, with an MTL beside it if there are textures. Names and counts come first,
 * then vertices, wedges and faces, unpacked from raw bytes by the small helpers. Positions are
 * written as they are read, but wedges and faces wait until the chunk's length has been checked.
 */
#include "meshes/ReadVARY.h"

#include <cstring>
#include <memory>

#include "core/DebugLog.h"
#include "meshes/ObjExport.h"

namespace tessary {

namespace {

// Builds the value from single bytes, lowest first, so neither the host's byte order nor the
// alignment of p matters: 01 02 00 00 gives 1 + 2 * 256 = 513.
int32_t LongAt(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// Moves the bits with memcpy, since reading an integer through a float pointer is undefined in
// C++: 00 00 80 3F becomes 0x3F800000, which is 1.0.
float FloatAt(const uint8_t* p) {
    const auto bits = static_cast<uint32_t>(LongAt(p));
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// A negative count is taken as an empty array; the record keeps the number as stored.
int32_t NotNegative(int32_t count) { return count > 0 ? count : 0; }

}  // namespace

void ReadVARY(LoadContext& ctx, const TypedHeader& header) {
    ReaderScope scope(ctx, "ReadVARY");
    HodStream& in = ctx.fileNo;
    const auto& textures = ctx.tables.textures;
    const bool hasTextures = textures.nNumLMIP > 0;
    VARYRecord& vary = ctx.tables.meshes.VARY;
    vary = VARYRecord{};

    // The dispatcher has read 8 bytes past the id; the length comes next.
    in.StepBack(8);
    // With a chunk at 100 the dispatcher stopped at 112, the step back gives 104 and the start is
    // 100; a length of 200 then puts the end at 308 and the last seek at 320.
    const int64_t chunkStart = in.Position() - 4;
    vary.sVARY = header.sId;
    DebugPrint(ctx, "----VARY----");
    // Kept as read and swapped at each use, because its byte order is the reverse of the counts'
    // below.
    vary.nLength = in.ReadLong();
    DebugPrint(ctx, "Length=", SwapLong(vary.nLength));

    vary.nNameLength = in.ReadLong();
    vary.sName = in.ReadText(vary.nNameLength);
    vary.nParentLength = in.ReadLong();
    vary.sParent = in.ReadText(vary.nParentLength);
    DebugPrint(ctx, "Name=", vary.sName, ", Parent Name=", vary.sParent);

    std::unique_ptr<ObjWriter> obj;
    std::unique_ptr<MtlWriter> mtl;
    if (ctx.options.ExtractObjects()) {
        obj = std::make_unique<ObjWriter>(ctx, VaryObjName(ctx, vary.sName));
        obj->Header();
        obj->MaterialLibrary(VaryMtlName(ctx, vary.sName));
        obj->Line("g " + vary.sName);
        if (hasTextures) {
            mtl = std::make_unique<MtlWriter>(ctx, VaryMtlName(ctx, vary.sName));
            mtl->Header();
            for (const TextureGroupEntry& entry : textures.groups) mtl->Entry(entry.Name, entry.FileName);
        }
    }

    vary.nNumVertices = in.ReadLong();
    vary.nNumWedges = in.ReadLong();
    vary.nNumFaces = in.ReadLong();
    vary.nNumCollapses = in.ReadLong();
    vary.nNumSetUVS = in.ReadLong();
    DebugPrint(ctx, "Vertices=", vary.nNumVertices, ", Wedges=", vary.nNumWedges, ", Faces=", vary.nNumFaces,
               ", Collapses=", vary.nNumCollapses, ", SetUVS=", vary.nNumSetUVS);

    const int32_t numVertices = NotNegative(vary.nNumVertices);
    in.RequireRecords(numVertices, 12, "nNumVertices");
    vary.Vertices.resize(static_cast<size_t>(numVertices));
    for (auto& position : vary.Vertices) {
        const uint8_t* p = in.ReadBytes(12).data();
        position = {FloatAt(p), FloatAt(p + 4), FloatAt(p + 8)};
        if (obj) obj->Position(position[0], position[1], position[2]);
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
        // Only the first 16 of a face's 28 bytes are kept.
        const uint8_t* p = in.ReadBytes(28).data();
        face = {LongAt(p), LongAt(p + 4), LongAt(p + 8), LongAt(p + 12)};
    }
    // The collapse and SetUVS data are not read: the chunk's length gives its
    // end, and the hierarchy reader expects the position 12 bytes into the
    // chunk that follows.
    const int64_t chunkEnd = chunkStart + 8 + static_cast<int64_t>(SwapLong(vary.nLength));
    if (chunkEnd < in.Position())
        in.Fail("VARY length " + std::to_string(SwapLong(vary.nLength)) + " ends before its faces");

    if (obj) {
        for (const VaryWedge& wedge : vary.Wedges)
            obj->NormalAndUV(wedge.Normal[0], wedge.Normal[1], wedge.Normal[2], wedge.UV[0], wedge.UV[1]);
        // OBJ numbers start at 1, and a wedge is not a vertex: wedge 5 with nVertex 2 gives
        // position 3 but normal and UV 6, as those were written once per wedge. The sums are
        // 64-bit so that adding 1 cannot overflow. Fail must not return here, since the indexing
        // after it relies on the range.
        auto positionOf = [&](int32_t nWedge) -> int64_t {
            if (nWedge < 0 || nWedge >= numWedges)
                in.Fail("face wedge " + std::to_string(nWedge) + " is outside the " + std::to_string(numWedges) +
                        " wedges");
            return static_cast<int64_t>(vary.Wedges[static_cast<size_t>(nWedge)].nVertex) + 1;
        };
        for (const VaryFace& face : vary.Faces) {
            // Without textures there is no material to name.
            if (hasTextures) obj->UseMaterial(PickTextureGroup(ctx, face.nMaterial).Name);
            obj->Face(positionOf(face.nWedge1), int64_t{face.nWedge1} + 1, positionOf(face.nWedge2),
                      int64_t{face.nWedge2} + 1, positionOf(face.nWedge3), int64_t{face.nWedge3} + 1);
        }
    }
    DebugPrint(ctx, in.Offset());

    // Committed only once each face has passed the wedge check.
    if (obj) obj->Commit();
    if (mtl) mtl->Commit();

    in.Seek(chunkEnd + 12);
}

}  // namespace tessary
