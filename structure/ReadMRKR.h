#pragma once

#include "core/LoadContext.h"

namespace tessary {

// FORM MRKR with its key frames.
void ReadMRKR(LoadContext& ctx);

}  // namespace tessary
