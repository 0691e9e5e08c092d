#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "base/LoadContext.h"

namespace tessary {

// Walking the chunks of a form: a form's children tile its content, each
// found from the one before by its length.

// A chunk id as real files spell them: four capital letters, digits, blanks
// or underscores.
bool PlausibleId(std::string_view id);

// The chunk whose header starts at `offset`, when its header is whole before
// `end` and its id is plausible. Its own end may lie past `end`.
std::optional<Chunk> ChunkInside(const HodStream& in, int64_t offset, int64_t end);

// Sets the stream to a chunk's payload and limits reads to the chunk (clipped
// to the file). Returns the limit to give back to LeaveChunk.
int64_t EnterChunk(HodStream& in, const Chunk& chunk);

// After a chunk's reader: when it stopped before the chunk's end, one log line
// says how many bytes it left ("<reader>: N bytes at the end of <chunk> at
// offset X not read", unless `quiet`). The stream moves to the chunk's end and
// gets its earlier limit back.
void LeaveChunk(LoadContext& ctx, const Chunk& chunk, int64_t previousLimit, const char* reader,
                bool quiet = false);

// The bytes from the stream's position to the chunk's end (clipped to the
// stream's limit): what a reader left unread in it.
std::span<const uint8_t> RestOfChunk(const HodStream& in, const Chunk& chunk);

// "Skipped NRML ANIM Length=363 at offset 391208: not read".
void LogSkipped(LoadContext& ctx, const Chunk& chunk);

// For a form whose reader takes its inner chunks field by field: `body`
// reads the inner chunk that starts at the current position, header
// included, inside that chunk's extent; after it the stream stands at the
// inner chunk's end. Where no chunk starts, `body` reads on in the form.
// Returns the bytes `body` left in the inner chunk, nothing where no chunk
// started; `taken`, when given, gets the inner chunk's length as read and the
// bytes read after that length (up to the form's end where it claims more).
struct InnerTaken {
    int32_t nLength = 0;
    int64_t lengthAsRead = -1;
};
template <typename Body>
std::optional<std::span<const uint8_t>> ReadInnerChunk(LoadContext& ctx, const char* reader, Body&& body,
                                                       InnerTaken* taken = nullptr) {
    HodStream& in = ctx.stream;
    const std::optional<Chunk> inner = ChunkInside(in, in.Offset(), in.Limit());
    if (!inner) {
        body();
        return std::nullopt;
    }
    const int64_t previous = in.Limit();
    in.SetLimit(std::min(inner->end, previous));
    if (taken) *taken = {inner->nLength, in.Limit() - (inner->start + 8)};
    body();
    const std::span<const uint8_t> rest = RestOfChunk(in, *inner);
    LeaveChunk(ctx, *inner, previous, reader);
    return rest;
}

}  // namespace tessary
