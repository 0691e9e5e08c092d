/*
 * Writes a COLD form: a name, then box, sphere and triangles as inner chunks that carry their own
 * ids, with no NRML header around them.
 */
#include "writer/ChunkWriters.h"

#include "writer/StructureWrite.h"

namespace tessary {

void WriteCOLD(ByteWriter& w, const ColdRecord& c, Rest rest) {
    const size_t at = w.OpenTyped(IdOr(c.sFORM, "FORM"), IdOr(c.sCOLD, "COLD"));
    w.CountedText(c.nNameLength, c.sName, c.nameBytes);
    // Plain BBOX, BSPH and TRIS chunks.
    InnerChunk box(w, IdOr(c.BBOX.sBBOX, "BBOX"), c.BBOX.nBBOXLength, c.BBOX.rest);
    WriteCoord(w, c.BBOX.Min);
    WriteCoord(w, c.BBOX.Max);
    box.End();

    InnerChunk sphere(w, IdOr(c.BSPH.sBBOX, "BSPH"), c.BSPH.nBSPHLength, c.BSPH.rest);
    for (float f : c.BSPH.sphere) w.Float(f);
    sphere.End();

    // Here nValue takes the place of the header's length and is used only when no chunk stood
    // there.
    InnerChunk tris(w, IdOr(c.TRIS.sTRISVNRM, "TRIS"), c.TRIS.nValue, c.TRIS.rest);
    WriteTriangleBody(w, c.TRIS);
    tris.End();
    w.Raw(rest);
    w.Close(at);
}

}  // namespace tessary
