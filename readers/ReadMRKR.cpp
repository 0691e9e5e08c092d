/*
 * Reads one marker form into a record by handing each inner chunk to a callback that picks the
 * reader for it. The head chunk fills the marker's names, parent and a fixed data block, while key
 * frames are stored as undecoded bytes. Both readers write into the same record, so the fields of
 * a repeated head replace the earlier ones, whereas key frames add up.
 */
#include "readers/ReadMRKR.h"

#include <algorithm>

#include "base/DebugLog.h"
#include "readers/Chunks.h"
#include "readers/StructureRead.h"

namespace tessary {

namespace {

void ReadHEAD(LoadContext& ctx, const Chunk& head, MarkerRecord& m, std::string_view label) {
    HodStream& in = ctx.stream;
    m.sId2 = head.sId;
    m.nLength2 = head.nLength;
    m.sType2 = head.sType;
    m.nUnknown1 = in.ReadLong();
    m.sName = in.ReadCountedName(m.nNameLength, "nNameLength");
    m.nameBytes = in.JustRead(m.nNameLength);
    m.sParent = in.ReadCountedName(m.nParentLength, "nParentLength");
    m.parentBytes = in.JustRead(m.nParentLength);
    DebugPrint(ctx, label, ": Name=", m.sName, ", Parent=", m.sParent);
    // std::copy does not grow its target, so Block must already have room for these 56 bytes.
    const auto block = in.ReadBytes(56);
    std::copy(block.begin(), block.end(), m.Block.begin());
}

// The key frames are kept as their chunks; their layout is not read.
void ReadKEYF(LoadContext& ctx, const Chunk& keyf, MarkerRecord& m) {
    HodStream& in = ctx.stream;
    // Set before the loop, so a KEYF form without chunks still differs from a missing one.
    m.hasKeyFrames = true;
    m.nKEYFLength = keyf.nLength;
    for (int64_t at = in.Offset(); at < in.Limit();) {
        const std::optional<Chunk> c = ChunkInside(in, at, in.Limit());
        if (!c) break;
        // A chunk that claims to run past the form is cut at the form's end: with a limit of 100,
        // an end of 120 and a payload at 28, 72 bytes are kept.
        const int64_t end = std::min(c->end, in.Limit());
        LogSkipped(ctx, *c);
        // Payload() counts from 0 like Offset(), but Seek() takes a position counted from 1.
        in.Seek(c->Payload() + 1);
        m.keyFrames.push_back({c->sId, c->nLength, c->sType, c->start, in.ReadBytes(end - c->Payload())});
        at = end;
    }
}

}  // namespace

MarkerRecord ReadMRKR(LoadContext& ctx, const Chunk& form, std::string_view label) {
    ReaderScope scope(ctx, "ReadMRKR");
    MarkerRecord m;
    m.sHeaderId = form.sId;
    m.nLength = form.nLength;
    m.sType = form.sType;
    m.offset = form.start;
    ReadFormChunks(ctx, "ReadMRKR", m.innerChunks, [&](const Chunk& c, FormChunk& inner) {
        if (c.Is("NRML", "HEAD")) {
            inner.kind = "HEAD";
            ReadHEAD(ctx, c, m, label);
            return false;
        }
        if (c.Is("FORM", "KEYF")) {
            inner.kind = "KEYF";
            // first and count mark this form's share of keyFrames: after a form with 3 chunks, one
            // with 2 gets first 3 and count 2.
            inner.first = m.keyFrames.size();
            ReadKEYF(ctx, c, m);
            inner.count = m.keyFrames.size() - inner.first;
        }
        return true;
    });
    return m;
}

}  // namespace tessary
