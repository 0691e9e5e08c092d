#pragma once

#include "core/LoadContext.h"

namespace tessary {

// The VARY mesh that ends the mesh run; the dispatcher has read its first 12 bytes.
void ReadVARY(LoadContext& ctx, const TypedHeader& header);

}  // namespace tessary
