#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "edit/ModelEdit.h"
#include "model/HodModel.h"
#include "model/TextureImage.h"

namespace tessary {

// A texture of the model replaced from a picture file, or written out as one.

// The picture of a PNG, TGA or DDS file (DXT1, DXT3 or DXT5: its first
// level) as R G B A rows from the top. Throws EditError saying why a file
// cannot be read as one.
TextureImage ReadPicture(const std::filesystem::path& file);

// The edit that replaces texture `index` with `picture` (any size whose
// sides are powers of two): the whole mip chain made from it and encoded in
// `format` ("DXT1", "DXT3", "DXT5" or "8888"; empty: the texture's own, or
// the one the picture needs when the texture's is none of them). The bytes
// of the levels are kept in the model (madeBytes). Throws EditError for a
// picture that does not fit, before the model changes.
ModelEdit ReplaceTexture(HodModel& model, size_t index, const TextureImage& picture, std::string_view format = {});

// Writes texture `index` as `file`: a PNG file of its first level, or (for
// ".dds") a DDS file of every level as the model holds them. Throws
// HodError naming what failed; a file that stands there is replaced whole.
void ExportTexture(const HodModel& model, size_t index, const std::filesystem::path& file);

}  // namespace tessary
