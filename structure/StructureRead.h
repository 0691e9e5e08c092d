#pragma once

#include <cstdint>
#include <string>

#include "core/HodStream.h"
#include "structure/StructureTables.h"

namespace tessary {

// Small reads the structure readers share.

inline Coord ReadCoord(HodStream& in) {
    Coord c;
    c.x = in.ReadSingle();
    c.y = in.ReadSingle();
    c.z = in.ReadSingle();
    return c;
}

// A counted name whose count is a 32-bit loop count (no 16-bit limit); the
// bytes must still be in the file.
inline std::string ReadCountedName32(HodStream& in, int32_t& count) {
    count = in.ReadLong();
    return in.ReadText(count);
}

// Sizes a table from a count read from the file: a count of 0 or less gives
// an empty table, and a count whose records cannot fit in the rest of the
// file ends the load before anything is allocated.
inline size_t TableSize(const HodStream& in, int64_t count, int64_t recordSize, const char* what) {
    if (count <= 0) return 0;
    in.RequireRecords(count, recordSize, what);
    return static_cast<size_t>(count);
}

}  // namespace tessary
