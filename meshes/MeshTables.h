#pragma once

#include <cstdint>

namespace tessary {

// What the mesh readers keep of a load.
struct MeshTables {
    int32_t nNumMULT = 0;  // MULT meshes read so far
    int32_t nNumGOBG = 0;  // GOBG meshes read so far
};

}  // namespace tessary
