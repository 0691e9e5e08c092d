/*
 * Turns the bytes of an image file into a TextureImage with four bytes per pixel. ReadImageFile
 * loads the file and passes it to DecodeImage, which sends bytes that start with "DDS " to
 * DecodeDds and all others to stb_image, built here for PNG and TGA only. Both ways check the
 * sides before any pixel is decoded, and a refusal is an EditError that starts with the image's
 * name.
 */
#include "edit/ImageFile.h"

#include <cstring>
#include <fstream>
#include <sstream>

#include "edit/ModelEdit.h"
#include "readers/TextureRecords.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#include <stb_image.h>

namespace tessary {

namespace {

constexpr int kLargestSide = 8192;

// Reads little-endian on any machine. The caller makes sure that at + 3 lies inside `b`. The casts
// come before the shifts, since a byte of 0x80 or more shifted by 24 does not fit an int.
uint32_t U32(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 | static_cast<uint32_t>(b[at + 2]) << 16 |
           static_cast<uint32_t>(b[at + 3]) << 24;
}

std::string SizeText(int64_t w, int64_t h) { return std::to_string(w) + " x " + std::to_string(h); }

// The first level of a DDS file.
TextureImage DecodeDds(std::span<const uint8_t> b, const std::string& name) {
    // The 4-byte mark and the 124-byte header; the fixed offsets read below all lie within them.
    if (b.size() < 128) throw EditError(name + " ends inside its DDS header.");
    // Held in 64 bits, so a stored 0xFFFFFFFF stays a large positive number and fails the upper
    // limit.
    const int64_t height = U32(b, 12), width = U32(b, 16);
    if (width < 1 || height < 1 || width > kLargestSide || height > kLargestSide)
        throw EditError(name + " is " + SizeText(width, height) + " pixels; a texture's sides are 1 to 8192.");
    const uint32_t flags = U32(b, 80);
    const std::span<const uint8_t> data = b.subspan(128);
    const auto w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    if (flags & 0x4) {  // a four-character code: a compressed format
        const std::string code(reinterpret_cast<const char*>(b.data() + 84), 4);
        if (code != "DXT1" && code != "DXT3" && code != "DXT5")
            throw EditError(name + " holds DDS format " + code + "; DXT1, DXT3, DXT5 and 32-bit pixels can be taken.");
        // Blocks cover 4 x 4 pixels, and a side is rounded up to whole blocks. A DXT1 level of 10
        // x 6 has 3 * 2 blocks of 8 bytes, 48 in all; DXT3 and DXT5 take 16 bytes a block, so 96.
        const size_t blocks = ((w + 3) / 4) * ((h + 3) / 4) * (code == "DXT1" ? 8 : 16);
        if (data.size() < blocks) throw EditError(name + " ends inside its first level.");
        LMIPRecord level;
        level.sType = code;
        level.MIP.push_back({static_cast<int32_t>(width), static_cast<int32_t>(height), data.first(blocks)});
        std::string why;
        std::optional<TextureImage> image = DecodeTextureLevel(level, 0, &why);
        if (!image) throw EditError(name + " cannot be decoded: " + why + ".");
        return std::move(*image);
    }
    const uint32_t bits = U32(b, 88), red = U32(b, 92), green = U32(b, 96), blue = U32(b, 100), alpha = U32(b, 104);
    // The masks apply to a little-endian number, so a red mask of 0x000000FF means that red is the
    // first byte of the pixel.
    const bool rgba = red == 0x000000FF && green == 0x0000FF00 && blue == 0x00FF0000;
    const bool bgra = red == 0x00FF0000 && green == 0x0000FF00 && blue == 0x000000FF;
    if (bits != 32 || !(rgba || bgra))
        throw EditError(name + " holds DDS pixels of a layout other than 32 bits in R G B A or B G R A order.");
    if (data.size() < w * h * 4) throw EditError(name + " ends inside its first level.");
    TextureImage image{static_cast<int32_t>(width), static_cast<int32_t>(height), {}};
    image.rgba.resize(w * h * 4);
    // The fourth byte counts as alpha only when both the flag and the mask say so; otherwise the
    // pixel is made opaque.
    const bool hasAlpha = (flags & 0x1) && alpha == 0xFF000000;
    for (size_t p = 0; p < w * h; ++p) {
        const uint8_t* s = data.data() + 4 * p;
        uint8_t* d = image.rgba.data() + 4 * p;
        d[0] = rgba ? s[0] : s[2];
        d[1] = s[1];
        d[2] = rgba ? s[2] : s[0];
        d[3] = hasAlpha ? s[3] : 255;
    }
    return image;
}

}  // namespace

TextureImage DecodeImage(std::span<const uint8_t> bytes, const std::string& name) {
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "DDS ", 4) == 0) return DecodeDds(bytes, name);
    // stb_image takes the length as an int, so the cast below needs this limit. Callers that bring
    // their own bytes do not pass the size check in ReadImageFile.
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) throw EditError(name + " is too large for an image.");
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int size = static_cast<int>(bytes.size());
    int w = 0, h = 0, channels = 0;
    // Its size first, so that no image larger than a texture is decoded.
    if (!stbi_info_from_memory(data, size, &w, &h, &channels))
        throw EditError(name + " is not a PNG, TGA or DDS file that can be read (" + stbi_failure_reason() + ").");
    if (w < 1 || h < 1 || w > kLargestSide || h > kLargestSide)
        throw EditError(name + " is " + SizeText(w, h) + " pixels; a texture's sides are 1 to 8192.");
    // The final 4 asks for four channels whatever the file holds, while `channels` receives the
    // file's own count. The copy below therefore uses w * h * 4 bytes.
    stbi_uc* pixels = stbi_load_from_memory(data, size, &w, &h, &channels, 4);
    if (!pixels) throw EditError(name + " cannot be decoded (" + std::string(stbi_failure_reason()) + ").");
    TextureImage image{w, h, {}};
    image.rgba.assign(pixels, pixels + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    stbi_image_free(pixels);
    return image;
}

TextureImage ReadImageFile(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) throw EditError(name + " cannot be read: " + ec.message() + ".");
    // A texture of 8192 x 8192 pixels in 32 bits, and its header, at most.
    if (size > 300u * 1024 * 1024) throw EditError(name + " is too large for a texture's image.");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw EditError(name + " cannot be read.");
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A read that gets fewer bytes than asked for fails the stream, so a file that shrank after
    // its size was taken ends here. An empty file passes and is refused by DecodeImage.
    if (!in) throw EditError(name + " cannot be read to its end.");
    return DecodeImage(bytes, name);
}

}  // namespace tessary
