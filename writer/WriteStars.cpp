/*
 * Writes the two star chunks, STRF and BGSG, which differ in their header fields and share one
 * star layout.
 */
#include "writer/ChunkWriters.h"

namespace tessary {

namespace {

// Writes no count, so the caller must write it just before.
void WriteStarList(ByteWriter& w, const std::vector<Star>& stars) {
    for (const Star& s : stars) {
        for (float f : s.Position) w.Float(f);
        for (float f : s.Colour) w.Float(f);
        w.Float(s.fSize);
    }
}

}  // namespace

// Starts with a version number, where BGSG has a texture name.
void WriteSTRF(ByteWriter& w, const StrfRecord& s, Rest rest) {
    const size_t at = w.OpenTyped(IdOr(s.sNRML, "NRML"), IdOr(s.sSTRF, "STRF"));
    w.Long(s.nVersion);
    w.Long(CountFor(s.nNumStars, s.stars.size(), "nNumStars"));
    WriteStarList(w, s.stars);
    w.Raw(rest);
    w.Close(at);
}

// Its default outer id is FORM, while STRF uses NRML.
void WriteBGSG(ByteWriter& w, const BgsgRecord& b, Rest rest) {
    const size_t at = w.OpenTyped(IdOr(b.sFORM, "FORM"), IdOr(b.sBGSG, "BGSG"));
    w.CountedText(b.nNameLength, b.sTexture, b.nameBytes);
    w.Long(CountFor(b.nNumStars, b.stars.size(), "nNumStars"));
    WriteStarList(w, b.stars);
    w.Raw(rest);
    w.Close(at);
}

}  // namespace tessary
