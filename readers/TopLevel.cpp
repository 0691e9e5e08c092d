/*
 * Turns small top-level chunks into records that are returned by value. The caller has already
 * consumed the typed header, so id, length and type are copied from the chunk and only the payload
 * comes from the stream.
 */
#include "readers/TopLevel.h"

#include "base/DebugLog.h"

namespace tessary {

VersRecord ReadVERS(LoadContext& ctx, const Chunk& chunk) {
    ReaderScope scope(ctx, "ReadVERS");
    HodStream& in = ctx.stream;
    VersRecord v{chunk.sId, chunk.nLength, chunk.sType, 0, chunk.start};
    v.nVersion = in.ReadLong();
    DebugPrint(ctx, v.sId, " Length=", SwapLong(v.nLength));
    DebugPrint(ctx, v.sType, "= ", v.nVersion);
    return v;
}

NameRecord ReadNAME(LoadContext& ctx, const Chunk& chunk) {
    ReaderScope scope(ctx, "ReadNAME");
    HodStream& in = ctx.stream;
    NameRecord n{chunk.sId, chunk.nLength, chunk.sType, {}, chunk.start, {}};
    // The stored length is big-endian and counts the 4-byte type as well as the text: a swapped
    // length of 14 leaves 10 bytes of name.
    const int64_t nNameBytes = static_cast<int64_t>(SwapLong(n.nLength)) - 4;
    in.CheckCount16(nNameBytes, "NAME length - 4");
    n.sName = in.ReadText(nNameBytes);
    n.nameBytes = in.JustRead(nNameBytes);
    DebugPrint(ctx, n.sId, " Length=", SwapLong(n.nLength));
    DebugPrint(ctx, n.sType, "= ", n.sName);
    return n;
}

BgltRecord ReadBGLT(LoadContext& ctx, const Chunk& chunk) {
    ReaderScope scope(ctx, "ReadBGLT");
    HodStream& in = ctx.stream;
    BgltRecord b{chunk.sId, chunk.nLength, chunk.sType, 0, chunk.start};
    b.nValue = in.ReadLong();
    DebugPrint(ctx, b.sId, " Length=", SwapLong(b.nLength));
    DebugPrint(ctx, b.sType, "= ", b.nValue);
    return b;
}

}  // namespace tessary
