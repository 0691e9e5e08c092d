#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "readers/TopLevel.h"
#include "readers/ReadLMIP.h"
#include "readers/TextureNames.h"
#include "tests/TestSupport.h"
#include "tests/test_textures_fixtures.h"

namespace tessary {
namespace {

using test::AddLMIP;
using test::AddSmallDXT5;
using test::AddSTAT;
using test::FixtureLevel;
using test::HodBuilder;
using test::ReaderHarness;

// The chunk that ends a texture run in these fixtures; ReadLMIP stops 4
// bytes into it.
int64_t AddEnd(HodBuilder& b) {
    const int64_t at = static_cast<int64_t>(b.Size()) + 1;
    b.Typed("NRML", "MULT", [](HodBuilder& c) { c.Zeros(8); });
    return at;
}

std::vector<std::string> LinesStartingWith(const std::vector<std::string>& log, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& line : log)
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
}

std::string ErrorOf(ReaderHarness& h) {
    try {
        ReadLMIP(h.ctx);
    } catch (const HodError& e) {
        return e.what();
    }
    return "no error";
}

TEST(ReadLMIP, LevelByteCountsFollowTheFormat) {
    // DXT levels are stored in 4 x 4 blocks, at least one each way: 8 bytes a
    // block for DXT1, 16 for DXT3 and DXT5. 8888 stores 4 bytes a pixel.
    struct Case {
        const char* type;
        std::vector<FixtureLevel> levels;
    } cases[] = {
        {"DXT1", {{256, 256, 32768}, {4, 4, 8}, {2, 2, 8}, {1, 1, 8}}},
        {"DXT3", {{256, 256, 65536}, {4, 4, 16}, {2, 2, 16}, {1, 1, 16}}},
        {"DXT5", {{256, 256, 65536}, {4, 4, 16}, {2, 2, 16}, {1, 1, 16}}},
        {"DXT5", {{512, 256, 131072}, {8, 4, 32}, {2, 1, 16}, {1, 0, 16}}},  // a real chain's tail
        {"DXT3", {{6, 10, 96}}},                                              // blocks rounded up
        {"8888", {{64, 32, 8192}, {2, 2, 16}, {1, 1, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " from " + std::to_string(c.levels[0].width));
        HodBuilder b;
        AddLMIP(b, "x/a.abc[0]", c.type, c.levels);
        const int64_t endAt = AddEnd(b);
        ReaderHarness h(b);
        ReadLMIP(h.ctx);

        EXPECT_EQ(h.stream.Position(), endAt + 4);  // the walk lands on the next chunk
        const std::vector<std::string> sizes = LinesStartingWith(h.sink.log, "MIP Level ");
        ASSERT_EQ(sizes.size(), c.levels.size());
        const LMIPRecord& t = h.tables.textures.LMIP.at(0);
        for (size_t i = 0; i < c.levels.size(); ++i) {
            const FixtureLevel& l = c.levels[i];
            EXPECT_EQ(sizes[i], "MIP Level " + std::to_string(i + 1) + ": " + std::to_string(l.width) + " x " +
                                    std::to_string(l.height) + ", Size=" + std::to_string(l.bytes));
            EXPECT_EQ(t.MIP[i].Data.size(), static_cast<size_t>(l.bytes));
        }
    }
}

TEST(ReadLMIP, LevelDataIsAViewIntoTheFileBytes) {
    HodBuilder b;
    AddLMIP(b, "x/a.abc[0]", "DXT5", {{64, 64, 4096, 1}, {32, 32, 1024, 2}});
    AddEnd(b);
    ReaderHarness h(b);
    ReadLMIP(h.ctx);
    const Bytes& file = *h.tables.textures.fileBytes;
    for (const MIPLevel& level : h.tables.textures.LMIP.at(0).MIP) {
        EXPECT_GE(level.Data.data(), file.data());
        EXPECT_LE(level.Data.data() + level.Data.size(), file.data() + file.size());
    }
}

TEST(ReadLMIP, LogOfADxtAndAn8888Texture) {
    HodBuilder b;
    const size_t dxtAt = b.Size();
    AddLMIP(b, std::string("x/ab\0c.abc[1]", 13), "DXT5", {{8, 8, 64}, {4, 4, 16}});
    const int64_t dxtLength = static_cast<int64_t>(b.Size() - dxtAt - 8);
    const size_t tgaAt = b.Size();
    AddLMIP(b, "x/d.abc[2]", "8888", {{2, 1, 8}, {1, 1, 4}});
    const int64_t tgaLength = static_cast<int64_t>(b.Size() - tgaAt - 8);
    const int64_t endAt = AddEnd(b);
    ReaderHarness h(b);
    ReadLMIP(h.ctx);

    const int64_t tgaLevel1End = static_cast<int64_t>(tgaAt) + 8 + 4 + 10 + 8 + 8 + 8 + 1;
    const std::vector<std::string> expected = {
        "LMIP Length=" + std::to_string(dxtLength), "Name Length=13", "x/abc.abc[1]", "Type=DXT5",
        "MIP Levels=2", "DDS Graphic", "MIP Level 1: 8 x 8, Size=64", "MIP Level 2: 4 x 4, Size=16",
        "Name Sequence=1",
        "LMIP Length=" + std::to_string(tgaLength), "Name Length=10", "x/d.abc[2]", "Type=8888",
        "MIP Levels=2", "TGA Graphic", "MIP Level 1: 2 x 1, Size=8", std::to_string(tgaLevel1End),
        "MIP Level 2: 1 x 1, Size=4", std::to_string(tgaLevel1End + 12),
        "sDDSLongName1=abc[1] Group=0", "sDDSLongName2=d[2] Group=1",
        "Group=0, Name=abc, File Name=.\\abc[1].BMP, Sequence=1",
        "Group=1, Name=d, File Name=.\\d[2].BMP, Sequence=2"};
    EXPECT_EQ(h.sink.log, expected);
    EXPECT_EQ(h.stream.Position(), endAt + 4);
    EXPECT_EQ(h.tables.textures.nNumLMIP, 2);
}

TEST(TextureNames, RulesAndDerivedNames) {
    struct Case {
        const char* name;
        SequenceForm form;
        const char* base;
        const char* display;
        int sequence;
        bool derived;
    } cases[] = {
        {"folder/name.abc[3]", SequenceForm::DXT, "name", "name[3]", 3, false},
        {"folder/name.abc[-3]", SequenceForm::DXT, "name", "name[-3]", -3, false},
        {"name.abc[7]", SequenceForm::TGA, "name", "name[7]", 7, false},
        {"x/name.abc[1-2]", SequenceForm::TGA, "name.", "name.1-2]", 1, false},  // dash form, 8888 sequence
        {"x/name.abc[1-2]", SequenceForm::DXT, "name.", "name.1-2]", -2, false},
        {"x/.abc[4]", SequenceForm::DXT, "", "[4]", 4, false},
        // "\" ends a folder as "/" does.
        {"C:\\art\\hull.psd[2]", SequenceForm::DXT, "hull", "hull[2]", 2, false},
        // Names the rules do not cover keep their file name less its extension.
        {"C:\\fighter\\texture\\diffuse.dds", SequenceForm::DXT, "diffuse", "diffuse", 0, true},
        {"D:\\a b\\-DRONE-\\MineVette_EXPORT1.DDS", SequenceForm::DXT, "MineVette_EXPORT1", "MineVette_EXPORT1", 0,
         true},
        {"x/a.abc[-3]", SequenceForm::TGA, "a", "a[-3]", -3, true},  // "-" alone is no sequence
        {"a[12]", SequenceForm::DXT, "a", "a[12]", 12, true},
        {"x/name.abc[z]", SequenceForm::DXT, "name", "name", 0, true},
        {"plain", SequenceForm::DXT, "plain", "plain", 0, true},
        {"", SequenceForm::DXT, "Texture4", "Texture4", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextureNameParts parts = WorkOutTextureName(c.name, c.form, 4);
        EXPECT_EQ(parts.sBaseName, c.base);
        EXPECT_EQ(parts.sDDSLongName, c.display);
        EXPECT_EQ(parts.nSequence, c.sequence);
        EXPECT_EQ(parts.bDerived, c.derived);
    }
}

TEST(ReadLMIP, DerivedNamesAreLoggedAndTheLoadGoesOn) {
    HodBuilder b;
    AddSmallDXT5(b, "C:\\fighter\\texture\\diffuse.dds");
    AddSmallDXT5(b, "C:\\fighter\\texture\\glow.dds");
    const int64_t endAt = AddEnd(b);
    ReaderHarness h(b);
    ReadLMIP(h.ctx);
    EXPECT_EQ(LinesStartingWith(h.sink.log, "Name not"),
              (std::vector<std::string>{
                  "Name not of the form name.ext[n], derived: Base Name=diffuse, Display Name=diffuse, Sequence=0",
                  "Name not of the form name.ext[n], derived: Base Name=glow, Display Name=glow, Sequence=0"}));
    EXPECT_EQ(h.stream.Position(), endAt + 4);
    ASSERT_EQ(h.sink.textures.size(), 2u);
    EXPECT_EQ(h.sink.textures[1].name, "glow");
    EXPECT_EQ(h.tables.textures.groups.size(), 2u);
}

TEST(ReadLMIP, GroupsFollowRunsOfEqualBaseNames) {
    HodBuilder b;
    for (const char* name : {"x/a.abc[1]", "x/a.abc[0]", "x/b.abc[0]", "x/a.abc[2]", "x/c.abc[1]", "x/c.abc[1]"})
        AddSmallDXT5(b, name);
    AddEnd(b);
    ReaderHarness h(b);
    ReadLMIP(h.ctx);

    std::vector<int> groups;
    for (const LMIPRecord& t : h.tables.textures.LMIP) groups.push_back(t.nGroup);
    EXPECT_EQ(groups, (std::vector<int>{0, 0, 1, 2, 3, 3}));  // a after b is a new group
    const auto& table = h.tables.textures.groups;
    ASSERT_EQ(table.size(), 4u);
    EXPECT_EQ(table[0].Name, "a");
    EXPECT_EQ(table[0].FileName, ".\\a[0].BMP");  // the smallest sequence
    EXPECT_EQ(table[0].Sequence, 0);
    EXPECT_EQ(table[2].FileName, ".\\a[2].BMP");
    EXPECT_EQ(table[3].Sequence, 1);
    EXPECT_EQ(LinesStartingWith(h.sink.log, "Group=")[0], "Group=0, Name=a, File Name=.\\a[0].BMP, Sequence=0");
}

TEST(ReadLMIP, GroupOfLargeDerivedSequencesStillNamesAMember) {
    HodBuilder b;
    // Too short for the name rules, so derived with their whole numbers.
    AddSmallDXT5(b, "t[300]");
    AddSmallDXT5(b, "t[200]");
    AddEnd(b);
    ReaderHarness h(b);
    ReadLMIP(h.ctx);
    ASSERT_EQ(h.tables.textures.groups.size(), 1u);
    EXPECT_EQ(h.tables.textures.groups[0].FileName, ".\\t[200].BMP");
    EXPECT_EQ(h.tables.textures.groups[0].Sequence, 200);
}

TEST(ReadLMIP, TextureRowsTakeTheirTypeFromTheMaterialNames) {
    struct Case {
        std::vector<std::string> names;  // the texture-name list left by the materials
        std::vector<std::string> types;  // the "Type" column of the three rows
    } cases[] = {
        {{""}, {"No Name", "No Name", "No Name"}},  // only the empty entry 0
        {{"$diffuse", "$glow", "$team"}, {"$diffuse", "$glow", "$team"}},
        {{"$diffuse", "$glow"}, {"$diffuse", "$glow", "No Name"}},  // beyond the list
    };
    for (const Case& c : cases) {
        HodBuilder b;
        AddSmallDXT5(b, "x/a.abc[0]");
        AddLMIP(b, "x/b.abc[0]", "8888", {{16, 8, 512}});
        AddLMIP(b, "x/c.abc[0]", "DXT1", {{8, 4, 16}});
        AddEnd(b);
        ReaderHarness h(b);
        h.tables.materials.textureNames = c.names;
        ReadLMIP(h.ctx);
        ASSERT_EQ(h.sink.textures.size(), 3u);
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(h.sink.textures[i].type, c.types[i]) << i;
        EXPECT_EQ(h.sink.textures[0].name, "a[0]");
        EXPECT_EQ(h.sink.textures[0].format, "DDS (DXT5)");
        EXPECT_EQ(h.sink.textures[1].format, "TGA");
        EXPECT_EQ(h.sink.textures[1].size, "16 x 8");
        EXPECT_EQ(h.sink.textures[2].format, "DDS (DXT1)");
    }
}

TEST(ReadLMIP, FileWithoutTexturesLeavesEmptyTables) {
    HodBuilder b;
    const int64_t endAt = AddEnd(b);
    ReaderHarness h(b);
    h.options.extractTextures = true;
    // What an earlier load left must not name this file's materials.
    h.tables.textures.groups = {{"old", ".\\old[0].BMP", 0}};
    ReadLMIP(h.ctx);
    EXPECT_TRUE(h.sink.log.empty());
    EXPECT_TRUE(h.sink.textures.empty());
    EXPECT_EQ(h.tables.textures.nNumLMIP, 0);
    EXPECT_TRUE(h.tables.textures.groups.empty());
    EXPECT_EQ(h.stream.Position(), endAt + 4);
}

TEST(ReadLMIP, CorruptTexturesEndTheLoadWithAClearError) {
    struct Case {
        const char* what;
        std::function<void(HodBuilder&)> build;
        const char* message;
    } cases[] = {
        {"no levels", [](HodBuilder& b) { AddLMIP(b, "x/a.abc[0]", "DXT5", {}); }, "at least one mip level"},
        {"negative width", [](HodBuilder& b) { AddLMIP(b, "x/a.abc[0]", "DXT5", {{-4, 4, 16}}); }, "negative size"},
        {"8888 product beyond 32 bits",
         [](HodBuilder& b) { AddLMIP(b, "x/a.abc[0]", "8888", {{50000, 50000, 0}}); }, "overflow"},
        {"8888 sides whose product times 4 passes even 64 bits (found by fuzzing)",
         [](HodBuilder& b) { AddLMIP(b, "x/a.abc[0]", "8888", {{2147483647, 2147483647, 0}}); }, "overflow"},
        {"level count beyond the file",
         [](HodBuilder& b) {
             b.Chunk("LMIP", [](HodBuilder& c) { c.Name("x/a.abc[0]").Id("DXT5").Long(30000).Zeros(64); });
         },
         "do not fit"},
        {"level count beyond the 16-bit counter",
         [](HodBuilder& b) { b.Chunk("LMIP", [](HodBuilder& c) { c.Name("x/a.abc[0]").Id("DXT5").Long(40000); }); },
         "overflow"},
        {"name beyond the 16-bit counter",
         [](HodBuilder& b) { b.Chunk("LMIP", [](HodBuilder& c) { c.Long(32768).Zeros(32768); }); }, "overflow"},
        {"level cut by the end of the file",
         [](HodBuilder& b) { b.Chunk("LMIP", [](HodBuilder& c) { c.Name("x/a.abc[0]").Id("DXT5").Long(1).Long(8).Long(8).Zeros(20); }); },
         "end of file"},
        {"unknown format",
         [](HodBuilder& b) {
             AddSmallDXT5(b, "x/a.abc[0]");
             b.Chunk("LMIP", [](HodBuilder& c) { c.Name("x/b.abc[0]").Id("RGBA").Long(1); });
         },
         "unknown format \"RGBA\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HodBuilder b;
        c.build(b);
        AddEnd(b);
        ReaderHarness h(b);
        const std::string error = ErrorOf(h);
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_STREQ(h.ctx.reader, "ReadLMIP");
    }
}

TEST(ReadLMIP, UnknownFormatKeepsTheRowsBeforeIt) {
    HodBuilder b;
    AddSmallDXT5(b, "x/a.abc[0]");
    b.Chunk("LMIP", [](HodBuilder& c) { c.Name("x/b.abc[0]").Id("RGBA").Long(1); });
    AddEnd(b);
    ReaderHarness h(b);
    EXPECT_NE(ErrorOf(h), "no error");
    ASSERT_EQ(h.sink.textures.size(), 1u);
    EXPECT_EQ(h.sink.textures[0].name, "a[0]");
}

TEST(ReadHVMD, MaterialsAndTexturesHandOverToTheMeshRun) {
    HodBuilder b;
    b.Start();
    AddSTAT(b, "Hull", "ship", {{5, 4, 0, "$diffuse"}, {5, 4, 1, "$glow"}});
    AddSmallDXT5(b, "x/hull.abc[0]");
    AddSmallDXT5(b, "x/hull.abc[1]");
    b.EndHVMD();
    const int64_t dtrmAt = static_cast<int64_t>(b.Size()) + 1;
    b.Typed("FORM", "DTRM", [](HodBuilder& c) { c.Zeros(16); });
    ReaderHarness h(b);
    ReadVERS(h.ctx);
    ReadNAME(h.ctx);
    ReadHVMD(h.ctx);
    EXPECT_EQ(h.sink.log.back(), std::to_string(dtrmAt));  // the position after the texture chunks
    EXPECT_EQ(h.stream.Position(), dtrmAt + 12);
    ASSERT_EQ(h.sink.textures.size(), 2u);
    EXPECT_EQ(h.sink.textures[0].type, "$diffuse");
    EXPECT_EQ(h.sink.textures[1].type, "$glow");
}

}  // namespace
}  // namespace tessary
