#pragma once

// One writer per chunk kind, each writing its record as one whole chunk, its
// fields in the order the reader reads them. `rest` is what the reader left
// after its last field in the chunk (ChunkEntry::rest); it is written last.
// The chunk's length is worked out from what is written; counts, texts and
// the other fields follow the rules of ByteWriter.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "readers/MaterialRecords.h"
#include "readers/MeshRecords.h"
#include "readers/ReadBackground.h"
#include "readers/ReadStars.h"
#include "readers/StructureRecords.h"
#include "readers/TextureRecords.h"
#include "readers/TopLevel.h"
#include "writer/ByteWriter.h"

namespace tessary {

using Rest = std::span<const uint8_t>;

// FORM VERS, FORM NAME, NRML BGLT.
void WriteVERS(ByteWriter& w, const VersRecord& v, Rest rest = {});
void WriteNAME(ByteWriter& w, const NameRecord& n, Rest rest = {});
void WriteBGLT(ByteWriter& w, const BgltRecord& b, Rest rest = {});

// NRML STAT and the plain "Elite STAT".
void WriteSTAT(ByteWriter& w, const STATRecord& m, Rest rest = {});
void WriteEliteSTAT(ByteWriter& w, const EliteSTATRecord& e, Rest rest = {});

// LMIP.
void WriteLMIP(ByteWriter& w, const LMIPRecord& t, Rest rest = {});

// NRML MULT, NRML GOBG, VARY.
void WriteMULT(ByteWriter& w, const MULTRecord& m, Rest rest = {});
void WriteGOBG(ByteWriter& w, const GOBGRecord& g, Rest rest = {});
void WriteVARY(ByteWriter& w, const VARYRecord& v, Rest rest = {});

// A background's NRML BMSH, LITE.
void WriteBackgroundMesh(ByteWriter& w, const BMSHRecord& b, Rest rest = {});
void WriteLITE(ByteWriter& w, const LiteRecord& l, Rest rest = {});
// A background's star fields: NRML STRF, FORM BGSG.
void WriteSTRF(ByteWriter& w, const StrfRecord& s, Rest rest = {});
void WriteBGSG(ByteWriter& w, const BgsgRecord& b, Rest rest = {});

// The chunks of FORM DTRM: HIER (the joints of `dtrm`), ETSH, BURN, BNDV.
void WriteHIER(ByteWriter& w, const DtrmRecord& dtrm, Rest rest = {});
void WriteETSH(ByteWriter& w, const DetailEntry& e, Rest rest = {});
void WriteBURN(ByteWriter& w, const BurnEntry& e, Rest rest = {});
void WriteBNDV(ByteWriter& w, const BndvEntry& e, Rest rest = {});

// NRML NAVL, DOCK.
void WriteNAVL(ByteWriter& w, const NavlRecord& n, Rest rest = {});
void WriteDOCK(ByteWriter& w, const DockRecord& d, Rest rest = {});

// FORM MRKR, FORM GLOW, FORM COLD, FORM BSRM.
// `read`: the record was read from a file (an empty list of inner chunks is
// then what the form held, not a marker built in code).
void WriteMRKR(ByteWriter& w, const MarkerRecord& m, Rest rest = {}, bool read = false);
void WriteGLOW(ByteWriter& w, const GlowRecord& g, Rest rest = {});
void WriteCOLD(ByteWriter& w, const ColdRecord& c, Rest rest = {});
void WriteBSRM(ByteWriter& w, const BsrmRecord& b, Rest rest = {});

// FORM INFO.
void WriteINFO(ByteWriter& w, const InfoRecord& info, Rest rest = {});

// A chunk no reader knows, as it stands (typed when it has a type id).
void WriteRawChunk(ByteWriter& w, const RawChunk& c);

// Shared by the writers: an id that a record left empty (one built in code)
// takes the one the chunk kind has in files.
inline std::string_view IdOr(const std::string& id, std::string_view usual) {
    return id.empty() ? usual : std::string_view(id);
}

}  // namespace tessary
