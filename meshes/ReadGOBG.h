#pragma once

#include "core/LoadContext.h"

namespace tessary {

// A NRML GOBG mesh whose typed header the dispatcher has read.
void ReadGOBG(LoadContext& ctx, const TypedHeader& header);

}  // namespace tessary
