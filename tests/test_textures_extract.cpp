#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/Text.h"
#include "export/ExtractTexture.h"
#include "export/PngFile.h"
#include "model/TextureImage.h"
#include "readers/ReadLMIP.h"
#include "readers/TextureNames.h"
#include "tests/PngSupport.h"
#include "tests/TestSupport.h"
#include "tests/test_meshes_fixtures.h"
#include "tests/test_textures_fixtures.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using test::AddLMIP;
using test::AddSmallDXT5;
using test::FixtureLevel;
using test::HodBuilder;
using test::ReaderHarness;
using test::TempDir;

uint32_t LongAt(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
    return v;
}

// Reads the texture chunks and writes their files into `dir`, as the walk
// does after the last texture with "Extract Textures" on.
void ReadAndExtract(ReaderHarness& h, const fs::path& dir) {
    h.options.extractTextures = true;
    h.ctx.outputDir = dir;
    for (const LMIPRecord& t : test::ReadTextureChunks(h).LMIP) ExtractTexture(h.ctx, t);
}

std::set<std::string> FilesIn(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

// A whole-file load of `b` (written into `dir`) whose files go to `outputDir`.
test::Loaded LoadWithOutputDir(const HodBuilder& b, const TempDir& dir, const fs::path& outputDir,
                               const LoadOptions& options) {
    test::Loaded l;
    l.hodPath = dir / "fixture.hod";
    b.WriteTo(l.hodPath);
    test::SaveFixtureCopy(b);
    LoadRequest request;
    request.hodPath = l.hodPath.string();
    request.outputDir = outputDir;
    l.outcome = LoadHOD(request, options, l.sink);
    l.shown = test::ListsShownOf(*l.outcome.model);
    return l;
}

std::vector<FixtureLevel> Chain256() {
    std::vector<FixtureLevel> levels;
    uint8_t fill = 1;
    for (int32_t size = 256; size >= 1; size /= 2) {
        const int64_t blocks = size >= 4 ? (size / 4) * (size / 4) : 1;
        levels.push_back({size, size, blocks * 16, fill++});
    }
    return levels;
}

TEST(ExtractTexture, DdsHeadOfAMipChainAndOfOneLevel) {
    struct Case {
        std::vector<FixtureLevel> levels;
        uint32_t flags;
        uint32_t caps;
        size_t dataBytes;
    } cases[] = {
        {Chain256(), 0x000A1007, 0x00401008, 65536 + 16384 + 4096 + 1024 + 256 + 64 + 16 + 16 + 16},
        {{{256, 256, 65536, 7}}, 0x00081007, 0x00001000, 65536},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.levels.size());
        HodBuilder b;
        AddLMIP(b, "x/hull.abc[0]", "DXT5", c.levels);
        TempDir dir;
        ReaderHarness h(b);
        ReadAndExtract(h, dir.path());

        const std::string dds = test::ReadFile(dir / "hull[0].DDS");
        ASSERT_EQ(dds.size(), 128 + c.dataBytes);
        EXPECT_EQ(dds.substr(0, 4), "DDS ");
        const std::map<size_t, uint32_t> fields = {
            {4, 124},  {8, c.flags}, {12, 256},  {16, 256},         {20, 65536}, {28, uint32_t(c.levels.size())},
            {76, 32},  {80, 4},      {108, c.caps}};
        for (const auto& [at, value] : fields) EXPECT_EQ(LongAt(dds, at), value) << "at " << at;
        EXPECT_EQ(dds.substr(84, 4), "DXT5");
        // Every other byte of the head is zero.
        for (size_t at = 0; at < 128; at += 4)
            if (at != 0 && at != 84 && !fields.count(at)) {
                EXPECT_EQ(LongAt(dds, at), 0u) << "at " << at;
            }
        // The levels follow in order, as read.
        size_t at = 128;
        for (const FixtureLevel& l : c.levels) {
            EXPECT_EQ(dds.substr(at, static_cast<size_t>(l.bytes)), std::string(static_cast<size_t>(l.bytes), char(l.fill)));
            at += static_cast<size_t>(l.bytes);
        }
    }
}

TEST(ExtractTexture, DdsLinearSizeIsTheTopLevelInBlocks) {
    HodBuilder b;
    AddLMIP(b, "x/tiny.abc[0]", "DXT5", {{2, 2, 16}, {1, 1, 16}});
    TempDir dir;
    ReaderHarness h(b);
    ReadAndExtract(h, dir.path());
    const std::string dds = test::ReadFile(dir / "tiny[0].DDS");
    ASSERT_EQ(dds.size(), 128u + 32u);
    EXPECT_EQ(LongAt(dds, 20), 16u);
}

TEST(ExtractTexture, TgaHeadAndFirstLevelOnly) {
    HodBuilder b;
    AddLMIP(b, "x/paint.abc[1]", "8888", {{64, 32, 8192, 0x11}, {32, 16, 2048, 0x22}, {16, 8, 512, 0x33}});
    TempDir dir;
    ReaderHarness h(b);
    ReadAndExtract(h, dir.path());
    const std::string tga = test::ReadFile(dir / "paint[1].TGA");
    ASSERT_EQ(tga.size(), 18u + 8192u);
    // 8 bits of alpha, rows from the top (0x28).
    const std::string head("\0\0\x02\0\0\0\0\0\0\0\0\0\x40\0\x20\0\x20\x28", 18);
    EXPECT_EQ(tga.substr(0, 18), head);
    EXPECT_EQ(tga.substr(18), std::string(8192, '\x11'));
}

// A TGA file holds B G R A: the texture's R G B A pixels go out with red and
// blue swapped, the first row first (as the head says).
TEST(ExtractTexture, TgaPixelsAreWrittenBlueGreenRedAlpha) {
    HodBuilder b;
    b.Chunk("LMIP", [](HodBuilder& c) {
        c.Name("x/normals.abc[2]").Id("8888").Long(1);
        c.Long(2).Long(1).Raw(std::vector<uint8_t>{0x80, 0x7D, 0xFE, 0xFF, 1, 2, 3, 4});
    });
    TempDir dir;
    ReaderHarness h(b);
    ReadAndExtract(h, dir.path());
    const std::string tga = test::ReadFile(dir / "normals[2].TGA");
    ASSERT_EQ(tga.size(), 18u + 8u);
    EXPECT_EQ(tga.substr(18), std::string("\xFE\x7D\x80\xFF\x03\x02\x01\x04", 8));
}

TEST(ExtractTexture, TgaTooLargeForItsHeadIsRefused) {
    HodBuilder b;
    AddLMIP(b, "x/wide.abc[0]", "8888", {{32768, 1, 32768 * 4}});
    TempDir dir;
    ReaderHarness h(b);
    try {
        ReadAndExtract(h, dir.path());
        FAIL() << "no error";
    } catch (const HodError& e) {
        EXPECT_NE(std::string(e.what()).find("too large for a TGA file"), std::string::npos) << e.what();
    }
    EXPECT_STREQ(h.ctx.reader, "ExtractTexture");
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(ExtractTexture, EachDxtFormatIsWrittenInItsOwnFormatOthersAreLogged) {
    HodBuilder b;
    AddLMIP(b, "x/a.abc[0]", "DXT1", {{8, 4, 16, 0x11}, {4, 2, 8, 0x22}});
    AddLMIP(b, "x/b.abc[0]", "DXT3", {{4, 4, 16, 0x33}});
    AddSmallDXT5(b, "x/c.abc[0]");
    AddLMIP(b, "x/d.abc[0]", "PAL8", {{4, 4, 16}});
    TempDir dir;
    ReaderHarness h(b);
    ReadAndExtract(h, dir.path());
    EXPECT_EQ(FilesIn(dir.path()), (std::set<std::string>{"a[0].DDS", "b[0].DDS", "c[0].DDS"}));
    const std::string dxt1 = test::ReadFile(dir / "a[0].DDS"), dxt3 = test::ReadFile(dir / "b[0].DDS");
    ASSERT_EQ(dxt1.size(), 128u + 16u + 8u);
    EXPECT_EQ(dxt1.substr(84, 4), "DXT1");
    EXPECT_EQ(LongAt(dxt1, 8), 0x000A1007u);   // with a mip count
    EXPECT_EQ(LongAt(dxt1, 20), 16u);          // the top level's bytes: two 8-byte blocks
    EXPECT_EQ(LongAt(dxt1, 28), 2u);
    EXPECT_EQ(dxt1.substr(128), std::string(16, '\x11') + std::string(8, '\x22'));
    ASSERT_EQ(dxt3.size(), 128u + 16u);
    EXPECT_EQ(dxt3.substr(84, 4), "DXT3");
    EXPECT_EQ(test::ReadFile(dir / "c[0].DDS").substr(84, 4), "DXT5");
    // The log says what was written; only the unknown format is not.
    const auto has = [&](const std::string& line) { return std::count(h.sink.log.begin(), h.sink.log.end(), line); };
    EXPECT_EQ(has("Extracted DXT1 texture as a[0].DDS"), 1);
    EXPECT_EQ(has("Extracted DXT3 texture as b[0].DDS"), 1);
    EXPECT_EQ(has("Unknown texture format -  cannot extract"), 1);
}

// PNG files hold the first level decoded, for every format; "both" writes the
// DDS or TGA file beside it. Every byte of a level is the same, so each
// block's pixels are worked out here by hand: both 565 colours of a block are
// that byte twice (r, g, b widened by repeating their top bits), its indices
// that byte again; DXT3's alpha is 4 bits a pixel (x 17), DXT5's two alphas
// are equal, and its 3-bit indices pick 0 (index 6) at every eighth pixel.
TEST(ExtractTexture, PngFilesHoldTheFirstLevelDecoded) {
    using Pixel = std::array<uint8_t, 4>;
    struct Case {
        const char* type;
        FixtureLevel top;
        const char* other;  // the DDS or TGA file "both" writes too
        std::function<Pixel(int x, int y)> pixel;
    } cases[] = {
        // 0x5A5A: r 11, g 18, b 26; indices 2 2 1 1 of a block of three colours
        // (c0 = c1), all of them c0.
        {"DXT1", {8, 4, 16, 0x5A}, "t[1].DDS", [](int, int) { return Pixel{90, 73, 214, 255}; }},
        // 0xC3C3: r 24, g 30, b 3; alpha nibbles 3 and 12 in turn along a row.
        {"DXT3", {4, 8, 32, 0xC3}, "t[1].DDS",
         [](int x, int) { return Pixel{198, 121, 24, uint8_t(x % 2 ? 204 : 51)}; }},
        // 0x9696: r 18, g 52, b 22; the alpha indices 6 2 2 3 1 5 5 4, again
        // from the ninth pixel: 6 is 0 where the two alphas are equal.
        {"DXT5", {4, 4, 16, 0x96}, "t[1].DDS",
         [](int x, int y) { return Pixel{148, 211, 181, uint8_t((y * 4 + x) % 8 == 0 ? 0 : 150)}; }},
        {"8888", {2, 3, 24, 0x7E}, "t[1].TGA", [](int, int) { return Pixel{126, 126, 126, 126}; }},
    };
    for (const Case& c : cases)
        for (const TextureFileFormat format : {TextureFileFormat::Png, TextureFileFormat::Both}) {
            SCOPED_TRACE(std::string(c.type) + (format == TextureFileFormat::Png ? " png" : " both"));
            HodBuilder b;
            AddLMIP(b, "x/t.abc[1]", c.type, {c.top});
            TempDir dir;
            ReaderHarness h(b);
            h.options.textureFormat = format;
            ReadAndExtract(h, dir.path());
            const std::set<std::string> files =
                format == TextureFileFormat::Png ? std::set<std::string>{"t[1].png"}
                                                 : std::set<std::string>{"t[1].png", c.other};
            EXPECT_EQ(FilesIn(dir.path()), files);
            std::vector<uint8_t> expected;
            for (int y = 0; y < c.top.height; ++y)
                for (int x = 0; x < c.top.width; ++x)
                    for (const uint8_t v : c.pixel(x, y)) expected.push_back(v);
            const std::optional<TextureImage> png = test::DecodePng(test::ReadFile(dir / "t[1].png"));
            ASSERT_TRUE(png);
            EXPECT_EQ(png->width, c.top.width);
            EXPECT_EQ(png->height, c.top.height);
            EXPECT_EQ(png->rgba, expected);
            const std::string line = "Extracted t[1].png (" + std::to_string(c.top.width) + " x " +
                                     std::to_string(c.top.height) + ")";
            EXPECT_EQ(std::count(h.sink.log.begin(), h.sink.log.end(), line), 1);
        }
}

TEST(ExtractTexture, ATextureThatCannotBeDecodedGetsNoPngAndALogLine) {
    HodBuilder b;
    AddLMIP(b, "x/flat.abc[0]", "DXT5", {{0, 4, 16}});
    AddLMIP(b, "x/odd.abc[0]", "PAL8", {{4, 4, 16}});
    TempDir dir;
    ReaderHarness h(b);
    h.options.textureFormat = TextureFileFormat::Both;
    ReadAndExtract(h, dir.path());
    EXPECT_EQ(FilesIn(dir.path()), std::set<std::string>{"flat[0].DDS"});
    const auto has = [&](const std::string& line) { return std::count(h.sink.log.begin(), h.sink.log.end(), line); };
    EXPECT_EQ(has("Cannot write flat[0].png: a level of 0 x 4 cannot be drawn"), 1);
    EXPECT_EQ(has("Cannot write odd[0].png: the format PAL8 is not known"), 1);
}

TEST(ExtractTexture, NothingIsWrittenWithoutTheOption) {
    HodBuilder b;
    b.Start();
    AddSmallDXT5(b, "x/c.abc[0]");
    test::EndModel(b);
    TempDir dir;
    const test::Loaded l = test::LoadFixture(b, dir);
    EXPECT_EQ(l.outcome.end, LoadEnd::EndOfFile) << l.outcome.error;
    EXPECT_EQ(FilesIn(dir.path()), std::set<std::string>{"fixture.hod"});
}

TEST(ExtractTexture, NamesFromTheFileStayInsideTheOutputFolder) {
    struct Case {
        const char* name;
        const char* type;
        const char* file;      // what the writer writes and the preview loads
        const char* groupFile;  // what the materials name
    } cases[] = {
        {"x/we:ird*na?me.abc[1]", "DXT5", "we_ird_na_me[1].DDS", ".\\we_ird_na_me[1].BMP"},
        {"../../up.abc[2]", "DXT5", "up[2].DDS", ".\\up[2].BMP"},
        {"x/..\\..\\out.abc[3]", "8888", "out[3].TGA", ".\\out[3].BMP"},
        {"x/a|b\"c<d>e\x01.abc[4]", "8888", "a_b_c_d_e_[4].TGA", ".\\a_b_c_d_e_[4].BMP"},
        {"/..", "DXT5", "..DDS", ".\\..BMP"},  // the derived name "." is no folder
        // The display name of a dash-form 8888 name is the file name too.
        {"x/name.abc[1-2]", "8888", "name.1-2].TGA", ".\\name.1-2].BMP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir outer;
        const fs::path dir = outer / "out";
        fs::create_directory(dir);
        HodBuilder b;
        AddLMIP(b, c.name, c.type, {{4, 4, std::string(c.type) == "8888" ? 64 : 16}});
        ReaderHarness h(b);
        h.options.textureFormat = TextureFileFormat::Both;
        ReadAndExtract(h, dir);

        EXPECT_EQ(TextureFileName(h.model.textures.LMIP.at(0)), c.file);
        EXPECT_EQ(h.model.textures.groups.at(0).FileName, c.groupFile);
        std::vector<std::string> written;
        for (const auto& e : fs::recursive_directory_iterator(outer.path()))
            written.push_back(fs::relative(e.path(), outer.path()).string());
        EXPECT_EQ(written.size(), 3u);  // the folder and the two files in it
        EXPECT_TRUE(fs::is_regular_file(dir / c.file));
        // The PNG file: the same name with ".png" in place of the format's extension.
        const std::string file = c.file;
        EXPECT_TRUE(fs::is_regular_file(dir / (file.substr(0, file.size() - 4) + ".png")));
    }
}

// A later texture whose file name an earlier one of the load took gets "_2"
// before the extension (names that differ only in case are one file where
// case folds); each file holds its own texture.
TEST(ExtractTexture, LaterTextureOfATakenFileNameGetsADistinctOne) {
    struct Case {
        const char* first;
        const char* second;
        const char* secondStem;
    } cases[] = {
        {"x/a.abc[0]", "y/a.abc[0]", "a[0]_2"},
        {"x/a.abc[0]", "y/A.abc[0]", "A[0]_2"},
        {"x/a_2.abc[0]", "y/a.abc[0]", "a[0]"},  // a stem that only looks like a second one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        HodBuilder b;
        AddLMIP(b, c.first, "DXT5", {{4, 4, 16, 0x01}});
        AddLMIP(b, c.second, "DXT5", {{4, 4, 16, 0x02}});
        TempDir dir;
        ReaderHarness h(b);
        h.options.textureFormat = TextureFileFormat::Both;
        ReadAndExtract(h, dir.path());
        const auto& lmip = h.model.textures.LMIP;
        ASSERT_EQ(lmip.size(), 2u);
        EXPECT_EQ(lmip[1].fileStem, c.secondStem);
        EXPECT_NE(ToUpperAscii(lmip[0].fileStem), ToUpperAscii(lmip[1].fileStem));
        EXPECT_EQ(FilesIn(dir.path()).size(), 4u);
        for (size_t k = 0; k < 2; ++k) {
            const std::string dds = test::ReadFile(dir / TextureFileName(lmip[k]));
            ASSERT_EQ(dds.size(), 144u);
            EXPECT_EQ(dds[128], k == 0 ? '\x01' : '\x02');
            EXPECT_TRUE(fs::is_regular_file(dir / (lmip[k].fileStem + ".png")));
        }
    }
}

// The diffuse and glow textures of one material, "...EXPORT[1].dds" and
// "...EXPORT[2].dds", have one display name: each gets a file of its own,
// the log names both, and the material file names the one of the group's
// own texture (the diffuse).
TEST(ExtractTexture, TexturesOfOneMaterialWriteTwoFilesAndTheMaterialNamesItsOwn) {
    HodBuilder b;
    b.Start();
    AddLMIP(b, "c:/ships/REP_HULL_EXPORT[1].dds", "DXT5", {{4, 4, 16, 0x01}});
    AddLMIP(b, "c:/ships/REP_HULL_EXPORT[2].dds", "DXT5", {{4, 4, 16, 0x02}});
    test::WriteMULT(b, "Hull", {{0, {{0, 0x1B, {{0, 0, 0, 0, 0, 1, 0, 0}}, {}}}}});
    test::EndMeshModel(b);
    TempDir dir;
    LoadOptions options;
    options.extractTextures = true;
    options.extractObjects = true;
    options.textureFormat = TextureFileFormat::Both;
    const test::Loaded l = test::LoadFixture(b, dir, options);
    ASSERT_TRUE(l.outcome.completed) << l.outcome.error;
    const auto& lmip = l.outcome.model->textures.LMIP;
    ASSERT_EQ(lmip.size(), 2u);
    ASSERT_EQ(lmip[0].sDDSLongName, lmip[1].sDDSLongName);
    const std::string first = lmip[0].fileStem, second = lmip[1].fileStem;
    EXPECT_EQ(second, first + "_2");
    for (const std::string& stem : {first, second})
        EXPECT_EQ(std::count(l.sink.log.begin(), l.sink.log.end(), "Extracted " + stem + ".png (4 x 4)"), 1) << stem;
    EXPECT_EQ(test::ReadFile(dir / (first + ".DDS"))[128], '\x01');
    EXPECT_EQ(test::ReadFile(dir / (second + ".DDS"))[128], '\x02');
    const std::vector<std::string> mtl = test::CrLfLines(test::ReadFile(dir / "fixture_Hull_1_lod0.mtl"));
    EXPECT_NE(std::find(mtl.begin(), mtl.end(), "map_Kd " + first + ".png"), mtl.end());
    std::set<fs::path> written(l.outcome.written.begin(), l.outcome.written.end());
    EXPECT_EQ(written.size(), l.outcome.written.size());  // no file written twice
}

// A texture file that cannot be written is reported as the extraction's
// failure after the texture listing; the walk reads on to the end of the file.
TEST(ExtractTexture, FailedExtractionIsReportedAndTheWalkGoesOn) {
    struct Case {
        const char* what;
        std::function<void(HodBuilder&)> textures;
        bool missingFolder;
        const char* message;
    } cases[] = {
        {"the output folder does not exist", [](HodBuilder& b) { AddSmallDXT5(b, "x/a.abc[0]"); }, true,
         "cannot create"},
        {"a TGA too large for its head",
         [](HodBuilder& b) { AddLMIP(b, "x/wide.abc[0]", "8888", {{32768, 1, 32768 * 4}}); }, false,
         "too large for a TGA file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HodBuilder b;
        b.Start();
        c.textures(b);
        test::EndModel(b);
        TempDir dir;
        LoadOptions options;
        options.extractTextures = true;
        const test::Loaded l =
            LoadWithOutputDir(b, dir, c.missingFolder ? dir / "missing" : dir.path(), options);

        EXPECT_EQ(l.outcome.end, LoadEnd::Failed);
        EXPECT_EQ(l.outcome.failedChunks, 1);
        EXPECT_EQ(l.outcome.error.rfind("ExtractTexture failed at offset ", 0), 0u) << l.outcome.error;
        EXPECT_NE(l.outcome.error.find(c.message), std::string::npos) << l.outcome.error;
        const auto at = std::find(l.sink.log.begin(), l.sink.log.end(), l.outcome.error);
        ASSERT_NE(at, l.sink.log.end());
        EXPECT_EQ(at[-1].rfind("Group=0, ", 0), 0u) << at[-1];  // right after the listing
        EXPECT_NE(std::find(at, l.sink.log.end(), "-------FORM INFO---------"), l.sink.log.end());
        EXPECT_EQ(l.sink.log.back(), "Not read completely: " + l.outcome.error);
        EXPECT_EQ(l.shown.textures.size(), 1u);
        EXPECT_EQ(FilesIn(dir.path()), std::set<std::string>{"fixture.hod"});
    }
}

// Enough textures for their images to be made on the workers, one of them
// undecodable: each one's lines and files come in the textures' order, as
// one thread writing them would leave them, and the one that fails is
// logged once, in its place, the others written whole.
TEST(ExtractTexture, ImagesMadeOnTheWorkersAreLoggedAndWrittenInTheTexturesOrder) {
    HodBuilder b;
    b.Start();
    std::vector<std::string> expectedLines, expectedFiles;
    for (int k = 0; k < 16; ++k) {
        const std::string stem = "t" + std::to_string(k) + "[0]";
        if (k == 9) {
            AddLMIP(b, "x/" + stem.substr(0, stem.size() - 3) + ".abc[0]", "DXT5", {{0, 64, 4096}});
            expectedLines.push_back("Cannot write " + stem + ".png: a level of 0 x 64 cannot be drawn");
            expectedFiles.push_back(stem + ".DDS");
            continue;
        }
        // 64 x 64 in 4 x 4 blocks of 16 bytes, each texture its own pixels.
        AddLMIP(b, "x/" + stem.substr(0, stem.size() - 3) + ".abc[0]", "DXT5",
                {{64, 64, 4096, static_cast<uint8_t>(0x10 + k)}});
        expectedLines.push_back("Extracted " + stem + ".png (64 x 64)");
        expectedFiles.push_back(stem + ".DDS");
        expectedFiles.push_back(stem + ".png");
    }
    test::EndModel(b);
    TempDir dir;
    LoadOptions options;
    options.extractTextures = true;
    options.textureFormat = TextureFileFormat::Both;
    options.extractGltf = true;  // the images stay for the glTF too
    const test::Loaded l = LoadWithOutputDir(b, dir, dir.path(), options);

    EXPECT_EQ(l.outcome.end, LoadEnd::EndOfFile) << l.outcome.error;
    std::vector<std::string> lines;
    for (const std::string& line : l.sink.log)
        if (line.rfind("Extracted t", 0) == 0 || line.rfind("Cannot write", 0) == 0) lines.push_back(line);
    EXPECT_EQ(lines, expectedLines);
    std::vector<std::string> written;
    for (const fs::path& p : l.outcome.written)
        if (p.extension() != ".glb") written.push_back(p.filename().string());
    EXPECT_EQ(written, expectedFiles);
    // Each PNG file holds its texture's pixels.
    for (size_t k = 0; k < 16; ++k) {
        if (k == 9) continue;
        const auto png = test::DecodePng(test::ReadFile(dir.path() / ("t" + std::to_string(k) + "[0].png")));
        const auto pixels = DecodeTextureLevel(l.outcome.model->textures.LMIP.at(k), 0);
        ASSERT_TRUE(png && pixels) << k;
        EXPECT_EQ(png->rgba, pixels->rgba) << k;
    }
}

// ---- Real files ----

bool HaveImageMagick() { return test::HaveCommand("convert") && test::HaveCommand("identify"); }

// ImageMagick reads "[n]" at the end of a name as a frame number unless the
// format is named first ("dds:NAME").
std::string Quoted(const std::string& format, const fs::path& p) {
    std::string out = "'" + format + ":";
    for (char ch : p.string()) out += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return out + "'";
}

std::string RunCommand(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

TEST(TexturesOnRealFiles, EveryTextureIsReadListedAndWrittenAsAFileThatOpens) {
    TESSARY_REQUIRE_SAMPLES();
    // How many textures each sample holds.
    const std::map<std::string, size_t> expected = {
        {"black.hod", 0},
        {"hgn_artillerysentinel.hod", 5},
        {"hgn_massiveturret.hod", 9},
        {"hgn_monitor_ptrt.hod", 11},
        {"hgn_planet_uranus.hod", 2},
        {"hgn_plasma_inhibitor.hod", 4},
        {"vgr_lc_engine.hod", 0},
        {"vgr_minelayerdrone.hod", 4},
        {"vgr_smallsmallmissile.hod", 2},
        {"vgr_weaponplatform_lance.hod", 8},
        {"more/black_light.hod", 0},
        {"more/hgn_a_rapid.hod", 4},  // two of them 8888
        {"more/hgn_battleshipyard.hod", 15},
        {"more/hgn_cf_rapid1.hod", 4},
        {"more/hgn_civilmodule1.hod", 2},  // a DXT1 texture named "1"
        {"more/vgr_cruse.hod", 2},
        {"more/zzz_blackhole.hod", 0},  // its material's layers hold values
    };
    TESSARY_REQUIRE_TOOL(HaveImageMagick(), "imagemagick");
    for (const auto& [file, count] : expected) {
        SCOPED_TRACE(file);
        const fs::path hod = test::SamplesDir() / file;
        if (!test::SampleThere(hod)) continue;
        TempDir dir;
        LoadOptions options;
        options.extractTextures = true;
        options.textureFormat = TextureFileFormat::Both;
        RecordingSink sink;
        LoadRequest request;
        request.hodPath = hod.string();
        request.outputDir = dir.path();
        const LoadOutcome outcome = LoadHOD(request, options, sink);

        // The texture readers read every material and texture chunk of a real
        // file to its end, and the extraction writes every file.
        for (const std::string& line : sink.log)
            for (const char* reader : {"ReadSTAT", "ReadLMIP", "ExtractTexture"})
                EXPECT_NE(line.rfind(reader, 0), 0u) << line;
        const TextureTables& tt = outcome.model->textures;
        EXPECT_EQ(static_cast<size_t>(tt.nNumLMIP), count);
        const std::vector<TextureRow> rows = TextureRows(*outcome.model);
        ASSERT_EQ(rows.size(), count);

        // Each texture's last level ends where its chunk ends.
        std::vector<Chunk> chunks;
        for (const ChunkEntry& e : outcome.model->chunks)
            if (e.reader == "ReadLMIP") chunks.push_back(e.chunk);
        ASSERT_EQ(chunks.size(), count);
        const Bytes& bytes = *outcome.model->fileBytes;
        for (size_t i = 0; i < count; ++i) {
            ASSERT_FALSE(tt.LMIP[i].MIP.empty()) << i;
            const MIPLevel& last = tt.LMIP[i].MIP.back();
            EXPECT_EQ(last.Data.data() + last.Data.size() - bytes.data(), chunks[i].end) << i;
        }

        // Every texture as DDS (TGA for 8888) and as PNG: each opens at its size.
        for (size_t i = 0; i < tt.LMIP.size(); ++i) {
            const LMIPRecord& t = tt.LMIP[i];
            const fs::path written = dir / TextureFileName(t);
            const fs::path png = dir / TexturePngFileName(t.sDDSLongName);
            ASSERT_TRUE(fs::exists(written)) << written;
            ASSERT_TRUE(fs::exists(png)) << png;
            const std::string format = t.sType == "8888" ? "tga" : "dds";
            for (const auto& [file, kind] : {std::pair{written, format}, std::pair{png, std::string("png")}})
                EXPECT_EQ(RunCommand("identify -format '%w x %h' " + Quoted(kind, file) + " 2>/dev/null"),
                          rows[i].size)
                    << file;
        }
    }
}

// The same check for a TGA built here, for when the samples are absent: ImageMagick
// loads it at its size.
TEST(TexturesOnRealFiles, TgaFileLoadsAtItsSize) {
    TESSARY_REQUIRE_TOOL(HaveImageMagick(), "imagemagick");
    HodBuilder b;
    AddLMIP(b, "x/paint.abc[1]", "8888", {{64, 32, 8192, 0x80}, {32, 16, 2048}});
    TempDir dir;
    ReaderHarness h(b);
    ReadAndExtract(h, dir.path());
    EXPECT_EQ(RunCommand("identify -format '%w x %h' " + Quoted("tga", dir / "paint[1].TGA") + " 2>/dev/null"), "64 x 32");
}

}  // namespace
}  // namespace tessary
