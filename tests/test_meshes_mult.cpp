// The MULT reader with its OBJ and MTL export.

#include <gtest/gtest.h>

#include "readers/ReadMULT.h"
#include "tests/test_meshes_fixtures.h"

namespace tessary::test {
namespace {

// Two levels of detail; level 0 has two texture groups (a list whose largest
// index is 3, then a strip), level 1 one group.
std::vector<Level> TwoLevels() {
    return {
        {0,
         {{0,
           0x1B,
           {{0.5f, -2.25f, 12345678.0f, 0, 0, 1, 0.25f, 0.75f},
            {1, 0, 0, 0, 1, 0, 1, 0},
            {0, 1, 0, 1, 0, 0, 0, 1},
            {0.1f, 1e-05f, -3, 0, 0, -1, 0.5f, 0.5f}},
           {{0x202, {0, 1, 2, 2, 1, 3}}}},
          {1,
           0x1B,
           {{2, 2, 2, 0, 0, 1, 0, 0}, {3, 3, 3, 0, 0, 1, 0, 0}, {4, 4, 4, 0, 0, 1, 0, 0}},
           {{0x206, {0, 1, 2}}}}}},
        {1,
         {{0,
           0x1B,
           {{9, 9, 9, 0, 0, 1, 0, 0}, {8, 8, 8, 0, 0, 1, 0, 0}, {7, 7, 7, 0, 0, 1, 0, 0}},
           {{0x202, {0, 1, 2}}}}}},
    };
}

struct MultRun {
    explicit MultRun(const HodBuilder& b) : h(b) { h.ctx.outputDir = dir.path(); }
    void Read() { ReadMULT(h.ctx, h.ctx.fileNo.PeekReadTypedHeader()); }
    std::vector<std::string> File(const std::string& name) const { return CrLfLines(ReadFile(dir / name)); }
    TempDir dir;
    ReaderHarness h;
};

TEST(ReadMULT, TwoLevelsTwoGroups_LogRowsAndTheChosenLevelOnly) {
    HodBuilder b;
    WriteMULT(b, "Hull", TwoLevels());
    ASSERT_EQ(b.Size(), 579u);
    MultRun r(b);
    r.h.options.extractObjects = true;
    FillTextureGroups(r.h.tables, 2);
    r.Read();

    EXPECT_EQ(r.h.stream.Position(), 580);  // the whole chunk, nothing more
    EXPECT_EQ(r.h.sink.log, (std::vector<std::string>{
                                "NRML Length=571", "MULT Length=1234", "MULT Name Length=9", "mult name",
                                "Name Length=4", "Hull", "Num BMSH=2",
                                "NRML Length=358", "BMSH Length=5678", "LoD=0 | Texture Groups=2",
                                "g group1", "Texture=0 | 27 | Vertex Indexes=4", "Index Groups=1", "260",
                                "nIndexGroup=2",
                                "g group2", "Texture=1 | 27 | Vertex Indexes=3", "Index Groups=1", "nIndexGroup=2",
                                "NRML Length=164", "BMSH Length=5678", "LoD=1 | Texture Groups=1",
                                "g group1", "Texture=0 | 27 | Vertex Indexes=3", "Index Groups=1", "580",
                                "nIndexGroup=2"}));
    ASSERT_EQ(r.h.sink.meshes.size(), 2u);
    EXPECT_EQ(r.h.sink.meshes[0].name, "Hull");
    EXPECT_EQ(r.h.sink.meshes[0].lod, "0");
    EXPECT_EQ(r.h.sink.meshes[0].type, "MULT");
    EXPECT_EQ(r.h.sink.meshes[1].lod, "1");

    EXPECT_EQ(FilesIn(r.dir.path()), (std::vector<std::string>{"fixture_Hull_1_lod0.obj", "fixture_Hull_lod0.mtl"}));
    EXPECT_EQ(r.File("fixture_Hull_1_lod0.obj"),
              Join({kObjHeader,
                    {"mtllib fixture_Hull_lod0.mtl", "", "g group1", "usemtl e0",
                     "v 0.5 -2.25 1.234568E+07", "vn 0 0 1", "vt 0.25 0.75",
                     "v 1 0 0", "vn 0 1 0", "vt 1 0",
                     "v 0 1 0", "vn 1 0 0", "vt 0 1",
                     "v 0.1 1E-05 -3", "vn 0 0 -1", "vt 0.5 0.5",
                     "f 1/1/1 2/2/2 3/3/3", "f 3/3/3 2/2/2 4/4/4",
                     // The second group's index 0 follows the first group's largest index 3.
                     "g group2", "usemtl e1",
                     "v 2 2 2", "vn 0 0 1", "vt 0 0",
                     "v 3 3 3", "vn 0 0 1", "vt 0 0",
                     "v 4 4 4", "vn 0 0 1", "vt 0 0",
                     "f 5/5/5 6/6/6 7/7/7"}}));
    EXPECT_EQ(r.File("fixture_Hull_lod0.mtl"),
              Join({kMtlHeader, MtlEntry("e0", ".\\e0[0].BMP"), MtlEntry("e1", ".\\e1[0].BMP")}));
}

TEST(ReadMULT, SecondLevelChosen_NumbersFromOneAgain) {
    HodBuilder b;
    WriteMULT(b, "Hull", TwoLevels());
    MultRun r(b);
    r.h.options.extractObjects = true;
    r.h.options.lodText = "1";
    FillTextureGroups(r.h.tables, 2);
    r.Read();
    EXPECT_EQ(r.File("fixture_Hull_1_lod1.obj"),
              Join({kObjHeader,
                    {"mtllib fixture_Hull_lod1.mtl", "", "g group1", "usemtl e0", "v 9 9 9", "vn 0 0 1", "vt 0 0",
                     "v 8 8 8", "vn 0 0 1", "vt 0 0", "v 7 7 7", "vn 0 0 1", "vt 0 0", "f 1/1/1 2/2/2 3/3/3"}}));
    EXPECT_EQ(r.File("fixture_Hull_lod1.mtl"), Join({kMtlHeader, MtlEntry("e0", ".\\e0[0].BMP")}));
}

TEST(ReadMULT, LoDTextAsTypedNamesTheFiles) {
    struct Case {
        std::string lodText;
        std::vector<std::string> files;
        bool levelZeroWritten;
    };
    for (const Case& c : {Case{"0.0", {"fixture_Hull_1_lod0.0.obj", "fixture_Hull_lod0.0.mtl"}, true},
                          Case{" 0", {"fixture_Hull_1_lod 0.obj", "fixture_Hull_lod 0.mtl"}, true},
                          // No level carries 7: the files hold their headers only.
                          Case{"7", {"fixture_Hull_1_lod7.obj", "fixture_Hull_lod7.mtl"}, false}}) {
        SCOPED_TRACE(c.lodText);
        HodBuilder b;
        WriteMULT(b, "Hull", TwoLevels());
        MultRun r(b);
        r.h.options.extractObjects = true;
        r.h.options.lodText = c.lodText;
        FillTextureGroups(r.h.tables, 2);
        r.Read();
        EXPECT_EQ(FilesIn(r.dir.path()), c.files);
        const auto obj = r.File(c.files[0]);
        ASSERT_GE(obj.size(), 8u);
        EXPECT_EQ(obj[6], "mtllib " + c.files[1]);
        if (c.levelZeroWritten) {
            EXPECT_EQ(obj[8], "g group1");
            EXPECT_EQ(obj[10], "v 0.5 -2.25 1.234568E+07");
        } else {
            EXPECT_EQ(obj.size(), 8u);
            EXPECT_EQ(r.File(c.files[1]), kMtlHeader);
        }
    }
}

// The material of a texture group: nTexture capped by the group count, then
// by the table's last index, less "Start With", halves to even.
struct MaterialCase {
    const char* what;
    int32_t nTexture;
    int32_t textureGroups;  // in the level
    int tableEntries;
    std::string startWith;
    int32_t loggedTexture;
    std::string material;
};

class MultMaterialTest : public ::testing::TestWithParam<MaterialCase> {};

TEST_P(MultMaterialTest, PicksTheEntry) {
    const MaterialCase& c = GetParam();
    Level level{0, {}};
    for (int32_t g = 0; g < c.textureGroups; ++g)
        level.groups.push_back({c.nTexture, 0x1B, {{0, 0, 0, 0, 0, 1, 0, 0}}, {}});
    HodBuilder b;
    WriteMULT(b, "Hull", {level});
    MultRun r(b);
    r.h.options.extractObjects = true;
    r.h.options.startWithText = c.startWith;
    FillTextureGroups(r.h.tables, c.tableEntries);
    r.Read();
    EXPECT_EQ(r.h.sink.log[11], "Texture=" + std::to_string(c.loggedTexture) + " | 27 | Vertex Indexes=1");
    const auto obj = r.File("fixture_Hull_1_lod0.obj");
    ASSERT_GT(obj.size(), 9u);
    EXPECT_EQ(obj[9], "usemtl " + c.material);
    EXPECT_EQ(r.File("fixture_Hull_lod0.mtl")[6], "newmtl " + c.material);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MultMaterialTest,
    ::testing::Values(MaterialCase{"as_read", 3, 3, 4, "0", 3, "e3"},
                      MaterialCase{"start_with_one", 3, 3, 4, "1", 3, "e2"},
                      MaterialCase{"start_with_half_rounds_to_even", 3, 3, 4, "0.5", 3, "e2"},
                      MaterialCase{"start_with_two_and_a_half", 3, 3, 4, "2.5", 3, "e0"},
                      // Above the level's group count: the count less one.
                      MaterialCase{"above_group_count", 5, 3, 4, "0", 2, "e2"},
                      MaterialCase{"equal_to_group_count_kept", 1, 1, 4, "0", 1, "e1"},
                      // Above the table's last index: the last entry.
                      MaterialCase{"above_last_entry", 3, 3, 2, "0", 3, "e1"},
                      MaterialCase{"above_last_entry_less_start", 3, 3, 2, "1", 3, "e0"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(ReadMULT, ReverseUVWritesOneLessV) {
    HodBuilder b;
    WriteMULT(b, "Hull",
              {{0, {{0, 0x1B, {{0, 0, 0, 0, 0, 1, 0.25f, 0.25f}, {0, 0, 0, 0, 0, 1, 0.5f, 0.1f}}, {}}}}});
    MultRun r(b);
    r.h.options.extractObjects = true;
    r.h.options.reverseUV = true;
    r.Read();
    const auto obj = r.File("fixture_Hull_1_lod0.obj");
    ASSERT_EQ(obj.size(), 13u);
    EXPECT_EQ(obj[9], "vt 0.25 0.75");
    EXPECT_EQ(obj[12], "vt 0.5 0.9");  // 1 - 0.1 in single precision
}

TEST(ReadMULT, WithoutTexturesNoMaterialFileNoMaterialLines) {
    HodBuilder b;
    WriteMULT(b, "Hull", TwoLevels());
    MultRun r(b);
    r.h.options.extractObjects = true;
    r.h.tables.textures.nNumLMIP = 0;
    r.Read();
    EXPECT_EQ(FilesIn(r.dir.path()), (std::vector<std::string>{"fixture_Hull_1_lod0.obj"}));
    const auto obj = r.File("fixture_Hull_1_lod0.obj");
    EXPECT_EQ(std::vector<std::string>(obj.begin(), obj.begin() + 7), Join({kObjHeader, {"g group1"}}));
    for (const auto& line : obj) {
        EXPECT_NE(line.rfind("usemtl", 0), 0u) << line;
        EXPECT_NE(line.rfind("mtllib", 0), 0u) << line;
    }
    EXPECT_NE(std::find(obj.begin(), obj.end(), "g group2"), obj.end());
}

TEST(ReadMULT, TwoChunksOfOneName_TwoObjFilesOneMaterialFile) {
    HodBuilder b;
    WriteMULT(b, "Hull", {{0, {{0, 0x1B, {{1, 1, 1, 0, 0, 1, 0, 0}}, {}}}}});
    WriteMULT(b, "Hull", {{0, {{1, 0x1B, {{2, 2, 2, 0, 0, 1, 0, 0}}, {}}}}});
    MultRun r(b);
    r.h.options.extractObjects = true;
    FillTextureGroups(r.h.tables, 2);
    r.Read();
    r.Read();
    EXPECT_EQ(r.h.tables.meshes.nNumMULT, 2);
    EXPECT_EQ(FilesIn(r.dir.path()), (std::vector<std::string>{"fixture_Hull_1_lod0.obj", "fixture_Hull_2_lod0.obj",
                                                              "fixture_Hull_lod0.mtl"}));
    EXPECT_EQ(r.File("fixture_Hull_1_lod0.obj")[10], "v 1 1 1");
    EXPECT_EQ(r.File("fixture_Hull_2_lod0.obj")[10], "v 2 2 2");
    EXPECT_EQ(r.File("fixture_Hull_lod0.mtl"), Join({kMtlHeader, MtlEntry("e1", ".\\e1[0].BMP")}));
}

TEST(ReadMULT, ExtractOffReadsTheSameAndWritesNothing) {
    HodBuilder b;
    WriteMULT(b, "Hull", TwoLevels());
    MultRun on(b);
    on.h.options.extractObjects = true;
    FillTextureGroups(on.h.tables, 2);
    on.Read();

    MultRun off(b);
    // Not numbers: reading them would fail the load.
    off.h.options.lodText = "none";
    off.h.options.startWithText = "none";
    FillTextureGroups(off.h.tables, 2);
    off.Read();
    EXPECT_EQ(off.h.sink.log, on.h.sink.log);
    EXPECT_EQ(off.h.sink.meshes.size(), 2u);
    EXPECT_EQ(off.h.stream.Position(), on.h.stream.Position());
    EXPECT_TRUE(FilesIn(off.dir.path()).empty());
}

TEST(ReadMULT, WideVertexFormatsReadByTheirSize) {
    // 0x601B vertices carry a tangent and a binormal after v (64 bytes); the
    // next group of 40-byte vertices must still read right.
    HodBuilder b;
    WriteMULT(b, "Hull",
              {{0,
                {{0, 0x601B, {{1, 2, 3, 0, 1, 0, 0.25f, 0.5f}, {4, 5, 6, 1, 0, 0, 0.75f, 1}}, {{0x202, {0, 1, 1}}}},
                 {0, 0x201B, {{7, 8, 9, 0, 0, 1, 1, 1}}, {}},
                 {0, 0x1B, {{10, 11, 12, 0, 0, -1, 0, 0}}, {}}}}});
    MultRun r(b);
    r.h.options.extractObjects = true;
    r.Read();
    EXPECT_EQ(r.h.stream.Position(), static_cast<int64_t>(b.Size()) + 1);
    EXPECT_EQ(r.File("fixture_Hull_1_lod0.obj"),
              Join({kObjHeader,
                    {"g group1", "v 1 2 3", "vn 0 1 0", "vt 0.25 0.5", "v 4 5 6", "vn 1 0 0", "vt 0.75 1",
                     "f 1/1/1 2/2/2 2/2/2", "g group2", "v 7 8 9", "vn 0 0 1", "vt 1 1", "g group3", "v 10 11 12",
                     "vn 0 0 -1", "vt 0 0"}}));
    EXPECT_EQ(r.h.sink.log[11], "Texture=0 | 24603 | Vertex Indexes=2");
}

// Indices are signed: the lowest ones give the longest face line.
TEST(ReadMULT, NegativeIndicesKeepTheirNumbers) {
    HodBuilder b;
    WriteMULT(b, "Hull", {{0, {{0, 0x1B, {{0, 0, 0, 0, 0, 1, 0, 0}}, {{0x202, {-32768, -32768, -32768}}}}}}});
    MultRun r(b);
    r.h.options.extractObjects = true;
    r.Read();
    EXPECT_EQ(r.File("fixture_Hull_1_lod0.obj").back(),
              "f -32767/-32767/-32767 -32767/-32767/-32767 -32767/-32767/-32767");
}

TEST(ReadMULT, UnsafeMeshNameIsMadeSafeAndMtllibNamesTheWrittenFile) {
    HodBuilder b;
    WriteMULT(b, "../a:b", TwoLevels());
    MultRun r(b);
    r.h.options.extractObjects = true;
    FillTextureGroups(r.h.tables, 2);
    r.Read();
    EXPECT_EQ(FilesIn(r.dir.path()),
              (std::vector<std::string>{"fixture_.._a_b_1_lod0.obj", "fixture_.._a_b_lod0.mtl"}));
    EXPECT_EQ(r.File("fixture_.._a_b_1_lod0.obj")[6], "mtllib fixture_.._a_b_lod0.mtl");
    EXPECT_EQ(r.h.sink.meshes[0].name, "../a:b");  // the list shows the name as read
}

TEST(ReadMULT, CountsOfZeroOrLessGiveEmptyTables) {
    for (int32_t count : {0, -1}) {
        SCOPED_TRACE(count);
        HodBuilder b;
        b.Typed("NRML", "MULT", [&](HodBuilder& c) {
            c.LongBE(0).Name("m").Name("Hull");
            c.Long(1);  // nNumBMSH
            c.Typed("NRML", "BMSH", [&](HodBuilder& m) {
                m.LongBE(0).Long(0);
                m.Long(2);                                     // nTextureGroups
                m.Long(0).Long(0x1B).Long(count).Short(-1);    // no vertices, no index groups
                m.Long(0).Long(0x1B).Long(count).Short(0);
            });
        });
        b.Typed("NRML", "MULT", [&](HodBuilder& c) { c.LongBE(0).Name("m").Name("Empty").Long(count); });
        MultRun r(b);
        r.h.options.extractObjects = true;
        r.Read();
        r.Read();
        EXPECT_EQ(r.h.stream.Position(), static_cast<int64_t>(b.Size()) + 1);
        EXPECT_EQ(r.h.sink.meshes.size(), 1u);
        EXPECT_EQ(r.h.sink.log[13], "nIndexGroup=1");
        EXPECT_EQ(r.File("fixture_Hull_1_lod0.obj"), Join({kObjHeader, {"g group1", "g group2"}}));
        EXPECT_EQ(r.File("fixture_Empty_2_lod0.obj"), kObjHeader);
    }
}

// Corrupt counts end the load with a message naming the field, before
// anything is sized from them.
TEST(ReadMULT, CorruptCountsFailClearly) {
    struct Case {
        const char* what;
        int32_t nNumBMSH, nTextureGroups, nNumVertices, nLoD;
        const char* message;
    };
    for (const Case& c : {Case{"bmsh", 40000, 1, 1, 0, "overflow: nNumBMSH=40000 exceeds the 16-bit counter"},
                          Case{"bmsh_records", 30000, 1, 1, 0, "nNumBMSH=30000 records of 24 bytes do not fit"},
                          Case{"groups", 1, 32768, 1, 0, "overflow: nTextureGroups=32768 exceeds the 16-bit counter"},
                          Case{"vertices", 1, 1, 0x7FFFFFFF, 0, "nNumVertices=2147483647 records of 40 bytes"},
                          Case{"lod", 1, 1, 1, 70000, "overflow: nLoD=70000"}}) {
        SCOPED_TRACE(c.what);
        HodBuilder b;
        b.Typed("NRML", "MULT", [&](HodBuilder& m) {
            m.LongBE(0).Name("m").Name("Hull").Long(c.nNumBMSH);
            m.Id("NRML").LongBE(0).Id("BMSH").LongBE(0).Long(c.nLoD).Long(c.nTextureGroups);
            m.Long(0).Long(0x1B).Long(c.nNumVertices);
            WriteVertex(m, {0, 0, 0, 0, 0, 1, 0, 0});
            m.Short(0);
        });
        MultRun r(b);
        try {
            r.Read();
            ADD_FAILURE() << "no error";
        } catch (const HodError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// Option texts that are not numbers, and a material outside the table, end
// the load with the reader and the offset named; no cut file is left.
TEST(ReadMULT, BadOptionsEndTheLoadWithAReport) {
    struct Case {
        std::string lodText, startWith;
        const char* message;
    };
    for (const Case& c : {Case{"abc", "0", "\"LoD to Extract\" text \"abc\" is not a number"},
                          Case{"0", "x", "\"Start With\" text \"x\" is not a number"},
                          Case{"0", "5", "texture-group entry -5 is outside the texture-group table of 2 entries"}}) {
        SCOPED_TRACE(c.message);
        HodBuilder b;
        WriteMULT(b, "Hull", TwoLevels());
        MultRun r(b);
        r.h.options.extractObjects = true;
        r.h.options.lodText = c.lodText;
        r.h.options.startWithText = c.startWith;
        FillTextureGroups(r.h.tables, 2);
        try {
            r.Read();
            ADD_FAILURE() << "no error";
        } catch (const HodError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            EXPECT_EQ(r.h.ctx.reader, std::string("ReadMULT"));
        }
        EXPECT_TRUE(FilesIn(r.dir.path()).empty());
    }
}

}  // namespace
}  // namespace tessary::test
