#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/LoadContext.h"
#include "model/HodModel.h"
#include "readers/HierarchyTree.h"
#include "readers/ReadNAVL.h"
#include "writer/ByteWriter.h"

namespace tessary {

// The table of chunk kinds: for each kind where it may stand, its id and
// type, its reader, its writer and where its records live in the model. The
// walk (load/) picks each chunk's row from it and the writer (writer/) writes
// each chunk of the model's order through it. A new kind of chunk is a
// reader, a writer, a record and one row.

// Where a chunk of a kind may stand.
enum ChunkPlace : uint8_t {
    kAtTop = 1,        // at the top level
    kInHVMD = 2,       // in FORM HVMD
    kInBGMS = 4,       // in FORM BGMS
    kInDTRM = 8,       // in FORM DTRM
    kAfterDTRM = 16,   // at the top level while the hierarchy's later runs are open
};

// What a reader is given beside its chunk: the walk's state where a chunk's
// record depends on what came before it.
struct ChunkReading {
    LoadContext& ctx;
    HodModel& model;
    HierarchyTree* tree = nullptr;                // inside FORM DTRM: the hierarchy's tree
    std::vector<std::string>* jointKeys = nullptr;  // the keys of the joints' nodes, HIER adds its own
    int32_t multOrdinal = 0;                      // the MULT chunks met so far
    NavlStyle navl = NavlStyle::Lights;           // NRML NAVL: in the hierarchy's run, or on its own
    std::string_view markerLabel = "FORMMRKR";    // FORM MRKR: its label in the log
};

struct ChunkKindRow {
    ChunkKind kind;
    // The chunk's id and type as files hold them; an empty type is a plain
    // chunk; `otherId` is taken too (NRML VERS), and `anyId` takes any id
    // (the name chunk).
    std::string_view id, type, otherId;
    bool anyId = false;
    uint8_t places = 0;
    const char* reader;  // the name the log and the reports give it
    // A form the walk goes through itself: its chunks are entries of their own.
    bool form = false;
    // The model keeps one record of the kind; a later chunk replaces it.
    bool once = false;
    // The reader's log stays quiet about bytes it leaves in its chunk.
    bool quiet = false;
    // Reads the chunk (the stream stands after its header) into its record.
    // Forms the walk goes through have none.
    void (*read)(ChunkReading& r, const Chunk& c) = nullptr;
    // Writes the entry's chunk from its record (null for forms).
    void (*write)(ByteWriter& w, const HodModel& m, const ChunkEntry& e) = nullptr;
    // Where the records live: how many the model holds, and taking one out
    // (for a kind kept once: its record emptied).
    size_t (*count)(const HodModel& m) = nullptr;
    void (*erase)(HodModel& m, size_t index) = nullptr;

    // "NRML MULT", "LMIP".
    std::string Name() const;
    bool Matches(const Chunk& c) const;
};

// The row of a kind.
const ChunkKindRow& RowOf(ChunkKind kind);

// The row of the first kind that may stand at `place` and whose id and type
// the chunk has; null when none (the chunk is skipped).
const ChunkKindRow* RowFor(const Chunk& c, ChunkPlace place);

// The chunks of FORM HVMD that belong to its textures (materials and
// textures): any other chunk ends them, and the textures are listed there.
bool InTextureRun(ChunkKind kind);

}  // namespace tessary
