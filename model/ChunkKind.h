#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

namespace tessary {

// The kinds of chunk the readers and the writer know, one per record table
// (or record the model keeps once); model/ChunkKinds.h holds a row for each.
enum class ChunkKind : uint8_t {
    Unread,  // a chunk no reader knows, kept as it stands (HodModel::unread)
    // At the top level.
    VERS,
    NAME,
    BGLT,
    HVMD,  // FORM HVMD: materials, textures and meshes
    BGMS,  // FORM BGMS: a background's meshes
    DTRM,  // FORM DTRM: the hierarchy and what hangs on it
    INFO,
    // In FORM HVMD.
    STAT,       // NRML STAT
    EliteSTAT,  // the plain STAT
    LMIP,
    MULT,
    GOBG,
    VARY,
    LITE,
    // In FORM BGMS (and the star fields at the top level too).
    BMSH,
    STRF,
    BGSG,
    // In FORM DTRM (and its later runs after it).
    HIER,
    ETSH,
    BURN,
    BNDV,
    NAVL,
    DOCK,
    GLOW,
    MRKR,
    COLD,
    BSRM,
    Count
};

// A chunk's record index where there is none: its reader failed, or a later
// chunk of a kind the model keeps once replaced its record.
inline constexpr size_t kNoRecord = std::numeric_limits<size_t>::max();

}  // namespace tessary
