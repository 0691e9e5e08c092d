#pragma once

#include "base/LoadContext.h"
#include "readers/MeshRecords.h"

namespace tessary {

// A VARY mesh: positions, wedges and faces; the collapse and SetUVS data
// after the faces are kept unread. The stream stands after the chunk header.
VARYRecord ReadVARY(LoadContext& ctx, const Chunk& chunk);

}  // namespace tessary
