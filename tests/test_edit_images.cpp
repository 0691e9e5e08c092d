// The image files a texture is replaced from: PNG, TGA and DDS files give
// their pixels; a file that is none, or too large for a texture, is refused
// with a sentence naming it.

#include <gtest/gtest.h>

#include <cstring>

#include "edit/ImageFile.h"
#include "edit/ModelEdit.h"
#include "model/TextureEncode.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace tessary {
namespace {

// Each channel has its own start and slope: red and blue change by column, green and alpha by row,
// so swapped channels or turned rows change the result. In an 8 x 4 image red runs from 60 to 95
// and alpha from 255 down to 228, so nothing wraps in the cast.
TextureImage Pattern(int32_t w, int32_t h) {
    TextureImage image{w, h, {}};
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            for (const int v : {60 + 5 * x, 90 + 7 * y, 200 - 3 * x, 255 - 9 * y}) image.rgba.push_back(static_cast<uint8_t>(v));
    return image;
}

// The stb writers may hand over a file in several pieces, so each call appends to the vector
// behind `context`.
void Collect(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

std::vector<uint8_t> Png(const TextureImage& image) {
    std::vector<uint8_t> out;
    stbi_write_png_to_func(Collect, &out, image.width, image.height, 4, image.rgba.data(), image.width * 4);
    return out;
}

std::vector<uint8_t> Tga(const TextureImage& image) {
    std::vector<uint8_t> out;
    stbi_write_tga_to_func(Collect, &out, image.width, image.height, 4, image.rgba.data());
    return out;
}

// Writes the lowest byte first, as DDS stores its numbers. The buffer must already reach `at` + 4,
// since nothing here makes it grow.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// A DDS file of one level: `fourCC` for compressed blocks, else 32-bit pixels B G R A.
std::vector<uint8_t> Dds(int32_t w, int32_t h, const char* fourCC, std::span<const uint8_t> data) {
    // The 4 bytes of the magic and the 124 of the header; fields not set below stay zero.
    std::vector<uint8_t> b(128, 0);
    std::memcpy(b.data(), "DDS ", 4);
    Put32(b, 4, 124);
    Put32(b, 12, static_cast<uint32_t>(h));
    Put32(b, 16, static_cast<uint32_t>(w));
    Put32(b, 76, 32);
    if (fourCC) {
        Put32(b, 80, 0x4);
        std::memcpy(b.data() + 84, fourCC, 4);
    } else {
        Put32(b, 80, 0x41);  // pixels with alpha
        Put32(b, 88, 32);
        // The masks apply to a little-endian number, so red, 0x00FF0000, is the third byte of a
        // pixel and blue the first.
        Put32(b, 92, 0x00FF0000);
        Put32(b, 96, 0x0000FF00);
        Put32(b, 100, 0x000000FF);
        Put32(b, 104, 0xFF000000);
    }
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

TEST(EditImageFile, PngTgaAndDdsFilesGiveTheirPixels) {
    const TextureImage image = Pattern(8, 4);
    std::vector<uint8_t> bgra = image.rgba;
    // Puts the pixels in the order of the masks in Dds: 60, 90, 200, 255 becomes 200, 90, 60, 255.
    for (size_t p = 0; p < bgra.size(); p += 4) std::swap(bgra[p], bgra[p + 2]);
    const EncodedTexture dxt5 = EncodeTexture(image, "DXT5", 1);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        double leastPsnr;  // R G B A against the image
    };
    // 1000 dB asks for equal pixels: a single channel off by one in this image would already give
    // about 69 dB. DXT5 loses detail, so 30 is enough there.
    const Case cases[] = {
        {"PNG", Png(image), 1000},
        {"TGA", Tga(image), 1000},
        {"DDS of 32-bit pixels", Dds(8, 4, nullptr, bgra), 1000},
        {"DDS of DXT5 blocks", Dds(8, 4, "DXT5", dxt5.levels[0].Data), 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The name passed has no extension, so the format has to be told from the bytes.
        const TextureImage read = DecodeImage(c.bytes, "image");
        ASSERT_EQ(read.width, 8);
        ASSERT_EQ(read.height, 4);
        EXPECT_GE(Psnr(image, read, true), c.leastPsnr);
    }
}

TEST(EditImageFile, AFileThatIsNoImageForATextureIsRefused) {
    const std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o'};
    // One 4 x 4 block of 16 bytes is a whole level, so only the format is left to refuse.
    const std::vector<uint8_t> dxt2 = Dds(4, 4, "DXT2", std::vector<uint8_t>(16));
    // 8 x 8 pixels are four DXT1 blocks of 8 bytes, 32 in all; only one block is given.
    const std::vector<uint8_t> shortDxt = Dds(8, 8, "DXT1", std::vector<uint8_t>(8));
    const std::pair<std::vector<uint8_t>, const char*> cases[] = {
        {text, "new.png is not a PNG, TGA or DDS file"},
        {Png(Pattern(8200, 1)), "new.png is 8200 x 1 pixels; a texture's sides are 1 to 8192."},
        {dxt2, "holds DDS format DXT2"},
        {shortDxt, "ends inside its first level"},
        {std::vector<uint8_t>{'D', 'D', 'S', ' ', 0}, "ends inside its DDS header"},
    };
    for (const auto& [bytes, message] : cases) {
        try {
            DecodeImage(bytes, "new.png");
            ADD_FAILURE() << "not refused: " << message;
        } catch (const EditError& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(ReadImageFile("no-such-file.png"), EditError);
}

}  // namespace
}  // namespace tessary
