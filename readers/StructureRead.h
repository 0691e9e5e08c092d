#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/HodStream.h"
#include "readers/Chunks.h"
#include "readers/StructureRecords.h"

namespace tessary {

// Small reads the structure readers share.

inline Coord ReadCoord(HodStream& in) {
    Coord c;
    c.x = in.ReadSingle();
    c.y = in.ReadSingle();
    c.z = in.ReadSingle();
    return c;
}

// Text of `count` bytes (a 32-bit loop count, no 16-bit limit); a count
// that runs past the end of the file is reported with its name.
inline std::string ReadText32(HodStream& in, int32_t count, const char* what) {
    if (count > in.Remaining())
        in.Fail(std::string(what) + "=" + std::to_string(count) + " bytes do not fit in the " +
                std::to_string(in.Remaining()) + " bytes left");
    return in.ReadText(count);
}

// A counted name with a 32-bit count.
inline std::string ReadCountedName32(HodStream& in, int32_t& count, const char* what) {
    count = in.ReadLong();
    return ReadText32(in, count, what);
}

// What ReadInnerChunk returns, as the records keep it.
// ReadInnerChunk's result as the records keep it, with the length as read.
template <typename Body>
InnerRest ReadInnerRest(LoadContext& ctx, const char* reader, Body&& body);

inline InnerRest AsInnerRest(const std::optional<std::span<const uint8_t>>& rest, const InnerTaken& taken = {}) {
    return rest ? InnerRest{true, *rest, taken.lengthAsRead, taken.nLength} : InnerRest{false, {}};
}

// Sizes a table from a count read from the file: a count of 0 or less gives
// an empty table, and a count whose records cannot fit in the rest of the
// file ends the load before anything is allocated.
inline size_t TableSize(const HodStream& in, int64_t count, int64_t recordSize, const char* what) {
    if (count <= 0) return 0;
    in.RequireRecords(count, recordSize, what);
    return static_cast<size_t>(count);
}

// The chunks inside a form (FORM INFO, FORM MRKR), each entered in turn, to
// the form's end, kept in order in `chunks`. `read(chunk, inner)` reads a
// chunk it knows, naming its kind in `inner`, and returns whether the bytes
// its reader leaves in it go without a log line; a chunk it leaves unnamed
// is logged as skipped and kept as it stands.
template <typename Read>
void ReadFormChunks(LoadContext& ctx, const char* reader, std::vector<FormChunk>& chunks, Read&& read) {
    HodStream& in = ctx.stream;
    for (int64_t at = in.Offset(); at < in.Limit();) {
        const std::optional<Chunk> c = ChunkInside(in, at, in.Limit());
        if (!c) break;
        const int64_t previous = EnterChunk(in, *c);
        FormChunk inner;
        inner.nLength = c->nLength;
        inner.lengthAsRead = in.Limit() - (c->start + 8);
        const bool quiet = read(*c, inner);
        const bool known = !inner.kind.empty();
        if (known) {
            inner.rest = RestOfChunk(in, *c);
        } else {
            LogSkipped(ctx, *c);
            inner.chunk = {c->sId, c->nLength, c->sType, c->start, RestOfChunk(in, *c)};
        }
        chunks.push_back(std::move(inner));
        LeaveChunk(ctx, *c, previous, reader, !known || quiet);
        at = in.Offset();
    }
}

template <typename Body>
InnerRest ReadInnerRest(LoadContext& ctx, const char* reader, Body&& body) {
    InnerTaken taken;
    const std::optional<std::span<const uint8_t>> rest = ReadInnerChunk(ctx, reader, body, &taken);
    return AsInnerRest(rest, taken);
}

}  // namespace tessary
