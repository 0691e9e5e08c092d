#pragma once

#include "core/LoadContext.h"

namespace tessary {

// The run of LMIP texture chunks. Returns 4 bytes past the start of the first
// other chunk.
void ReadLMIP(LoadContext& ctx);

}  // namespace tessary
