#pragma once

// PNG files read back in the tests, through stb_image (its functions static
// in each test program that includes this).

#include <optional>
#include <string_view>

#include "model/TextureImage.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb_image.h>

namespace tessary::test {

// The image as R G B A rows from the top; nothing when it is no PNG.
[[maybe_unused]] inline std::optional<TextureImage> DecodePng(std::string_view bytes) {
    int w = 0, h = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                            static_cast<int>(bytes.size()), &w, &h, &channels, 4);
    if (!pixels) return std::nullopt;
    TextureImage image;
    image.width = w;
    image.height = h;
    image.rgba.assign(pixels, pixels + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    stbi_image_free(pixels);
    return image;
}

}  // namespace tessary::test
