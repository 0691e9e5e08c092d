#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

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

template <typename Body>
InnerRest ReadInnerRest(LoadContext& ctx, const char* reader, Body&& body) {
    InnerTaken taken;
    const std::optional<std::span<const uint8_t>> rest = ReadInnerChunk(ctx, reader, body, &taken);
    return AsInnerRest(rest, taken);
}

}  // namespace tessary
