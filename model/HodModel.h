#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/HodStream.h"
#include "model/ChunkKind.h"
#include "readers/MaterialRecords.h"
#include "readers/MeshRecords.h"
#include "readers/ReadBackground.h"
#include "readers/ReadStars.h"
#include "readers/StructureRecords.h"
#include "readers/TextureRecords.h"
#include "readers/TopLevel.h"

namespace tessary {

// What kind of HOD file a load read.
enum class HodKind {
    Unknown,     // nothing that says what it is (yet)
    Ship,        // a ship, subsystem or other model: FORM HVMD with meshes
    Background,  // a background: FORM BGMS
    Lights,      // a background's lights: FORM HVMD with a LITE chunk and no mesh
};

// "ship model", "background model", "lights of a background", "unknown".
const char* HodKindText(HodKind kind);

// One chunk of the model's order: which record it is written from and where
// it stands. The walk gives one to every chunk it meets, in file order; a
// model built in memory gets them from model/ChunkOrder.h.
struct ChunkEntry {
    ChunkKind kind = ChunkKind::Unread;
    // Its record: the index into its kind's table (0 for a record the model
    // keeps once); kNoRecord when there is none.
    size_t index = kNoRecord;
    int parent = -1;  // index of the enclosing form's entry, -1 at the top
    // Where it stood in the file; start -1 for a chunk added in memory, whose
    // id and type are its kind's.
    Chunk chunk;
    std::string_view reader;  // the reader that read it (a name that lives as long as the program); empty when skipped
    bool failed = false;      // its reader ended with an error
    std::span<const uint8_t> rest;  // the bytes its reader left after its last field

    bool FromFile() const { return chunk.start >= 0; }
};

// Everything one load read from a HOD file: every chunk's record, in file
// order within each kind. Plain data: the views into the file's bytes (mip
// levels, vertices, indices, kept chunks) stay valid while `fileBytes` does.
struct HodModel {
    SharedBytes fileBytes;
    HodKind kind = HodKind::Unknown;
    VersRecord version;
    NameRecord name;
    BgltRecord backgroundLight;
    MaterialTables materials;
    TextureTables textures;
    MeshTables meshes;
    StructureTables structure;
    std::vector<BMSHRecord> backgroundMeshes;
    std::vector<LiteRecord> lights;
    std::vector<StrfRecord> starFields;   // NRML STRF: point stars
    std::vector<BgsgRecord> starGroups;   // FORM BGSG: textured stars
    std::vector<RawChunk> unread;     // chunks no reader knows, kept as they stand
    std::vector<ChunkEntry> chunks;   // the order of the chunks: every chunk the walk met, or those built
    std::span<const uint8_t> trailing;  // the bytes after the last chunk, where no chunk begins
    // Bytes made in memory (encoded textures, meshes built by an import) that
    // records' views point into, held as long as the model.
    std::vector<SharedBytes> madeBytes;
};

}  // namespace tessary
