#pragma once

#include "core/LoadContext.h"

namespace tessary {

// The run of NRML NAVL chunks; ends by calling ReadDOCK.
void ReadNAVL(LoadContext& ctx);

}  // namespace tessary
