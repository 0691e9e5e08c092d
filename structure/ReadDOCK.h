#pragma once

#include "core/LoadContext.h"

namespace tessary {

// The run of DOCK chunks (dock paths); steps back over the first foreign
// chunk header.
void ReadDOCK(LoadContext& ctx);

}  // namespace tessary
