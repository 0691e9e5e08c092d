// Textures encoded anew from pixels: the mip chain, the formats, the quality.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/HodError.h"
#include "model/TextureEncode.h"
#include "tests/TestSupport.h"

namespace tessary {
namespace {

TextureImage Image(int32_t width, int32_t height, uint8_t alpha = 255) {
    TextureImage image;
    image.width = width;
    image.height = height;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // Colours along one line, as a block's palette holds them.
            const auto t = uint8_t((x + y) * 255 / std::max(1, width + height - 2));
            image.rgba.insert(image.rgba.end(), {t, t, uint8_t(128), alpha});
        }
    return image;
}

LMIPRecord Record(const EncodedTexture& encoded) {
    LMIPRecord t;
    SetTextureLevels(t, encoded);
    return t;
}

// Every format gives the whole chain, each level of the size its format
// needs, and decodes back to what it was made from.
TEST(TextureEncode, EveryFormatGivesTheWholeChainThatDecodesAgain) {
    const TextureImage image = Image(16, 4, 200);
    for (const char* format : {"DXT1", "DXT3", "DXT5", "8888"}) {
        const EncodedTexture encoded = EncodeTexture(image, format);
        const LMIPRecord t = Record(encoded);
        EXPECT_EQ(t.sType, format);
        ASSERT_EQ(t.nMIPLevels, 5) << format;  // 16x4, 8x2, 4x1, 2x1, 1x1
        ASSERT_EQ(WholeChainLevels(t), 5u) << format;
        EXPECT_EQ(t.MIP.back().nWidth, 1);
        EXPECT_EQ(t.MIP.back().nHeight, 1);
        const auto decoded = DecodeTextureLevel(t, 0);
        ASSERT_TRUE(decoded) << format;
        if (std::string(format) == "8888")
            EXPECT_EQ(decoded->rgba, image.rgba);
        else
            EXPECT_GT(Psnr(image, *decoded), 28) << format;
    }
    // The second level of 8888 is the box filter's: a pixel the mean of its four.
    const EncodedTexture raw = EncodeTexture(Image(2, 2), "8888");
    ASSERT_EQ(raw.levels.size(), 2u);
    EXPECT_EQ((std::vector<uint8_t>(raw.levels[1].Data.begin(), raw.levels[1].Data.end())),
              (std::vector<uint8_t>{127, 127, 128, 255}));
}

TEST(TextureEncode, AlphaChoosesDxt5AndThreadsDoNotChangeTheBytes) {
    EXPECT_EQ(ChooseTextureFormat(Image(8, 8)), "DXT1");
    EXPECT_EQ(ChooseTextureFormat(Image(8, 8, 254)), "DXT5");
    const TextureImage image = Image(64, 32, 100);
    const EncodedTexture one = EncodeTexture(image, {}, 1), many = EncodeTexture(image, {}, 7);
    EXPECT_EQ(one.format, "DXT5");
    EXPECT_EQ(*one.bytes, *many.bytes);
}

TEST(TextureEncode, WhatCannotBeEncodedIsRefused) {
    TextureImage shortPixels = Image(4, 4);
    shortPixels.rgba.resize(10);
    const struct {
        TextureImage image;
        const char* format;
        const char* says;
    } cases[] = {
        {Image(6, 4), "DXT1", "powers of two"},
        {Image(4, 0), "DXT1", "powers of two"},
        {Image(16384, 1), "DXT1", "at most 8192"},
        {shortPixels, "DXT1", "bytes of pixels"},
        {Image(4, 4), "BC7 ", "cannot be encoded"},
    };
    for (const auto& c : cases) {
        try {
            EncodeTexture(c.image, c.format);
            ADD_FAILURE() << c.says;
        } catch (const HodError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

// The samples' textures, decoded, encoded anew with their alpha's format and
// decoded again, keep at least 35 dB.
TEST(TextureEncode, SampleTexturesKeep35Decibels) {
    TESSARY_REQUIRE_SAMPLES();
    int checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(test::SamplesDir())) {
    if (entry.path().extension() != ".hod") continue;
    RecordingSink sink;
    LoadRequest request;
    request.hodPath = entry.path().string();
    const LoadOutcome outcome = LoadHOD(request, {}, sink);
    for (const LMIPRecord& t : outcome.model->textures.LMIP) {
        const auto source = DecodeTextureLevel(t, 0);
        if (!source) continue;
        const EncodedTexture encoded = EncodeTexture(*source);
        const LMIPRecord again = Record(encoded);
        EXPECT_EQ(again.MIP.size(), MipChain(*source).size()) << t.sName;
        const auto decoded = DecodeTextureLevel(again, 0);
        ASSERT_TRUE(decoded) << t.sName;
        EXPECT_GE(Psnr(*source, *decoded, UsesAlpha(*source)), 35.0) << t.sName << " " << encoded.format;
        ++checked;
    }
    }
    EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace tessary
