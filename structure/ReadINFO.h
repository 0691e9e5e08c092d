#pragma once

#include "core/LoadContext.h"

namespace tessary {

// FORM INFO with the owner information, read unconditionally.
void ReadINFO(LoadContext& ctx);

}  // namespace tessary
