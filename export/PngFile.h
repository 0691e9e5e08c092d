#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "model/TextureImage.h"

namespace tessary {

// The deflate level of the PNG files (libdeflate's scale, 1 to 12).
constexpr int kPngCompressionLevel = 1;

// A texture level as a PNG image (8-bit R G B A, rows from the top, as the
// image holds them; R G B when `alpha` is false or every pixel is opaque),
// compressed by libdeflate, the same on every platform. Throws HodError when
// the image is empty or its pixels are fewer than its size needs.
std::string EncodePng(const TextureImage& image, bool alpha = true);

// Whether EncodePng(image) keeps an alpha channel: some pixel is not opaque.
// Without one, EncodePng(image, true) and EncodePng(image, false) are the
// same bytes.
bool PngKeepsAlpha(const TextureImage& image);

// The PNG file of a texture beside its DDS or TGA file: its file stem (or a
// display name, made safe) + ".png".
std::string TexturePngFileName(const std::string& stem);

}  // namespace tessary
