#pragma once

#include "core/LoadContext.h"

namespace tessary {

// The material chunks (NRML STAT and plain "Elite STAT") at the start of the HVMD form.
// Returns 12 bytes past the start of the first other chunk.
void ReadSTAT(LoadContext& ctx);

}  // namespace tessary
