#pragma once

#include <array>
#include <cstdint>

#include "base/LoadContext.h"
#include "base/OutputFile.h"
#include "export/TextureCache.h"
#include "model/TextureImage.h"
#include "readers/TextureRecords.h"

namespace tessary {

// Writes a texture to files of its own in the output folder, as the options'
// texture file format says: a DXT1, DXT3 or DXT5 texture as DDS in its own
// format with all mip levels, an 8888 texture as TGA with level 1 (B G R A,
// as TGA files hold pixels; other
// formats are logged and not written); and the first level decoded, of any
// format, as PNG.
void ExtractTexture(LoadContext& ctx, const LMIPRecord& texture);
// The same, the pixels and the PNG taken from (and left in) the load's
// `cache`, where `texture` is number `number`.
void ExtractTexture(LoadContext& ctx, const LMIPRecord& texture, TextureCache& cache, size_t number);

// The 128-byte head of a DDS file of `texture`'s first `levels` levels: its
// own DXT format (DXT5 for any other but 8888), or 32-bit A8R8G8B8 pixels for
// an 8888 texture.
std::array<uint8_t, 128> DDSHead(const LMIPRecord& texture, size_t levels);

// Writes a DDS file of `texture`'s first `levels` levels to `file`: the
// blocks as they stand, or an 8888 texture's pixels as B G R A.
void WriteDDS(OutputFile& file, const LMIPRecord& texture, size_t levels);

// Writes a 32-bit Windows bitmap of `image` (with an alpha mask) to `file`.
void WriteBMP(OutputFile& file, const TextureImage& image);

// The 18-byte head of a 32-bit uncompressed TGA file for `texture`'s level 1,
// its rows from the top.
// Throws HodError (at `offset`) when the level does not fit the 16-bit fields.
std::array<uint8_t, 18> TGAHead(const LMIPRecord& texture, int64_t offset);

}  // namespace tessary
