#pragma once

#include <filesystem>

#include "model/HodModel.h"

namespace tessary {

// Writes texture `index` as `file`: a PNG file of its first level, or (for
// ".dds") a DDS file of every level as the model holds them. Throws
// HodError naming what failed; a file that stands there is replaced whole.
// (A texture is replaced from a picture file by edit/ModelEdit.h's
// ReplaceTexture, from edit/ImageFile.h's ReadImageFile.)
void ExportTexture(const HodModel& model, size_t index, const std::filesystem::path& file);

}  // namespace tessary
