#pragma once

#include <string_view>

#include "model/HodModel.h"

namespace tessary {

// Edits of a model that the writer then writes as a consistent file.

// Sets the owner name of FORM INFO. The name keeps as many zero bytes after
// it as the one it replaces had (real files end it with one). A model with no
// FORM INFO that reads whole, or whose FORM INFO has no OWNR chunk, gets one:
// a new FORM INFO holding the owner alone goes after the model's last chunk.
void SetOwner(HodModel& model, std::string_view owner);

}  // namespace tessary
