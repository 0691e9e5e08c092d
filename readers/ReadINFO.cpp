#include "readers/ReadINFO.h"

#include <algorithm>

#include "base/DebugLog.h"
#include "readers/Chunks.h"
#include "readers/StructureRead.h"

namespace tessary {

namespace {

void ReadOWNR(LoadContext& ctx, const Chunk& chunk, InfoRecord& info) {
    HodStream& in = ctx.stream;
    info.sOWNR = chunk.sId;
    info.nOWNRLength = chunk.nLength;
    DebugPrint(ctx, "sOWNR=", info.sOWNR);
    DebugPrint(ctx, "nOWNRLength=", SwapLong(info.nOWNRLength));
    // The owner name is the last thing in the file; a name that the file (or
    // its chunk's length) cuts short is read up to that end.
    info.nNameLength = in.ReadLong();
    const int64_t wanted = std::max<int64_t>(info.nNameLength, 0);
    const int64_t available = std::min(wanted, in.Remaining());
    info.sName = in.ReadText(available);
    info.nameBytes = in.JustRead(available);
    DebugPrint(ctx, "nNameLength=", info.nNameLength);
    DebugPrint(ctx, "sName=", info.sName);
    if (available < wanted)
        DebugPrint(ctx, "sName: ", in.Limit() < in.Size() ? "its chunk" : "the file", " ends after ", available,
                   " of its ", wanted, " bytes");
}

}  // namespace

InfoRecord ReadINFO(LoadContext& ctx, const Chunk& form) {
    ReaderScope scope(ctx, "ReadINFO");
    HodStream& in = ctx.stream;
    InfoRecord info;
    DebugPrint(ctx, "-------FORM INFO---------");
    info.sFORM = form.sId;
    info.nFORMLength = form.nLength;
    info.sINFO = form.sType;
    info.offset = form.start;
    DebugPrint(ctx, "sFORM=", info.sFORM);
    DebugPrint(ctx, "sFORM Length=", SwapLong(info.nFORMLength));
    DebugPrint(ctx, "sINFO=", info.sINFO);

    // The exporting tool can leave warnings (counted texts) before the owner.
    ReadFormChunks(ctx, "ReadINFO", info.innerChunks, [&](const Chunk& c, FormChunk& inner) {
        if (c.IsPlain("WARN")) {
            inner.kind = "WARN";
            inner.first = info.warnings.size();
            info.warnings.push_back(ReadCountedName32(in, inner.nCount, "WARN count"));
            inner.textBytes = in.JustRead(inner.nCount);
            DebugPrint(ctx, "WARN=", info.warnings.back());
        } else if (c.IsPlain("OWNR")) {
            inner.kind = "OWNR";
            ReadOWNR(ctx, c, info);
        }
        return false;
    });
    return info;
}

}  // namespace tessary
