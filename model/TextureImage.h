#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "readers/TextureRecords.h"

namespace tessary {

// One mip level of a texture as pixels: R G B A bytes, rows from the top, as
// the level's blocks or pixels stand in the file.
struct TextureImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;
};

// Decodes level `level` (0 for the first) of a texture from the file's
// bytes: DXT1, DXT3 and DXT5 blocks through libsquish, 8888 pixels as they
// are: they are stored R G B A (a normal map's pixels hold about 127, 127,
// 254; a glow or diffuse layer matches the colours of its DXT siblings only
// so). Nothing, with the reason in `why`, for an unknown
// format, a level that is not there, a side of 0 or above 8192, or level
// bytes shorter than the size needs.
std::optional<TextureImage> DecodeTextureLevel(const LMIPRecord& texture, size_t level, std::string* why = nullptr);

// How many of a texture's levels, from the first, form a whole mip chain:
// each half the size of the one before (a side of 1 stays 1), no side below
// 1, each with all the bytes its size needs.
size_t WholeChainLevels(const LMIPRecord& texture);

}  // namespace tessary
