#pragma once

#include "core/LoadContext.h"

namespace tessary {

// The run of FORM GLOW; ends by calling ReadNAVL.
void ReadGLOW(LoadContext& ctx);

}  // namespace tessary
