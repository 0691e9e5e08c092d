#pragma once

#include <cstdint>
#include <string_view>

#include "base/LoadContext.h"
#include "readers/TextureRecords.h"

namespace tessary {

// One LMIP texture chunk, texture `number` (1-based) of the file: its name,
// format and every mip level. The stream stands after the chunk header.
LMIPRecord ReadLMIP(LoadContext& ctx, const Chunk& chunk, int32_t number);

// After the last texture chunk: the texture rows, the display names and
// groups ("sDDSLongName" lines) and the texture-group table ("Group=" lines)
// of the textures from number `from` (0-based) on; a texture listed later
// goes on from the group of the one before it. Nothing when there is none.
void ListTextures(LoadContext& ctx, TextureTables& textures, size_t from = 0);

// The byte count of one mip level. DXT levels are stored in 4 x 4 blocks of
// 8 bytes (DXT1) or 16 bytes (every other DXT format), at least one block
// each way; 8888 levels take 4 bytes per pixel. -1 when the count does not
// fit in 32 bits or the format is neither kind.
int64_t MIPLevelSize(std::string_view sType, int32_t nWidth, int32_t nHeight);

}  // namespace tessary
