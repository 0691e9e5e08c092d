#pragma once

#include "core/LoadContext.h"

namespace tessary {

// FORM DTRM: joints and the ETSH, BURN, NRML NAVL and BNDV runs.
// Called 12 bytes into the form; returns 4 bytes past the end of its content.
void ReadDTRM(LoadContext& ctx);

}  // namespace tessary
