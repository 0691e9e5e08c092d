#pragma once

#include "core/LoadContext.h"

namespace tessary {

// The version chunk (NRML VERS): 16 bytes, read unconditionally.
void ReadVERS(LoadContext& ctx);
// The name chunk (NRML NAME): its name is the tail text of the chunk.
void ReadNAME(LoadContext& ctx);
// FORM HVMD: materials, textures, then the run of MULT and GOBG meshes,
// optionally ended by a VARY mesh. Leaves the position 12 bytes into the
// first chunk after the mesh run (or where ReadVARY leaves it).
void ReadHVMD(LoadContext& ctx);

}  // namespace tessary
