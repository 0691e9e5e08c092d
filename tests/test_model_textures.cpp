// Textures decoded from their levels in the file.

#include <gtest/gtest.h>

#include "model/TextureImage.h"

namespace tessary {
namespace {

LMIPRecord Texture(const std::string& type, int32_t width, int32_t height, const std::vector<uint8_t>& bytes) {
    LMIPRecord t;
    t.sType = type;
    t.nMIPLevels = 1;
    t.MIP.push_back({width, height, std::span<const uint8_t>(bytes)});
    return t;
}

TEST(TextureImage, LevelsDecodeToRgbaRowsFromTheTop) {
    // 8888 pixels are stored B G R A.
    const std::vector<uint8_t> pixels = {1, 2, 3, 4, 10, 20, 30, 40};
    const auto image = DecodeTextureLevel(Texture("8888", 2, 1, pixels), 0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->rgba, (std::vector<uint8_t>{3, 2, 1, 4, 30, 20, 10, 40}));

    // One DXT1 block of a single colour: pure red (0xF800) in both end colours.
    const std::vector<uint8_t> block = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    const auto red = DecodeTextureLevel(Texture("DXT1", 4, 4, block), 0);
    ASSERT_TRUE(red);
    ASSERT_EQ(red->rgba.size(), 64u);
    EXPECT_EQ((std::vector<uint8_t>(red->rgba.begin(), red->rgba.begin() + 4)), (std::vector<uint8_t>{255, 0, 0, 255}));
}

TEST(TextureImage, WhatCannotBeDecodedSaysWhy) {
    const std::vector<uint8_t> few = {0, 0};
    struct Case {
        LMIPRecord texture;
        size_t level;
    } cases[] = {
        {Texture("ABCD", 4, 4, few), 0},      // an unknown format
        {Texture("DXT5", 4, 4, few), 0},      // fewer bytes than a block
        {Texture("DXT5", 4, 0, few), 0},      // a side of 0
        {Texture("8888", 9000, 1, few), 0},   // a side above 8192
        {Texture("8888", 1, 1, few), 1},      // no second level
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(DecodeTextureLevel(c.texture, c.level, &why)) << c.texture.sType;
        EXPECT_FALSE(why.empty());
    }
}

// DXT blocks stand left to right, then top to bottom; a level smaller than a
// block, or not a whole number of blocks, keeps the blocks' top left pixels.
TEST(TextureImage, BlocksFillTheirPlacesFromTheTopLeft) {
    auto solid = [](uint16_t rgb565) {
        return std::vector<uint8_t>{uint8_t(rgb565), uint8_t(rgb565 >> 8), uint8_t(rgb565), uint8_t(rgb565 >> 8), 0, 0, 0, 0};
    };
    const uint16_t red = 0xF800, green = 0x07E0, blue = 0x001F, white = 0xFFFF;
    std::vector<uint8_t> four;
    for (uint16_t c : {red, green, blue, white}) {
        const std::vector<uint8_t> b = solid(c);
        four.insert(four.end(), b.begin(), b.end());
    }
    auto pixel = [](const TextureImage& image, int x, int y) {
        const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)) * 4;
        return std::vector<uint8_t>(image.rgba.begin() + static_cast<std::ptrdiff_t>(at),
                                    image.rgba.begin() + static_cast<std::ptrdiff_t>(at) + 3);
    };
    for (const int side : {8, 6}) {
        const auto image = DecodeTextureLevel(Texture("DXT1", side, side, four), 0);
        ASSERT_TRUE(image) << side;
        ASSERT_EQ(image->rgba.size(), size_t(side * side * 4));
        EXPECT_EQ(pixel(*image, 0, 0), (std::vector<uint8_t>{255, 0, 0})) << side;
        EXPECT_EQ(pixel(*image, side - 1, 0), (std::vector<uint8_t>{0, 255, 0})) << side;
        EXPECT_EQ(pixel(*image, 0, side - 1), (std::vector<uint8_t>{0, 0, 255})) << side;
        EXPECT_EQ(pixel(*image, side - 1, side - 1), (std::vector<uint8_t>{255, 255, 255})) << side;
    }
    const auto small = DecodeTextureLevel(Texture("DXT1", 2, 2, solid(green)), 0);
    ASSERT_TRUE(small);
    ASSERT_EQ(small->rgba.size(), 16u);
    EXPECT_EQ(pixel(*small, 1, 1), (std::vector<uint8_t>{0, 255, 0}));
}

}  // namespace
}  // namespace tessary
