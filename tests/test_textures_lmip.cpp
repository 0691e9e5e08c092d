/*
 * Tests how texture chunks are read and what is built from them: level records, display names,
 * groups, listed rows and written files. The narrow tests lay chunks end to end in a HodBuilder,
 * read them through a ReaderHarness with ReadTextureChunks or ErrorOf, and compare records, log
 * lines or the error. The wider ones close the fixture with EndModel and load it whole from a
 * temporary directory, so that the walk itself decides when textures are listed and written. Log
 * lines are compared as text, so changed wording or order fails tests here even if the records
 * stay the same.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "readers/ReadLMIP.h"
#include "readers/TextureNames.h"
#include "tests/TestSupport.h"
#include "tests/test_textures_fixtures.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using test::AddLMIP;
using test::AddSmallDXT5;
using test::AddSTAT;
using test::EndModel;
using test::FixtureLevel;
using test::HodBuilder;
using test::ReaderHarness;
using test::ReadTextureChunks;
using test::TempDir;

// Calling rfind with position 0 compares at the start of the line only, so a prefix found further
// along does not count. The log's order is kept, which lets callers match the i-th line with the
// i-th level.
std::vector<std::string> LinesStartingWith(const std::vector<std::string>& log, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& line : log)
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
}

// Bare file names in a set make the comparison independent of the order in which the directory is
// walked. The loaded fixture lies in the same directory, so callers expect "fixture.hod" among the
// names.
std::set<std::string> FilesIn(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

// The error of ReadLMIP on the first chunk, "no error" when it reads.
std::string ErrorOf(ReaderHarness& h) {
    // Only HodError is turned into text; an exception of another type leaves the helper and fails
    // the test. The texture number passed is 1, as for the first texture of a file.
    try {
        const Chunk c = h.Enter();
        ReadLMIP(h.ctx, c, 1);
    } catch (const HodError& e) {
        return e.what();
    }
    return "no error";
}

// Each level's stated bytes are the expected count. For example 6 x 10 in DXT3 is 2 x 3 blocks of
// 16 bytes, 96 in all, and 1 x 0 in DXT5 still takes one block of 16. A wrong count for one level
// would shift where the next level's size words are read.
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
        ReaderHarness h(b);
        const TextureTables& tt = ReadTextureChunks(h);  // the levels fill the chunk exactly

        const std::vector<std::string> sizes = LinesStartingWith(h.sink.log, "MIP Level ");
        // This has to stop the test on a mismatch, since the loop below indexes `sizes` by level
        // number.
        ASSERT_EQ(sizes.size(), c.levels.size());
        const LMIPRecord& t = tt.LMIP.at(0);
        for (size_t i = 0; i < c.levels.size(); ++i) {
            const FixtureLevel& l = c.levels[i];
            EXPECT_EQ(sizes[i], "MIP Level " + std::to_string(i + 1) + ": " + std::to_string(l.width) + " x " +
                                    std::to_string(l.height) + ", Size=" + std::to_string(l.bytes));
            EXPECT_EQ(t.MIP[i].Data.size(), static_cast<size_t>(l.bytes));
        }
        // `unread` holds what the reader could not interpret, so a texture of a known format must
        // leave it empty.
        EXPECT_TRUE(t.unread.empty());
    }
}

TEST(ReadLMIP, LevelDataIsAViewIntoTheFileBytes) {
    HodBuilder b;
    // The levels are filled with 1 and 2, so the last check can tell that the second view starts
    // at its own data and not at the first level's.
    AddLMIP(b, "x/a.abc[0]", "DXT5", {{64, 64, 4096, 1}, {32, 32, 1024, 2}});
    ReaderHarness h(b);
    const TextureTables& tt = ReadTextureChunks(h);
    const Bytes& file = *h.model.fileBytes;
    ASSERT_EQ(tt.LMIP.at(0).MIP.size(), 2u);
    // Both ends of each view must lie inside the file's buffer, which a copied level would not do.
    // The level data is therefore valid only as long as the model's file bytes are.
    for (const MIPLevel& level : tt.LMIP.at(0).MIP) {
        EXPECT_GE(level.Data.data(), file.data());
        EXPECT_LE(level.Data.data() + level.Data.size(), file.data() + file.size());
    }
    EXPECT_EQ(tt.LMIP[0].MIP[1].Data[0], 2);
}

TEST(ReadLMIP, LogOfADxtAndAn8888Texture) {
    HodBuilder b;
    const size_t dxtAt = b.Size();
    // The explicit length of 13 keeps the zero byte inside the name; built from the literal alone,
    // the string would stop at "x/ab". The log shows the name without the zero, yet still reports
    // the stored length of 13.
    AddLMIP(b, std::string("x/ab\0c.abc[1]", 13), "DXT5", {{8, 8, 64}, {4, 4, 16}});
    // The 8 bytes taken off are the chunk's id and length words, which the length itself does not
    // count. Here it is 4 + 13 for the name, 8 for type and level count, then 72 and 24 for the
    // levels: 121.
    const int64_t dxtLength = static_cast<int64_t>(b.Size() - dxtAt - 8);
    const size_t tgaAt = b.Size();
    AddLMIP(b, "x/d.abc[2]", "8888", {{2, 1, 8}, {1, 1, 4}});
    const int64_t tgaLength = static_cast<int64_t>(b.Size() - tgaAt - 8);
    ReaderHarness h(b);
    const TextureTables& tt = ReadTextureChunks(h);

    // An 8888 level is followed by the position after it.
    const int64_t tgaLevel1End = static_cast<int64_t>(tgaAt) + 8 + 4 + 10 + 8 + 8 + 8 + 1;
    // The order matters as well as the text. The sequence line follows the levels of the DXT
    // texture only, and the name and group lines come after both textures, because ListTextures
    // runs once at the end. The second position is 12 further on: 8 bytes of size words and 4 of
    // pixels.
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
    EXPECT_EQ(tt.nNumLMIP, 2);
}

// `derived` tells whether the name rules applied or the fallback did. The fallback can still find
// a sequence, as "a[12]" gives 12, so a sequence other than 0 does not mean that the rules
// matched. The form matters too: "[1-2]" gives 1 for TGA and -2 for DXT.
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
        // The last argument is the texture's number. It shows only in the case of the empty name,
        // which becomes "Texture4", so that even a nameless texture gets a name to be listed
        // under.
        const TextureNameParts parts = WorkOutTextureName(c.name, c.form, 4);
        EXPECT_EQ(parts.sBaseName, c.base);
        EXPECT_EQ(parts.sDDSLongName, c.display);
        EXPECT_EQ(parts.nSequence, c.sequence);
        EXPECT_EQ(parts.bDerived, c.derived);
    }
}

TEST(ReadLMIP, DerivedNamesAreLoggedAndTheLoadGoesOn) {
    // A whole load is used here because the point is that a derived name does not end the walk:
    // the second texture, the rows, the groups and the final "EOF" must all still come.
    HodBuilder b;
    b.Start();
    AddSmallDXT5(b, "C:\\fighter\\texture\\diffuse.dds");
    AddSmallDXT5(b, "C:\\fighter\\texture\\glow.dds");
    EndModel(b);
    TempDir dir;
    const test::Loaded l = test::LoadFixture(b, dir);
    EXPECT_EQ(LinesStartingWith(l.sink.log, "Name not"),
              (std::vector<std::string>{
                  "Name not of the form name.ext[n], derived: Base Name=diffuse, Display Name=diffuse, Sequence=0",
                  "Name not of the form name.ext[n], derived: Base Name=glow, Display Name=glow, Sequence=0"}));
    EXPECT_EQ(l.outcome.end, LoadEnd::EndOfFile);
    EXPECT_EQ(l.sink.log.back(), "EOF");
    ASSERT_EQ(l.shown.textures.size(), 2u);
    EXPECT_EQ(l.shown.textures[1].name, "glow");
    // The base names diffuse and glow differ, so each texture opens a group of its own, although
    // both have sequence 0.
    EXPECT_EQ(l.outcome.model->textures.groups.size(), 2u);
}

TEST(ReadLMIP, GroupsFollowRunsOfEqualBaseNames) {
    HodBuilder b;
    // The order of this list is the test. The first run has its smaller sequence second, a[2]
    // comes back after b has broken the run, and c[1] stands twice to show that equal names and
    // sequences share a group without trouble.
    for (const char* name : {"x/a.abc[1]", "x/a.abc[0]", "x/b.abc[0]", "x/a.abc[2]", "x/c.abc[1]", "x/c.abc[1]"})
        AddSmallDXT5(b, name);
    ReaderHarness h(b);
    const TextureTables& tt = ReadTextureChunks(h);

    std::vector<int> groups;
    for (const LMIPRecord& t : tt.LMIP) groups.push_back(t.nGroup);
    EXPECT_EQ(groups, (std::vector<int>{0, 0, 1, 2, 3, 3}));  // a after b is a new group
    const auto& table = tt.groups;
    // Four groups must exist before the entries below are indexed. Group numbers are positions in
    // this table, as the textures' `nGroup` values 0 to 3 show.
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
    // Both sequences are large, so a search for the smallest that started from a fixed limit below
    // 200 would pick neither member. The larger one comes first, so the group must also move from
    // 300 to 200.
    AddSmallDXT5(b, "t[200]");
    ReaderHarness h(b);
    const TextureTables& tt = ReadTextureChunks(h);
    ASSERT_EQ(tt.groups.size(), 1u);
    EXPECT_EQ(tt.groups[0].FileName, ".\\t[200].BMP");
    EXPECT_EQ(tt.groups[0].Sequence, 200);
}

// A row's type is the entry of the texture-name list at the texture's own position. An empty entry
// and a position past the end of the list both give "No Name", so a list shorter than the textures
// is allowed.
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
        ReaderHarness h(b);
        // The list is set by hand in place of reading materials. It must be there before
        // ReadTextureChunks, which builds the rows in its last step; names set afterwards would
        // not reach them.
        h.model.materials.textureNames = c.names;
        ReadTextureChunks(h);
        ASSERT_EQ(h.Lists().textures.size(), 3u);
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(h.Lists().textures[i].type, c.types[i]) << i;
        EXPECT_EQ(h.Lists().textures[0].name, "a[0]");
        EXPECT_EQ(h.Lists().textures[0].format, "DDS (DXT5)");
        EXPECT_EQ(h.Lists().textures[1].format, "TGA");
        EXPECT_EQ(h.Lists().textures[1].size, "16 x 8");
        EXPECT_EQ(h.Lists().textures[2].format, "DDS (DXT1)");
    }
}

// In the walk, the textures are listed, grouped and written at the first chunk
// of FORM HVMD that is neither a material nor a texture (or at the form's
// end), followed by the position of that chunk.
TEST(ReadHVMD, MaterialsAndTexturesHandOverToTheMeshRun) {
    // `files` is the full content of the directory after the load, the fixture included, so a file
    // too many fails as surely as one too few. The three cases cover a hand-over by a following
    // chunk, by the form's end, and with no textures at all.
    struct Case {
        const char* what;
        bool materials;
        bool textures;
        bool chunkAfter;  // a chunk of the mesh run follows the textures
        std::vector<std::string> types;
        std::set<std::string> files;
    } cases[] = {
        {"materials, textures, a mesh-run chunk", true, true, true, {"$diffuse", "$glow"},
         {"fixture.hod", "hull[0].DDS", "hull[1].DDS"}},
        {"textures at the end of the form, no materials", false, true, false, {"No Name", "No Name"},
         {"fixture.hod", "hull[0].DDS", "hull[1].DDS"}},
        {"materials only", true, false, true, {}, {"fixture.hod"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HodBuilder b;
        b.Start();
        if (c.materials) AddSTAT(b, "Hull", "ship", {{5, 4, 0, "$diffuse"}, {5, 4, 1, "$glow"}});
        if (c.textures) {
            AddSmallDXT5(b, "x/hull.abc[0]");
            AddSmallDXT5(b, "x/hull.abc[1]");
        }
        // Both offsets are taken before the next bytes are added, so each is the start of what
        // follows: `nextAt` that of the mesh-run chunk, `hvmdEnd` the end of the form's last
        // chunk.
        const int64_t nextAt = static_cast<int64_t>(b.Size());
        if (c.chunkAfter) b.Typed("NRML", "ANIM", [](HodBuilder& a) { a.Zeros(8); });
        const int64_t hvmdEnd = static_cast<int64_t>(b.Size());
        EndModel(b);
        TempDir dir;
        LoadOptions options;
        options.extractTextures = true;
        const test::Loaded l = test::LoadFixture(b, dir, options);

        EXPECT_EQ(l.outcome.end, LoadEnd::EndOfFile) << l.outcome.error;
        // Positions in the log count from 1 while the builder's offsets count from 0, hence the 1
        // added.
        const std::string position = std::to_string((c.chunkAfter ? nextAt : hvmdEnd) + 1);
        const auto at = std::find(l.sink.log.begin(), l.sink.log.end(), position);
        ASSERT_NE(at, l.sink.log.end()) << position;
        // The line just before the position shows that all listing was done first. With textures
        // it is the last group line; without them it is the last layer of the material, so nothing
        // is logged for an empty texture list.
        EXPECT_EQ(at[-1], c.textures ? "Group=0, Name=hull, File Name=.\\hull[0].BMP, Sequence=0"
                                     : "Layer 2: 5 | 4 | 1 | $glow");
        std::vector<std::string> types;
        for (const TextureRow& r : l.shown.textures) types.push_back(r.type);
        EXPECT_EQ(types, c.types);
        EXPECT_EQ(l.outcome.model->textures.nNumLMIP, c.textures ? 2 : 0);
        // Both textures have the base name hull and follow each other, so they make one group,
        // named after sequence 0.
        EXPECT_EQ(l.outcome.model->textures.groups.size(), c.textures ? 1u : 0u);
        EXPECT_EQ(l.outcome.model->materials.nNumMaterials, c.materials ? 1 : 0);
        EXPECT_EQ(FilesIn(dir.path()), c.files);
    }
}

TEST(ReadLMIP, CorruptTexturesAreRefusedWithAClearError) {
    // The sizes are chosen to pass one limit at a time. 50000 x 50000 pixels at 4 bytes is
    // 10,000,000,000, beyond 32 bits but within 64. 30000 levels fit a signed 16-bit counter, so
    // that case must fail on the chunk's size, while 40000 and a name of 32768 bytes exceed its
    // top value of 32767.
    struct Case {
        const char* what;
        std::function<void(HodBuilder&)> build;  // the texture chunk first
        const char* message;
    } cases[] = {
        {"no levels", [](HodBuilder& b) { AddLMIP(b, "x/a.abc[0]", "DXT5", {}); }, "at least one mip level"},
        {"negative width", [](HodBuilder& b) { AddLMIP(b, "x/a.abc[0]", "DXT5", {{-4, 4, 16}}); }, "negative size"},
        {"8888 product beyond 32 bits",
         [](HodBuilder& b) { AddLMIP(b, "x/a.abc[0]", "8888", {{50000, 50000, 0}}); }, "overflow"},
        {"8888 sides whose product times 4 passes even 64 bits (found by fuzzing)",
         [](HodBuilder& b) { AddLMIP(b, "x/a.abc[0]", "8888", {{2147483647, 2147483647, 0}}); }, "overflow"},
        {"level count beyond the chunk",
         [](HodBuilder& b) {
             b.Chunk("LMIP", [](HodBuilder& c) { c.Name("x/a.abc[0]").Id("DXT5").Long(30000).Zeros(64); });
             // ErrorOf reads the first chunk only. This second one puts more bytes behind it, so
             // the check has to measure against the chunk and not against the file.
             AddSmallDXT5(b, "x/next.abc[0]");
         },
         "do not fit"},
        {"level count beyond the 16-bit counter",
         [](HodBuilder& b) { b.Chunk("LMIP", [](HodBuilder& c) { c.Name("x/a.abc[0]").Id("DXT5").Long(40000); }); },
         "overflow"},
        {"name beyond the 16-bit counter",
         [](HodBuilder& b) { b.Chunk("LMIP", [](HodBuilder& c) { c.Long(32768).Zeros(32768); }); }, "overflow"},
        // 8 x 8 DXT5 takes 64 bytes; the chunk holds 20 of them, then the next chunk starts.
        {"level cut by the end of its chunk",
         [](HodBuilder& b) {
             b.Chunk("LMIP", [](HodBuilder& c) { c.Name("x/a.abc[0]").Id("DXT5").Long(1).Long(8).Long(8).Zeros(20); });
             // The following chunk keeps the file from ending, so only the chunk's own bound can
             // stop the read. Level data starts at 8 + 14 + 4 + 4 + 8 = 38, and the 20 bytes
             // present end at 58, the offset in the message.
             AddSmallDXT5(b, "x/next.abc[0]");
         },
         "reads past the end of its chunk at offset 58"},
        // The chunk's length holds the 64 bytes; the file ends after 20 of them.
        {"level cut by the end of the file",
         [](HodBuilder& b) {
             b.Chunk("LMIP", [](HodBuilder& c) { c.Name("x/a.abc[0]").Id("DXT5").Long(1).Long(8).Long(8).Zeros(20); });
             // Overwrites the length word at offset 4 with 94, as if all 64 data bytes were there.
             // The chunk's bound then allows the read, and the end of the file has to refuse it.
             b.PatchBE(4, 4 + 10 + 4 + 4 + 8 + 64);
         },
         "unexpected end of file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HodBuilder b;
        c.build(b);
        ReaderHarness h(b);
        const std::string error = ErrorOf(h);
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // The context must still name the reader after the throw, since reports of a failure are
        // put together from that name.
        EXPECT_STREQ(h.ctx.reader, "ReadLMIP");
    }
}

// A format the reader cannot size keeps the rest of its chunk; the texture is
// listed without a size and the walk reads on.
TEST(ReadLMIP, UnknownFormatIsKeptListedAndPassedOver) {
    HodBuilder b;
    b.Start();
    AddSmallDXT5(b, "x/a.abc[0]");
    int64_t unreadAt = 0;
    b.Chunk("LMIP", [&](HodBuilder& c) {
        c.Name("x/b.abc[0]").Id("RGBA").Long(1);
        // The size is taken inside the chunk, after the level count, and is an offset from the
        // start of the file. That is where the reader gives up on an unknown format, and it is
        // compared with the address of `unread` below.
        unreadAt = static_cast<int64_t>(c.Size());
        c.Long(4).Long(4).Zeros(16);
    });
    AddSmallDXT5(b, "x/c.abc[0]");
    EndModel(b);
    TempDir dir;
    LoadOptions options;
    options.extractTextures = true;
    const test::Loaded l = test::LoadFixture(b, dir, options);

    EXPECT_EQ(l.outcome.end, LoadEnd::EndOfFile) << l.outcome.error;
    EXPECT_EQ(l.sink.log.back(), "EOF");
    for (const std::string& line : l.sink.log) EXPECT_EQ(line.find("not read"), std::string::npos) << line;
    ASSERT_EQ(l.shown.textures.size(), 3u);
    const TextureRow& row = l.shown.textures[1];
    EXPECT_EQ(row.name, "b[0]");
    EXPECT_EQ(row.format, "Unknown (RGBA)");
    EXPECT_EQ(row.size, "");
    EXPECT_EQ(l.shown.textures[2].name, "c[0]");

    const TextureTables& tt = l.outcome.model->textures;
    ASSERT_EQ(tt.LMIP.size(), 3u);
    const LMIPRecord& t = tt.LMIP[1];
    EXPECT_TRUE(t.MIP.empty());
    // The 24 bytes are the two size words and the 16 bytes after them: from the level count on,
    // nothing is interpreted, not even the width and height.
    EXPECT_EQ(t.unread.size(), 24u);
    EXPECT_EQ(t.unread.data(), l.outcome.model->fileBytes->data() + unreadAt);
    // The unknown texture still has a name, so it takes part in grouping like the other two.
    EXPECT_EQ(tt.groups.size(), 3u);

    // Its file is not written; the others are.
    EXPECT_EQ(std::count(l.sink.log.begin(), l.sink.log.end(), "Unknown texture format -  cannot extract"), 1);
    EXPECT_EQ(FilesIn(dir.path()), (std::set<std::string>{"fixture.hod", "a[0].DDS", "c[0].DDS"}));
}

}  // namespace
}  // namespace tessary

namespace tessary {
namespace {

// A texture that stands after the meshes began is still listed, grouped and
// written, going on from the textures before it.
// Textures after the meshes began are listed and written one by one; the
// group they go on takes a later member whose sequence is smaller.
TEST(ReadLMIP, TextureAfterTheMeshesIsListedAndWritten) {
    HodBuilder b;
    b.Start();
    // The first texture has sequence 2, so its group is first listed as a[2] and must change its
    // file name when a[1] turns up behind the mesh chunk.
    test::AddSmallDXT5(b, "x/a.abc[2]");
    b.Typed("NRML", "XXXX", [](HodBuilder& c) { c.Long(0); });  // ends the textures
    test::AddSmallDXT5(b, "x/a.abc[1]");
    test::AddSmallDXT5(b, "x/a.abc[3]");
    test::AddSmallDXT5(b, "x/b.abc[0]");
    test::EndModel(b);
    TempDir dir;
    LoadOptions options;
    options.extractTextures = true;
    const test::Loaded l = test::LoadFixture(b, dir, options);

    EXPECT_EQ(l.outcome.end, LoadEnd::EndOfFile) << l.outcome.error;
    ASSERT_EQ(l.shown.textures.size(), 4u);
    const TextureTables& tt = l.outcome.model->textures;
    // The count, the long-name numbers and the group numbers go on from the textures before the
    // meshes; a restart at 1 would give a second sDDSLongName1 and a new group for a[1].
    EXPECT_EQ(tt.nNumLMIP, 4);
    EXPECT_EQ(tt.LMIP[1].nGroup, 0);  // same base name as the texture before it
    EXPECT_EQ(tt.LMIP[2].nGroup, 0);
    EXPECT_EQ(tt.LMIP[3].nGroup, 1);
    ASSERT_EQ(tt.groups.size(), 2u);
    EXPECT_EQ(tt.groups[0].FileName, ".\\a[1].BMP");  // the smallest sequence, listed later
    EXPECT_EQ(tt.groups[1].Name, "b");
    // Looks for a whole line anywhere in the log, since the lines of the later textures are mixed
    // with those of the walk.
    auto has = [&](const std::string& line) {
        return std::find(l.sink.log.begin(), l.sink.log.end(), line) != l.sink.log.end();
    };
    EXPECT_TRUE(has("Group=0, Name=a, File Name=.\\a[2].BMP, Sequence=2"));
    EXPECT_TRUE(has("sDDSLongName2=a[1] Group=0"));
    EXPECT_EQ(std::count(l.sink.log.begin(), l.sink.log.end(), "Group=0, Name=a, File Name=.\\a[1].BMP, Sequence=1"), 3);  // listed again with each texture after it
    EXPECT_TRUE(has("sDDSLongName4=b[0] Group=1"));
    EXPECT_TRUE(has("Group=1, Name=b, File Name=.\\b[0].BMP, Sequence=0"));
    // Each texture is written under its own display name, not the group's, so the file of a[2]
    // stays although its group is now named after a[1].
    for (const char* file : {"a[2].DDS", "a[1].DDS", "a[3].DDS", "b[0].DDS"})
        EXPECT_TRUE(std::filesystem::exists(dir / file)) << file;
}

}  // namespace
}  // namespace tessary
