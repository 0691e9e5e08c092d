/*
 * Writes the mesh chunks MULT, GOBG, VARY and the background mesh, and the LITE chunk of lights.
 * MULT, GOBG and the background mesh share WriteTextureGroup and differ in how they get the
 * texture number and the vertex size to pass to it. MULT and GOBG also nest level headers inside
 * the outer chunk, and each level must be closed before what follows it is written. Lists have
 * their count written before their items.
 */
#include "writer/ChunkWriters.h"

#include "readers/MeshVertices.h"
#include "readers/ReadBackground.h"
#include "readers/ReadGOBG.h"
#include "readers/ReadMULT.h"
#include "writer/StructureWrite.h"

namespace tessary {

namespace {

// The texture number to write: the file's own while the record's number is
// still what the reader made of it, otherwise the record's.
template <typename Adjust>
int32_t TextureNumber(const TextureGroupRecord& g, Adjust&& adjust) {
    // If `adjust` turns the file's 3 into 2 and nTexture is still 2, then 3 is written; if
    // nTexture was changed to 5, then 5 is written.
    return adjust(g.nMaterial) == g.nTexture ? g.nMaterial : g.nTexture;
}

// One texture group: texture, vertex format, vertices and index groups.
void WriteTextureGroup(ByteWriter& w, const TextureGroupRecord& g, int32_t nTexture, int64_t vertexSize) {
    w.Long(nTexture);
    w.Long(g.nUnknown);
    // Throws before any vertex is written if the records do not match the size the caller worked
    // out for this format.
    CheckVertexSize(g.Vertices, vertexSize);
    w.Long(CountFor(g.nNumVertices, g.Vertices.size(), "nNumVertices"));
    w.Raw(g.Vertices.Bytes());
    w.Short(Count16For(g.nIndexGroups, g.indexGroups.size(), "nIndexGroups"));
    for (const IndexGroup& ig : g.indexGroups) {
        w.Short(ig.nType);
        w.Short(ig.nUnknown);
        // The count is in indexes while the data is held as raw bytes, so it comes from
        // IndexCount() and not from the byte size.
        w.Long(CountFor(ig.nNumIndexes, ig.IndexCount(), "nNumIndexes"));
        w.Raw(ig.indexBytes);
    }
}

}  // namespace

void WriteMULT(ByteWriter& w, const MULTRecord& m, Rest rest) {
    const size_t at = w.OpenTyped(IdOr(m.sNRML, "NRML"), IdOr(m.sMULT, "MULT"));
    w.Long(m.nMULTLength);
    w.CountedText(m.nMULTNameLength, m.sMULTName, m.multNameBytes);
    w.CountedText(m.nNameLength, m.sName, m.nameBytes);
    w.Long(CountFor(m.nNumBMSH, m.BMSH.size(), "nNumBMSH"));
    for (const BMSHRecord& level : m.BMSH) {
        // Each level has a header of its own, whose length counts the level.
        const size_t levelAt = w.OpenTyped(IdOr(level.sNRML, "NRML"), IdOr(level.sBMSH, "BMSH"));
        w.Long(level.nBMSHLength);
        w.Long(level.nLoD);
        // Kept in a variable because the texture number check below depends on the same count that
        // goes into the file.
        const int32_t nGroups = CountFor(level.nTextureGroups, level.groups.size(), "nTextureGroups");
        w.Long(nGroups);
        for (const TextureGroupRecord& g : level.groups)
            WriteTextureGroup(w, g, TextureNumber(g, [&](int32_t n) { return MultTextureNumber(n, nGroups); }),
                              MeshVertexSize(g.nUnknown));
        w.CloseKeeping(levelAt, level.nLength, level.lengthAsRead);
    }
    w.Raw(rest);
    w.Close(at);
}

void WriteGOBG(ByteWriter& w, const GOBGRecord& g, Rest rest) {
    const size_t at = w.OpenTyped(IdOr(g.sNRML, "NRML"), IdOr(g.sGOBG, "GOBG"));
    w.Long(g.nGOBGLength);
    w.CountedText(g.nGOBGNameLength, g.sGOBGName, g.gobgNameBytes);
    w.CountedText(g.nNameLength, g.sName, g.nameBytes);
    // The level's header, whose length counts the level.
    const size_t levelAt = w.OpenTyped(IdOr(g.sLevelId, "NRML"), IdOr(g.sLevelType, "BMSH"));
    w.Long(g.nLevelValue);
    w.Long(g.nLoD);
    w.Long(CountFor(g.nTextureGroups, g.groups.size(), "nTextureGroups"));
    // The table must still be the one the numbers were read with; otherwise the check can miss and
    // the record's own number is written.
    for (const TextureGroupRecord& group : g.groups)
        WriteTextureGroup(
            w, group,
            TextureNumber(group, [&](int32_t n) { return GobgTextureNumber(n, g.textureGroupTable); }),
            MeshVertexSize(group.nUnknown));
    // Closed before `rest`, so the outer chunk's leftover bytes do not count towards the level.
    w.CloseKeeping(levelAt, g.nLevelLength, g.levelLengthAsRead);
    w.Raw(rest);
    w.Close(at);
}

void WriteVARY(ByteWriter& w, const VARYRecord& v, Rest rest) {
    const size_t at = w.Open(IdOr(v.sVARY, "VARY"));
    w.CountedText(v.nNameLength, v.sName, v.nameBytes);
    w.CountedText(v.nParentLength, v.sParent, v.parentBytes);
    w.Long(CountFor(v.nNumVertices, v.Vertices.size(), "nNumVertices"));
    w.Long(CountFor(v.nNumWedges, v.Wedges.size(), "nNumWedges"));
    w.Long(CountFor(v.nNumFaces, v.Faces.size(), "nNumFaces"));
    // The collapse and SetUVS data stand unread in `rest`: their counts as read.
    w.Long(v.nNumCollapses);
    w.Long(v.nNumSetUVS);
    // All five counts stand ahead of the data, so the vertices, wedges and faces follow one
    // another with nothing between them.
    for (const auto& p : v.Vertices)
        for (float f : p) w.Float(f);
    for (const VaryWedge& wedge : v.Wedges) {
        w.Long(wedge.nVertex);
        for (float f : wedge.Normal) w.Float(f);
        for (float f : wedge.UV) w.Float(f);
        w.Long(wedge.nUnused);
    }
    for (const VaryFace& face : v.Faces) {
        w.Long(face.nMaterial);
        w.Long(face.nWedge1);
        w.Long(face.nWedge2);
        w.Long(face.nWedge3);
        w.Raw(face.unused);
    }
    // The record's own `rest` has to follow the faces directly, as it holds the data the two
    // counts above refer to; the parameter `rest` comes after it.
    w.Raw(v.rest);
    w.Raw(rest);
    w.Close(at);
}

void WriteBackgroundMesh(ByteWriter& w, const BMSHRecord& b, Rest rest) {
    const size_t at = w.OpenTyped(IdOr(b.sNRML, "NRML"), IdOr(b.sBMSH, "BMSH"));
    // Written as stored, since it is a plain field after the header, whose length is set on
    // closing.
    w.Long(b.nBMSHLength);
    w.Long(b.nLoD);
    w.Long(CountFor(b.nTextureGroups, b.groups.size(), "nTextureGroups"));
    // A background's texture numbers are kept as they stand.
    for (const TextureGroupRecord& g : b.groups) WriteTextureGroup(w, g, g.nTexture, BackgroundVertexSize(g.nUnknown));
    w.Raw(rest);
    w.Close(at);
}

void WriteLITE(ByteWriter& w, const LiteRecord& l, Rest rest) {
    const size_t at = w.Open(IdOr(l.sLITE, "LITE"));
    w.Long(CountFor(l.nNumLights, l.lights.size(), "nNumLights"));
    // Lights have no length of their own, so the fields must keep this order and number.
    for (const LiteLight& light : l.lights) {
        w.CountedText(light.nNameLength, light.sName, light.nameBytes);
        w.Long(light.nType);
        for (float f : light.Position) w.Float(f);
        for (float f : light.Colour) w.Float(f);
        for (float f : light.SecondColour) w.Float(f);
        w.Long(light.nUnknown1);
        w.Long(light.nUnknown2);
    }
    w.Raw(rest);
    w.Close(at);
}

}  // namespace tessary
