/*
 * Writes a GLOW form as two inner chunks, INFO with the names and level, then BMSH with a single
 * mesh. INFO must be ended before BMSH is opened, so that each length covers its own fields.
 */
#include "writer/ChunkWriters.h"

#include "readers/MeshVertices.h"
#include "writer/StructureWrite.h"

namespace tessary {

void WriteGLOW(ByteWriter& w, const GlowRecord& g, Rest rest) {
    const size_t at = w.OpenTyped(IdOr(g.sFORM, "FORM"), IdOr(g.sGLOW, "GLOW"));
    InnerChunk info(w, IdOr(g.sNRMLINFO, "NRML"), g.nNRMLINFOLength, g.infoRest);
    w.Id(IdOr(g.sINFO, "INFO"));
    w.Long(g.nUnknown1);
    w.CountedText(g.nNameLength, g.sName, g.nameBytes);
    w.CountedText(g.nParentLength, g.sParent, g.parentBytes);
    w.Long(g.nLevel);
    info.End();

    InnerChunk bmsh(w, IdOr(g.sNRMLBMSH, "NRML"), g.nNRMLBMSHLength, g.bmshRest);
    w.Id(IdOr(g.sBMSH, "BMSH"));
    w.Long(g.nUnknown3);
    // One texture group with one index group: their counts as read.
    w.Long(g.nLoD);
    w.Long(g.nTextureGroups);
    w.Long(g.nTexture);
    w.Long(g.nUnknown);
    // nUnknown, written just above, selects the vertex size, so changing it without converting the
    // vertices makes this throw.
    CheckVertexSize(g.vertices, MeshVertexSize(g.nUnknown));
    w.Long(CountFor(g.nNumVertices, g.vertices.size(), "nNumVertices"));
    w.Raw(g.vertices.Bytes());
    w.Short(g.nIndexGroups);
    w.Short(g.nType);
    w.Short(g.nUnknown4);
    // A recorded 7 with 2 triangles is kept, as 7 / 3 rounds to 2.
    w.Long(TriangleIndexCount(g.nNumIndexes, g.triangles.size()));
    w.Raw(g.triangles.Bytes());
    bmsh.End();

    w.Raw(rest);
    w.Close(at);
}

}  // namespace tessary
