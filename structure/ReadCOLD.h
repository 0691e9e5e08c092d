#pragma once

#include "core/LoadContext.h"

namespace tessary {

// The run of FORM COLD (collision data).
void ReadCOLD(LoadContext& ctx);

}  // namespace tessary
