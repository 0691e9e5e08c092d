#pragma once

#include "core/LoadContext.h"

namespace tessary {

// The run of FORM BSRM (bounded part meshes).
void ReadBSRM(LoadContext& ctx);

}  // namespace tessary
