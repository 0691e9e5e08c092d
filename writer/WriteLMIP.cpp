/*
 * Writes a texture chunk: name, format, level count, then each MIP level as width, height and
 * data.
 */
#include "writer/ChunkWriters.h"

#include "base/HodError.h"
#include "readers/ReadLMIP.h"

namespace tessary {

void WriteLMIP(ByteWriter& w, const LMIPRecord& t, Rest rest) {
    const size_t at = w.Open(IdOr(t.sLMIP, "LMIP"));
    w.CountedText(t.nNameLength, t.sName, t.nameBytes);
    w.Id(t.sType);
    // A texture of a format the reader does not know keeps its count: its
    // levels stand in `unread`.
    const bool known = MIPLevelSize(t.sType, 1, 1) >= 0;
    w.Long(known ? CountFor(t.nMIPLevels, t.MIP.size(), "nMIPLevels") : t.nMIPLevels);
    for (size_t i = 0; i < t.MIP.size(); ++i) {
        const MIPLevel& level = t.MIP[i];
        const int64_t size = MIPLevelSize(t.sType, level.nWidth, level.nHeight);
        // The format and dimensions must give exactly the number of bytes held: 60 bytes where 64
        // are needed throws. The data has no length field of its own, so a wrong size would shift
        // everything after it.
        if (size != static_cast<int64_t>(level.Data.size()))
            throw HodError("texture " + t.sName + ": MIP level " + std::to_string(i + 1) + " of " +
                               std::to_string(level.nWidth) + " x " + std::to_string(level.nHeight) + " holds " +
                               std::to_string(level.Data.size()) + " bytes, its format " + t.sType + " needs " +
                               std::to_string(size),
                           -1);
        w.Long(level.nWidth);
        w.Long(level.nHeight);
        w.Raw(level.Data);
    }
    // Bytes the reader left in the record come before the chunk's own leftover bytes.
    w.Raw(t.unread);
    w.Raw(rest);
    w.Close(at);
}

}  // namespace tessary
