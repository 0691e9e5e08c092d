/*
 * Writes the HIER, ETSH, BURN and BNDV chunks, each by a function that opens, fills and closes its
 * own chunk. HIER takes its joints from the whole DtrmRecord, while the other three take one entry
 * each and start with the same name and parent pair. Their point lists go through Points, which
 * puts a count before the coordinates.
 */
#include "writer/ChunkWriters.h"

#include "writer/StructureWrite.h"

namespace tessary {

namespace {

void NameAndParent(ByteWriter& w, const DetailEntry& e) {
    w.CountedText(e.nNameLength, e.sName, e.nameBytes);
    w.CountedText(e.nParentLength, e.sParent, e.parentBytes);
}

// `recorded` is the count the entry stores; CountFor gets it together with the real number of
// points.
void Points(ByteWriter& w, int32_t recorded, const std::vector<Coord>& points) {
    w.Long(CountFor(recorded, points.size(), "nNumCoords"));
    for (const Coord& c : points) WriteCoord(w, c);
}

}  // namespace

void WriteHIER(ByteWriter& w, const DtrmRecord& dtrm, Rest rest) {
    const size_t at = w.Open(IdOr(dtrm.sHIER, "HIER"));
    w.Long(CountFor(dtrm.nNumHIER, dtrm.HIER.size(), "nNumHIER"));
    for (const HierJoint& j : dtrm.HIER) {
        w.CountedText(j.nNameLength, j.sName, j.nameBytes);
        // A parent count of 0 or less stands alone: the root's.
        w.CountedText(j.nParentLength, j.sParent, j.parentBytes);
        WriteCoord(w, j.Offset);
        WriteCoord(w, j.Rotation);
        WriteCoord(w, j.Scale);
        WriteCoord(w, j.Shear);
        for (uint8_t b : j.ByteData) w.Byte(b);
    }
    w.Raw(rest);
    w.Close(at);
}

// The number of groups is not written. With three groups but two recorded counts, the third group
// passes 0 as its recorded count.
void WriteETSH(ByteWriter& w, const DetailEntry& e, Rest rest) {
    const size_t at = w.Open(IdOr(e.sId, "ETSH"));
    NameAndParent(w, e);
    // Groups of points to the chunk's end, each with its count.
    for (size_t g = 0; g < e.groups.size(); ++g)
        Points(w, g < e.groupCounts.size() ? e.groupCounts[g] : 0, e.groups[g]);
    w.Raw(rest);
    w.Close(at);
}

void WriteBURN(ByteWriter& w, const BurnEntry& e, Rest rest) {
    const size_t at = w.Open(IdOr(e.sId, "BURN"));
    NameAndParent(w, e);
    Points(w, e.nNumCoords, e.Coords);
    // This closing value is a float, while the one at the same place in BNDV is a 32-bit integer.
    w.Float(e.nUnknown1);
    w.Raw(rest);
    w.Close(at);
}

void WriteBNDV(ByteWriter& w, const BndvEntry& e, Rest rest) {
    const size_t at = w.Open(IdOr(e.sId, "BNDV"));
    NameAndParent(w, e);
    Points(w, e.nNumCoords, e.Coords);
    w.Long(e.nUnknown1);
    w.Raw(rest);
    w.Close(at);
}

}  // namespace tessary
