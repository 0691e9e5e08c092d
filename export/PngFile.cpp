#include "export/PngFile.h"

#include <vector>

#include "base/HodError.h"
#include "base/Text.h"

#ifdef TESSARY_PNG_ZLIB
#include <zlib.h>

#include <cstdlib>

namespace {

// zlib's deflate in place of stb_image_write's own: faster, and smaller files.
unsigned char* ZlibCompress(unsigned char* data, int length, int* outLength, int level) {
    uLongf size = compressBound(static_cast<uLong>(length));
    auto* out = static_cast<unsigned char*>(std::malloc(size));
    if (!out) return nullptr;
    if (compress2(out, &size, data, static_cast<uLong>(length), level) != Z_OK) {
        std::free(out);
        return nullptr;
    }
    *outLength = static_cast<int>(size);
    return out;
}

}  // namespace

#define STBIW_ZLIB_COMPRESS ZlibCompress
#endif

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace tessary {

namespace {

void Append(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

}  // namespace

std::string EncodePng(const TextureImage& image, bool alpha) {
    const size_t pixels = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
    if (image.width <= 0 || image.height <= 0 || image.rgba.size() < pixels * 4)
        throw HodError("an image of " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                           " cannot be written as PNG",
                       -1);
    std::string png;
    // Each row against the one above: the rows of a 4 x 4 block of a DXT
    // texture share their colours. Faster than trying every filter on each
    // row, and as small or smaller on the real files' textures.
    stbi_write_png_compression_level = 6;
    stbi_write_force_png_filter = 2;
    std::vector<uint8_t> rgb;
    if (!alpha) {
        rgb.resize(pixels * 3);
        for (size_t i = 0; i < pixels; ++i)
            for (size_t c = 0; c < 3; ++c) rgb[3 * i + c] = image.rgba[4 * i + c];
    }
    const int channels = alpha ? 4 : 3;
    if (!stbi_write_png_to_func(Append, &png, image.width, image.height, channels, alpha ? image.rgba.data() : rgb.data(),
                                image.width * channels))
        throw HodError("the PNG encoder failed", -1);
    return png;
}

std::string TexturePngFileName(const std::string& stem) { return SafeFileName(stem) + ".png"; }

}  // namespace tessary
