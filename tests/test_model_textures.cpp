// Textures decoded from their levels in the file.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "load/LoadHOD.h"
#include "model/TextureImage.h"
#include "tests/TestSupport.h"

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
    // 8888 pixels are stored R G B A: a normal map's pixel 80 7D FE FF points
    // out of the surface (blue).
    const std::vector<uint8_t> pixels = {0x80, 0x7D, 0xFE, 0xFF, 10, 20, 30, 40};
    const auto image = DecodeTextureLevel(Texture("8888", 2, 1, pixels), 0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->rgba, pixels);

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

// The mean red, green and blue of a texture's first level.
std::array<double, 3> MeanColour(const LMIPRecord& t) {
    const auto image = DecodeTextureLevel(t, 0);
    EXPECT_TRUE(image) << t.sName;
    std::array<double, 3> sum{};
    if (!image) return sum;
    const size_t pixels = image->rgba.size() / 4;
    for (size_t i = 0; i < pixels; ++i)
        for (size_t c = 0; c < 3; ++c) sum[c] += image->rgba[4 * i + c];
    for (double& v : sum) v /= static_cast<double>(pixels);
    return sum;
}

std::shared_ptr<HodModel> LoadModel(const std::filesystem::path& path) {
    RecordingSink sink;
    LoadRequest request;
    request.hodPath = path.string();
    const LoadOutcome o = LoadHOD(request, {}, sink);
    EXPECT_TRUE(o.completed) << o.error;
    return o.model;
}

const LMIPRecord* Named(const HodModel& m, const std::string& end) {
    for (const LMIPRecord& t : m.textures.LMIP)
        if (t.sName.size() >= end.size() && t.sName.compare(t.sName.size() - end.size(), end.size(), end) == 0)
            return &t;
    return nullptr;
}

// The stored order of 8888 pixels, seen in real files: the asteroid's 8888
// normal map points out of its surface (blue about 254, red and green about
// 127), and the turret's 8888 glow and diffuse layers have the colours of the
// DXT5 glow (blue) and diffuse (orange brown) of the same family of turrets.
TEST(TextureImage, EightBitLayersHaveTheColoursOfTheirDxtSiblings) {
    TESSARY_REQUIRE_NEW_SAMPLE(asteroid, "asteroid_4.hod");
    TESSARY_REQUIRE_SAMPLES();
    const auto rock = LoadModel(asteroid);
    const LMIPRecord* normals = Named(*rock, "TEX.psd[2]");
    ASSERT_TRUE(normals);
    ASSERT_EQ(normals->sType, "8888");
    const auto n = MeanColour(*normals);
    EXPECT_NEAR(n[0], 127, 4);
    EXPECT_NEAR(n[1], 127, 4);
    EXPECT_GT(n[2], 245);

    const auto turret = LoadModel(test::SamplesDir() / "more" / "hgn_a_rapid.hod");
    const struct {
        const char* eightBit;
        const char* dxt;
    } pairs[] = {{"thglow.dds[1]", "EXPORT.psd[2]"}, {"thdiffuse.dds[1]", "EXPORT.psd[1]"}};
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.eightBit);
        const LMIPRecord* a = Named(*turret, p.eightBit);
        const LMIPRecord* b = Named(*turret, p.dxt);
        ASSERT_TRUE(a && b);
        ASSERT_EQ(a->sType, "8888");
        ASSERT_EQ(b->sType, "DXT5");
        const auto x = MeanColour(*a), y = MeanColour(*b);
        // Blue above red in both, or red above blue in both.
        EXPECT_EQ(x[2] > x[0], y[2] > y[0]) << x[0] << " " << x[2] << " / " << y[0] << " " << y[2];
        EXPECT_GT(std::abs(x[2] - x[0]), 20);
    }
}

}  // namespace
}  // namespace tessary
