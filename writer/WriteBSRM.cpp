/*
 * Writes a BSRM form as a fixed run of inner chunks: description, box, sphere, two triangle blocks
 * and the SSUB indexes. Each part is an InnerChunk that must be ended before the next one starts,
 * or its length would also count its neighbour. Bytes left over from the form itself come last,
 * before the outer chunk is closed.
 */
#include "writer/ChunkWriters.h"

#include "writer/StructureWrite.h"

namespace tessary {

namespace {

// `type` only fills in for a block that has no id of its own.
void WriteTriangleBlock(ByteWriter& w, const TriangleBlock& block, std::string_view type) {
    InnerChunk c(w, IdOr(block.sNRML, "NRML"), block.nLength, block.rest);
    w.Id(IdOr(block.sTRISVNRM, type));
    w.Long(block.nValue);
    WriteTriangleBody(w, block);
    c.End();
}

}  // namespace

void WriteBSRM(ByteWriter& w, const BsrmRecord& b, Rest rest) {
    const size_t at = w.OpenTyped(IdOr(b.sFORM, "FORM"), IdOr(b.sBSRM, "BSRM"));
    InnerChunk desc(w, IdOr(b.sNRML, "NRML"), b.nDESCLength, b.descRest);
    w.Id(IdOr(b.sDESC, "DESC"));
    w.Long(b.nUnknown1);
    w.CountedText(b.nNameLength, b.sName, b.nameBytes);
    w.CountedText(b.nParentLength, b.sParent, b.parentBytes);
    w.Long(b.nUnknown2);
    desc.End();

    InnerChunk box(w, IdOr(b.BBOX.sNRML, "NRML"), b.BBOX.nLength, b.BBOX.rest);
    w.Id(IdOr(b.BBOX.sBBOX, "BBOX"));
    // This length is a plain field inside the NRML chunk and is written as stored, not worked out.
    w.Long(b.BBOX.nBBOXLength);
    WriteCoord(w, b.BBOX.Min);
    WriteCoord(w, b.BBOX.Max);
    box.End();

    InnerChunk sphere(w, IdOr(b.BSPH.sNRML, "NRML"), b.BSPH.nLength, b.BSPH.rest);
    w.Id(IdOr(b.BSPH.sBBOX, "BSPH"));
    w.Long(b.BSPH.nBSPHLength);
    for (float f : b.BSPH.sphere) w.Float(f);
    sphere.End();

    WriteTriangleBlock(w, b.TRIS, "TRIS");
    WriteTriangleBlock(w, b.VNRM, "VNRM");

    // The reader takes the SSUB chunk's index count from its length.
    const SsubBlock& s = b.SSUB;
    InnerChunk ssub(w, IdOr(s.sNRML, "NRML"), s.nNRMLLength, s.rest);
    w.Id(IdOr(s.sSSUB, "SSUB"));
    w.Long(s.nValue);
    for (int32_t f : s.nFlags) w.Long(f);
    // No count goes before the indexes, so extra bytes here would be read back as more indexes.
    w.Raw(s.indexes.Bytes());
    ssub.End();
    w.Raw(rest);
    w.Close(at);
}

}  // namespace tessary
