#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "model/TextureImage.h"

namespace tessary {

// A texture level as a PNG image (8-bit R G B A, rows from the top, as the
// image holds them; R G B only without `alpha`), encoded by stb_image_write.
// Throws HodError when the image is empty or its pixels are fewer than its
// size needs.
std::string EncodePng(const TextureImage& image, bool alpha = true);

// The PNG file of a texture beside its DDS or TGA file: its file stem (or a
// display name, made safe) + ".png".
std::string TexturePngFileName(const std::string& stem);

}  // namespace tessary
