#pragma once

#include "base/LoadContext.h"
#include "readers/StructureRecords.h"

namespace tessary {

// FORM INFO: the warnings the exporting tool left and the owner. The stream
// stands after the form's typed header.
InfoRecord ReadINFO(LoadContext& ctx, const Chunk& form);

}  // namespace tessary
