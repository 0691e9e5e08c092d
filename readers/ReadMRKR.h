#pragma once

#include <string_view>

#include "base/LoadContext.h"
#include "readers/StructureRecords.h"

namespace tessary {

// One FORM MRKR: the marker of its NRML HEAD chunk, logged as
// "<label>: Name=..., Parent=...", and the chunks of its FORM KEYF, kept as
// they stand (each logged as skipped). The stream stands after the form's
// typed header.
MarkerRecord ReadMRKR(LoadContext& ctx, const Chunk& form, std::string_view label);

}  // namespace tessary
