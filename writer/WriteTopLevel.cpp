#include "writer/ChunkWriters.h"

namespace tessary {

void WriteVERS(ByteWriter& w, const VersRecord& v, Rest rest) {
    const size_t at = w.OpenTyped(IdOr(v.sId, "FORM"), IdOr(v.sType, "VERS"));
    w.Long(v.nVersion);
    w.Raw(rest);
    w.Close(at);
}

void WriteNAME(ByteWriter& w, const NameRecord& n, Rest rest) {
    const size_t at = w.OpenTyped(IdOr(n.sId, "FORM"), IdOr(n.sType, "NAME"));
    w.PlainText(n.sName, n.nameBytes);
    w.Raw(rest);
    w.Close(at);
}

void WriteBGLT(ByteWriter& w, const BgltRecord& b, Rest rest) {
    const size_t at = w.OpenTyped(IdOr(b.sId, "NRML"), IdOr(b.sType, "BGLT"));
    w.Long(b.nValue);
    w.Raw(rest);
    w.Close(at);
}

void WriteRawChunk(ByteWriter& w, const RawChunk& c) {
    const size_t at = c.sType.empty() ? w.Open(c.sId) : w.OpenTyped(c.sId, c.sType);
    w.Raw(c.bytes);
    // A chunk read up to its form's end, its length claiming more, keeps that
    // length as read; otherwise the length counts what it holds.
    const int64_t holds = static_cast<int64_t>(c.bytes.size()) + (c.sType.empty() ? 0 : 4);
    w.CloseKeeping(at, c.nLength, SwapLong(c.nLength) > holds ? holds : -1);
}

}  // namespace tessary
