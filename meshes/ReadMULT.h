#pragma once

#include "core/LoadContext.h"

namespace tessary {

// A NRML MULT mesh whose typed header the dispatcher has read.
void ReadMULT(LoadContext& ctx, const TypedHeader& header);

}  // namespace tessary
