#pragma once

#include <cstdint>
#include <string_view>

#include "core/LoadContext.h"

namespace tessary {

// The run of LMIP texture chunks. Returns 4 bytes past the start of the first
// other chunk.
void ReadLMIP(LoadContext& ctx);

// The byte count of one mip level. DXT levels are stored in 4 x 4 blocks of
// 8 bytes (DXT1) or 16 bytes (every other DXT format), at least one block
// each way; 8888 levels take 4 bytes per pixel. -1 when the count does not
// fit in 32 bits or the format is neither kind.
int64_t MIPLevelSize(std::string_view sType, int32_t nWidth, int32_t nHeight);

}  // namespace tessary
