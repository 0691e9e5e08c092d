#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "model/TextureImage.h"

namespace tessary {

// The pixels of an image file for a texture to take (ReplaceTexture): a PNG
// or TGA file (any of their colour types), or the first level of a DDS file
// (DXT1, DXT3, DXT5, or 32 bits a pixel in R G B A or B G R A order). Throws
// EditError, in one sentence naming the file, for a file that cannot be read,
// is none of these, or is larger than 8192 pixels a side.
TextureImage ReadImageFile(const std::filesystem::path& path);

// The same from the file's bytes; `name` names it in the sentence.
TextureImage DecodeImage(std::span<const uint8_t> bytes, const std::string& name);

}  // namespace tessary
