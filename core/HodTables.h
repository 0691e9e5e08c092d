#pragma once

#include "meshes/MeshTables.h"
#include "structure/StructureTables.h"
#include "textures/MaterialTables.h"
#include "textures/TextureTables.h"

namespace tessary {

// What one load reads. A load fills a fresh set; the front end keeps the set
// of the last load (the texture preview reads its LMIP table) until the next.
struct HodTables {
    MaterialTables materials;
    TextureTables textures;
    MeshTables meshes;
    StructureTables structure;
};

}  // namespace tessary
