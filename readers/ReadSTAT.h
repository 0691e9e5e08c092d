#pragma once

#include "base/LoadContext.h"
#include "readers/MaterialRecords.h"

namespace tessary {

// One material chunk: a NRML STAT or a plain "Elite STAT", numbered by the
// material counter of `materials`; its layers fill the texture-name list.
// The stream stands after the chunk's header.
void ReadSTAT(LoadContext& ctx, const Chunk& chunk, MaterialTables& materials);

}  // namespace tessary
