/*
 * Finds, enters and leaves chunks for the form readers. Chunk bounds and Offset() count from 0
 * while Seek counts from 1, hence each + 1. The limit EnterChunk returns must go back through
 * LeaveChunk.
 */
#include "readers/Chunks.h"

#include <algorithm>

#include "base/DebugLog.h"

namespace tessary {

bool PlausibleId(std::string_view id) {
    if (id.size() != 4) return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '_';
    });
}

std::optional<Chunk> ChunkInside(const HodStream& in, int64_t offset, int64_t end) {
    if (end - offset < 8) return std::nullopt;
    std::optional<Chunk> c = in.ChunkAt(offset);
    if (!c || !PlausibleId(c->sId) || c->Length() < 0) return std::nullopt;
    // A typed chunk needs 12 bytes of header: with 10 left, an untyped one still passes.
    if (c->typed && (end - offset < 12 || !PlausibleId(c->sType))) return std::nullopt;
    return c;
}

int64_t EnterChunk(HodStream& in, const Chunk& chunk) {
    const int64_t previous = in.Limit();
    in.Seek(chunk.Payload() + 1);
    // An inner chunk never widens the limit: one ending at 500 inside a limit of 400 stops at 400.
    in.SetLimit(std::min(chunk.end, previous));
    return previous;
}

void LeaveChunk(LoadContext& ctx, const Chunk& chunk, int64_t previousLimit, const char* reader, bool quiet) {
    HodStream& in = ctx.stream;
    // Taken before the earlier limit returns, which could lie further on.
    const int64_t end = std::min(chunk.end, in.Limit());
    if (!quiet && in.Offset() < end)
        DebugPrint(ctx, reader, ": ", end - in.Offset(), " bytes at the end of ", chunk.Name(), " at offset ",
                   chunk.start, " not read");
    in.SetLimit(previousLimit);
    in.Seek(end + 1);
}

std::span<const uint8_t> RestOfChunk(const HodStream& in, const Chunk& chunk) {
    // The result is a view into the stream's buffer, so it is clipped to the file's size too.
    const int64_t end = std::min({chunk.end, in.Limit(), in.Size()});
    const int64_t at = in.Offset();
    if (at >= end) return {};
    return {in.Buffer()->data() + at, static_cast<size_t>(end - at)};
}

void LogSkipped(LoadContext& ctx, const Chunk& chunk) {
    DebugPrint(ctx, "Skipped ", chunk.Name(), " Length=", chunk.Length(), " at offset ", chunk.start, ": not read");
}

}  // namespace tessary
