#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/HodStream.h"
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

// One chunk the walk met, in file order: where it stands and who read it.
struct ChunkEntry {
    Chunk chunk;
    int parent = -1;      // index of the enclosing form's entry, -1 at the top
    std::string_view reader;  // the reader that read it (a name that lives as long as the program); empty when skipped
    bool failed = false;  // its reader ended with an error
    std::span<const uint8_t> rest;  // the bytes its reader left after its last field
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
    std::vector<ChunkEntry> chunks;   // every chunk the walk met
    std::span<const uint8_t> trailing;  // the bytes after the last chunk, where no chunk begins
    // Bytes made in memory (encoded textures, meshes built by an import) that
    // records' views point into, held as long as the model.
    std::vector<SharedBytes> madeBytes;
};

}  // namespace tessary
