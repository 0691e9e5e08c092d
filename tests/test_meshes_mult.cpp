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

// The bytes a view shows lie in the file's own buffer: records are not copies.
bool InFile(const ReaderHarness& h, std::span<const uint8_t> view) {
    const uint8_t* begin = h.model.fileBytes->data();
    return view.data() >= begin && view.data() + view.size() <= begin + h.model.fileBytes->size();
}

TEST(ReadMULT, TwoLevelsTwoGroups_LogRowsRecordAndTheChosenLevelOnly) {
    HodBuilder b;
    WriteMULT(b, "Hull", TwoLevels());
    ASSERT_EQ(b.Size(), 579u);
    MeshRun r(b);
    r.h.options.extractObjects = true;
    r.h.options.reverseUV = true;  // v as stored
    FillTextureGroups(r.h.model.textures, 2);
    const MULTRecord m = r.Mult();

    EXPECT_EQ(r.chunk.end, 579);
    EXPECT_TRUE(r.ReadToTheChunksEnd());  // the whole chunk, nothing more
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
    ASSERT_EQ(r.h.Lists().meshes.size(), 2u);
    EXPECT_EQ(r.h.Lists().meshes[0].name, "Hull");
    EXPECT_EQ(r.h.Lists().meshes[0].lod, "0");
    EXPECT_EQ(r.h.Lists().meshes[0].type, "MULT");
    EXPECT_EQ(r.h.Lists().meshes[1].lod, "1");

    // The record keeps every level, also the one that is not written.
    EXPECT_EQ(m.nOrdinal, 1);
    EXPECT_EQ(m.sMULTName, "mult name");
    EXPECT_EQ(m.sName, "Hull");
    ASSERT_EQ(m.BMSH.size(), 2u);
    ASSERT_EQ(m.BMSH[0].groups.size(), 2u);
    const TextureGroupRecord& first = m.BMSH[0].groups[0];
    ASSERT_EQ(first.Vertices.size(), 4u);
    EXPECT_EQ(first.Vertices[0].z, 12345678.0f);
    EXPECT_EQ(first.Vertices[3].y, 1e-05f);
    EXPECT_EQ(first.nMaxIndex, 3);
    ASSERT_EQ(first.indexGroups.size(), 1u);
    EXPECT_EQ(first.indexGroups[0].IndexCount(), 6u);
    EXPECT_EQ(first.indexGroups[0].Index(5), 3);
    EXPECT_EQ(m.BMSH[0].groups[1].indexGroups[0].nType, 0x206);
    EXPECT_EQ(m.BMSH[1].nLoD, 1);
    ASSERT_EQ(m.BMSH[1].groups.size(), 1u);
    ASSERT_EQ(m.BMSH[1].groups[0].Vertices.size(), 3u);
    EXPECT_EQ(m.BMSH[1].groups[0].Vertices[2].x, 7.0f);
    EXPECT_TRUE(InFile(r.h, m.BMSH[1].groups[0].Vertices.Bytes()));
    EXPECT_TRUE(InFile(r.h, first.indexGroups[0].indexBytes));

    EXPECT_EQ(FilesIn(r.dir.path()), (std::vector<std::string>{"fixture_Hull_1_lod0.mtl", "fixture_Hull_1_lod0.obj"}));
    EXPECT_EQ(r.File("fixture_Hull_1_lod0.obj"),
              Join({kObjHeader,
                    {"mtllib fixture_Hull_1_lod0.mtl", "", "g group1", "usemtl e0",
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
    EXPECT_EQ(r.File("fixture_Hull_1_lod0.mtl"),
              Join({kMtlHeader, MtlEntry("e0", ".\\e0[0].BMP"), MtlEntry("e1", ".\\e1[0].BMP")}));
}

TEST(ReadMULT, SecondLevelChosen_NumbersFromOneAgain) {
    HodBuilder b;
    WriteMULT(b, "Hull", TwoLevels());
    MeshRun r(b);
    r.h.options.extractObjects = true;
    r.h.options.reverseUV = true;  // v as stored
    r.h.options.lodText = "1";
    FillTextureGroups(r.h.model.textures, 2);
    r.Mult();
    EXPECT_EQ(r.File("fixture_Hull_1_lod1.obj"),
              Join({kObjHeader,
                    {"mtllib fixture_Hull_1_lod1.mtl", "", "g group1", "usemtl e0", "v 9 9 9", "vn 0 0 1", "vt 0 0",
                     "v 8 8 8", "vn 0 0 1", "vt 0 0", "v 7 7 7", "vn 0 0 1", "vt 0 0", "f 1/1/1 2/2/2 3/3/3"}}));
    EXPECT_EQ(r.File("fixture_Hull_1_lod1.mtl"), Join({kMtlHeader, MtlEntry("e0", ".\\e0[0].BMP")}));
}

// With the textures written as PNG, the materials name those files beside the
// MTL file, with "/" only; otherwise the bitmaps as before.
TEST(ReadMULT, MaterialsNameThePngFilesWhenTheyAreWritten) {
    struct Case {
        bool extractTextures;
        TextureFileFormat format;
        const char* map;
    } cases[] = {
        {true, TextureFileFormat::Png, "map_Kd e1[0].png"},
        {true, TextureFileFormat::Both, "map_Kd e1[0].png"},
        {true, TextureFileFormat::Dds, "map_Kd .\\e1[0].BMP"},
        {false, TextureFileFormat::Png, "map_Kd .\\e1[0].BMP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        HodBuilder b;
        WriteMULT(b, "Hull", {{0, {{1, 0x1B, {{0, 0, 0, 0, 0, 1, 0, 0}}, {}}}}});
        MeshRun r(b);
        r.h.options.extractObjects = true;
        r.h.options.extractTextures = c.extractTextures;
        r.h.options.textureFormat = c.format;
        FillTextureGroups(r.h.model.textures, 2);
        r.Mult();
        const auto mtl = r.File("fixture_Hull_1_lod0.mtl");
        ASSERT_GT(mtl.size(), 11u);
        EXPECT_EQ(mtl[11], c.map);
    }
}

TEST(ReadMULT, LoDTextAsTypedNamesTheFiles) {
    struct Case {
        std::string lodText;
        std::vector<std::string> files;  // the MTL file, the OBJ file
        bool levelZeroWritten;
    };
    for (const Case& c : {Case{"0.0", {"fixture_Hull_1_lod0.0.mtl", "fixture_Hull_1_lod0.0.obj"}, true},
                          Case{" 0", {"fixture_Hull_1_lod 0.mtl", "fixture_Hull_1_lod 0.obj"}, true},
                          // No level carries 7: the files hold their headers only.
                          Case{"7", {"fixture_Hull_1_lod7.mtl", "fixture_Hull_1_lod7.obj"}, false}}) {
        SCOPED_TRACE(c.lodText);
        HodBuilder b;
        WriteMULT(b, "Hull", TwoLevels());
        MeshRun r(b);
        r.h.options.extractObjects = true;
        r.h.options.lodText = c.lodText;
        FillTextureGroups(r.h.model.textures, 2);
        r.Mult();
        EXPECT_EQ(FilesIn(r.dir.path()), c.files);
        const auto obj = r.File(c.files[1]);
        ASSERT_GE(obj.size(), 8u);
        EXPECT_EQ(obj[6], "mtllib " + c.files[0]);
        if (c.levelZeroWritten) {
            EXPECT_EQ(obj[8], "g group1");
            EXPECT_EQ(obj[10], "v 0.5 -2.25 1.234568E+07");
        } else {
            EXPECT_EQ(obj.size(), 8u);
            EXPECT_EQ(r.File(c.files[0]), kMtlHeader);
        }
    }
}

// The material of a texture group: nTexture capped by the group count (when
// read), then by the table's last index, less "Start With", halves to even
// (when written).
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
    MeshRun r(b);
    r.h.options.extractObjects = true;
    r.h.options.startWithText = c.startWith;
    FillTextureGroups(r.h.model.textures, c.tableEntries);
    const MULTRecord m = r.Mult();
    EXPECT_EQ(r.h.sink.log[11], "Texture=" + std::to_string(c.loggedTexture) + " | 27 | Vertex Indexes=1");
    EXPECT_EQ(m.BMSH.at(0).groups.at(0).nTexture, c.loggedTexture);
    const auto obj = r.File("fixture_Hull_1_lod0.obj");
    ASSERT_GT(obj.size(), 9u);
    EXPECT_EQ(obj[9], "usemtl " + c.material);
    EXPECT_EQ(r.File("fixture_Hull_1_lod0.mtl")[6], "newmtl " + c.material);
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

// The OBJ file counts v from the picture's bottom row, the model from its
// top row: 1 - v, unless "Reverse UV" asks for v as stored.
TEST(ReadMULT, TextureVIsOneLessVUnlessReverseUV) {
    HodBuilder b;
    WriteMULT(b, "Hull",
              {{0, {{0, 0x1B, {{0, 0, 0, 0, 0, 1, 0.25f, 0.25f}, {0, 0, 0, 0, 0, 1, 0.5f, 0.1f}}, {}}}}});
    for (const bool reverse : {false, true}) {
        SCOPED_TRACE(reverse ? "Reverse UV" : "default");
        MeshRun r(b);
        r.h.options.extractObjects = true;
        r.h.options.reverseUV = reverse;
        const MULTRecord m = r.Mult();
        const auto obj = r.File("fixture_Hull_1_lod0.obj");
        ASSERT_EQ(obj.size(), 13u);
        EXPECT_EQ(obj[9], reverse ? "vt 0.25 0.25" : "vt 0.25 0.75");
        EXPECT_EQ(obj[12], reverse ? "vt 0.5 0.1" : "vt 0.5 0.9");  // 1 - 0.1 in single precision
        EXPECT_EQ(m.BMSH[0].groups[0].Vertices[1].v, 0.1f);  // the record keeps v as read
    }
}

TEST(ReadMULT, WithoutTexturesNoMaterialFileNoMaterialLines) {
    HodBuilder b;
    WriteMULT(b, "Hull", TwoLevels());
    MeshRun r(b);
    r.h.options.extractObjects = true;
    r.h.model.textures.nNumLMIP = 0;
    r.Mult();
    EXPECT_EQ(FilesIn(r.dir.path()), (std::vector<std::string>{"fixture_Hull_1_lod0.obj"}));
    const auto obj = r.File("fixture_Hull_1_lod0.obj");
    EXPECT_EQ(std::vector<std::string>(obj.begin(), obj.begin() + 7), Join({kObjHeader, {"g group1"}}));
    for (const auto& line : obj) {
        EXPECT_NE(line.rfind("usemtl", 0), 0u) << line;
        EXPECT_NE(line.rfind("mtllib", 0), 0u) << line;
    }
    EXPECT_NE(std::find(obj.begin(), obj.end(), "g group2"), obj.end());
}

// Two meshes of one name on one joint: each OBJ file names an MTL file of its
// own that holds the materials it uses.
TEST(ReadMULT, TwoChunksOfOneName_EachObjFileHasItsMaterialFile) {
    HodBuilder b;
    WriteMULT(b, "Hull", {{0, {{0, 0x1B, {{1, 1, 1, 0, 0, 1, 0, 0}}, {}}}}});
    const int64_t second = static_cast<int64_t>(b.Size());
    WriteMULT(b, "Hull", {{0, {{1, 0x1B, {{2, 2, 2, 0, 0, 1, 0, 0}}, {}}}}});
    MeshRun r(b);
    r.h.options.extractObjects = true;
    FillTextureGroups(r.h.model.textures, 2);
    EXPECT_EQ(r.Mult(0, 1).nOrdinal, 1);
    EXPECT_EQ(r.Mult(second, 2).nOrdinal, 2);
    EXPECT_EQ(FilesIn(r.dir.path()), (std::vector<std::string>{"fixture_Hull_1_lod0.mtl", "fixture_Hull_1_lod0.obj",
                                                              "fixture_Hull_2_lod0.mtl", "fixture_Hull_2_lod0.obj"}));
    EXPECT_EQ(r.File("fixture_Hull_1_lod0.obj")[6], "mtllib fixture_Hull_1_lod0.mtl");
    EXPECT_EQ(r.File("fixture_Hull_1_lod0.obj")[10], "v 1 1 1");
    EXPECT_EQ(r.File("fixture_Hull_2_lod0.obj")[6], "mtllib fixture_Hull_2_lod0.mtl");
    EXPECT_EQ(r.File("fixture_Hull_2_lod0.obj")[10], "v 2 2 2");
    EXPECT_EQ(r.File("fixture_Hull_1_lod0.mtl"), Join({kMtlHeader, MtlEntry("e0", ".\\e0[0].BMP")}));
    EXPECT_EQ(r.File("fixture_Hull_2_lod0.mtl"), Join({kMtlHeader, MtlEntry("e1", ".\\e1[0].BMP")}));
}

TEST(ReadMULT, ExtractOffReadsTheSameAndWritesNothing) {
    HodBuilder b;
    WriteMULT(b, "Hull", TwoLevels());
    MeshRun on(b);
    on.h.options.extractObjects = true;
    FillTextureGroups(on.h.model.textures, 2);
    const MULTRecord read = on.Mult();

    MeshRun off(b);
    // Not numbers: parsing them would fail the export.
    off.h.options.lodText = "none";
    off.h.options.startWithText = "none";
    FillTextureGroups(off.h.model.textures, 2);
    const MULTRecord kept = off.Mult();
    EXPECT_EQ(off.h.sink.log, on.h.sink.log);
    EXPECT_EQ(off.h.Lists().meshes.size(), 2u);
    EXPECT_TRUE(off.ReadToTheChunksEnd());
    EXPECT_EQ(kept.BMSH.size(), read.BMSH.size());
    EXPECT_EQ(kept.BMSH[1].groups[0].Vertices.size(), 3u);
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
    MeshRun r(b);
    r.h.options.extractObjects = true;
    r.h.options.reverseUV = true;  // v as stored
    const MULTRecord m = r.Mult();
    EXPECT_TRUE(r.ReadToTheChunksEnd());
    EXPECT_EQ(m.BMSH[0].groups[0].Vertices.RecordSize(), 64u);
    EXPECT_EQ(m.BMSH[0].groups[1].Vertices.RecordSize(), 52u);
    EXPECT_EQ(m.BMSH[0].groups[2].Vertices.RecordSize(), 40u);
    EXPECT_EQ(r.File("fixture_Hull_1_lod0.obj"),
              Join({kObjHeader,
                    {"g group1", "v 1 2 3", "vn 0 1 0", "vt 0.25 0.5", "v 4 5 6", "vn 1 0 0", "vt 0.75 1",
                     "f 1/1/1 2/2/2 2/2/2", "g group2", "v 7 8 9", "vn 0 0 1", "vt 1 1", "g group3", "v 10 11 12",
                     "vn 0 0 -1", "vt 0 0"}}));
    EXPECT_EQ(r.h.sink.log[11], "Texture=0 | 24603 | Vertex Indexes=2");
}

// Indices are signed: the lowest ones give the longest face line.
// Triangles with a corner past their texture group's vertices (negative ones
// read as 16-bit numbers above 32767) are left out of the face lines, the
// groups after them still numbered by the vertices written, and one log line
// for the mesh says how many; the record keeps the indices as read.
TEST(ReadMULT, TrianglesPastTheirVerticesAreLeftOutWithOneLineForTheMesh) {
    HodBuilder b;
    WriteMULT(b, "Hull",
              {{0,
                {{0, 0x1B, {{0, 0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 0, 1, 0, 0}}, {{0x202, {0, 1, 5, 0, 1, 1}}}},
                 {0, 0x1B, {{0, 1, 0, 0, 0, 1, 0, 0}, {1, 1, 0, 0, 0, 1, 0, 0}, {2, 1, 0, 0, 0, 1, 0, 0}},
                  {{0x202, {-32768, 0, 1, 0, 1, 2}}}}}}});
    MeshRun r(b);
    r.h.options.extractObjects = true;
    const MULTRecord m = r.Mult();
    const std::vector<std::string> obj = r.File("fixture_Hull_1_lod0.obj");
    std::vector<std::string> faces;
    for (const std::string& line : obj)
        if (line.rfind("f ", 0) == 0) faces.push_back(line);
    EXPECT_EQ(faces, (std::vector<std::string>{"f 1/1/1 2/2/2 2/2/2", "f 3/3/3 4/4/4 5/5/5"}));
    const std::string line =
        "ReadMULT: mesh \"Hull\": 2 triangles with a corner past its texture group's vertices are left out of its OBJ file";
    EXPECT_EQ(std::count(r.h.sink.log.begin(), r.h.sink.log.end(), line), 1);
    EXPECT_EQ(m.BMSH[0].groups[0].nMaxIndex, 5);
    EXPECT_EQ(m.BMSH[0].groups[1].indexGroups[0].Index(0), -32768);
}

TEST(ReadMULT, UnsafeMeshNameIsMadeSafeAndMtllibNamesTheWrittenFile) {
    HodBuilder b;
    WriteMULT(b, "../a:b", TwoLevels());
    MeshRun r(b);
    r.h.options.extractObjects = true;
    FillTextureGroups(r.h.model.textures, 2);
    r.Mult();
    EXPECT_EQ(FilesIn(r.dir.path()),
              (std::vector<std::string>{"fixture_.._a_b_1_lod0.mtl", "fixture_.._a_b_1_lod0.obj"}));
    EXPECT_EQ(r.File("fixture_.._a_b_1_lod0.obj")[6], "mtllib fixture_.._a_b_1_lod0.mtl");
    EXPECT_EQ(r.h.Lists().meshes[0].name, "../a:b");  // the list shows the name as read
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
        const int64_t second = static_cast<int64_t>(b.Size());
        b.Typed("NRML", "MULT", [&](HodBuilder& c) { c.LongBE(0).Name("m").Name("Empty").Long(count); });
        MeshRun r(b);
        r.h.options.extractObjects = true;
        const MULTRecord hull = r.Mult(0, 1);
        EXPECT_TRUE(r.ReadToTheChunksEnd());
        const MULTRecord empty = r.Mult(second, 2);
        EXPECT_TRUE(r.ReadToTheChunksEnd());
        EXPECT_EQ(r.h.Lists().meshes.size(), 1u);
        EXPECT_EQ(r.h.sink.log[13], "nIndexGroup=1");
        ASSERT_EQ(hull.BMSH.size(), 1u);
        ASSERT_EQ(hull.BMSH[0].groups.size(), 2u);
        EXPECT_TRUE(hull.BMSH[0].groups[0].Vertices.empty());
        EXPECT_TRUE(hull.BMSH[0].groups[0].indexGroups.empty());
        EXPECT_TRUE(empty.BMSH.empty());
        EXPECT_EQ(r.File("fixture_Hull_1_lod0.obj"), Join({kObjHeader, {"g group1", "g group2"}}));
        EXPECT_EQ(r.File("fixture_Empty_2_lod0.obj"), kObjHeader);
    }
}

// Corrupt counts fail the read with a message naming the field, before
// anything is sized from them; the records must fit in the chunk, not just
// in the file.
TEST(ReadMULT, CorruptCountsFailClearly) {
    struct Case {
        const char* what;
        int32_t nNumBMSH, nTextureGroups, nNumVertices, nLoD;
        const char* message;
    };
    for (const Case& c :
         {Case{"bmsh", 40000, 1, 1, 0, "overflow: nNumBMSH=40000 exceeds the 16-bit counter"},
          Case{"bmsh_records", 30000, 1, 1, 0, "nNumBMSH=30000 records of 24 bytes do not fit"},
          Case{"groups", 1, 32768, 1, 0, "overflow: nTextureGroups=32768 exceeds the 16-bit counter"},
          Case{"vertices", 1, 1, 0x7FFFFFFF, 0, "nNumVertices=2147483647 records of 40 bytes"},
          // The next chunk's bytes are not this chunk's: 1 vertex and the index count are left.
          Case{"vertices_past_the_chunk", 1, 1, 2, 0, "nNumVertices=2 records of 40 bytes do not fit in the 42 bytes left"},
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
        WriteMULT(b, "Next", {{0, {{0, 0x1B, {{1, 1, 1, 0, 0, 1, 0, 0}}, {}}}}});
        MeshRun r(b);
        const std::string error = ThrownError([&] { r.ReadMult(); });
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(r.h.ctx.reader, std::string("ReadMULT"));
    }
}

// A chunk whose length ends inside its records: the read stops at the
// chunk's end, and says whether that is the chunk's end or the file's.
TEST(ReadMULT, ReadsStopAtTheChunksEnd) {
    for (const bool followed : {true, false}) {
        SCOPED_TRACE(followed ? "another chunk follows" : "the file ends");
        HodBuilder b;
        WriteMULT(b, "Hull", {{0, {{0, 0x1B, {{1, 1, 1, 0, 0, 1, 0, 0}}, {{0x202, {0, 0, 0}}}}}}});
        const int64_t end = static_cast<int64_t>(b.Size()) - 1;  // inside the last index
        if (followed) {
            b.PatchBE(4, static_cast<int32_t>(end - 8));  // the chunk's length says so
            WriteMULT(b, "Next", {{0, {}}});
        } else {
            b.MutableBytes().pop_back();  // the file says so
        }
        MeshRun r(b);
        EXPECT_EQ(ThrownError([&] { r.ReadMult(); }),
                  followed ? "reads past the end of its chunk at offset " + std::to_string(end)
                           : std::string("unexpected end of file"));
    }
}

// Overflow of the written vertex numbers is the export's concern, for the
// chosen level only: reading keeps any mesh, and the walk logs the failed
// export and goes on.
TEST(ReadMULT, VertexNumbersPast16BitsFailOnlyTheChosenLevelsExport) {
    // The first group's 32766 vertices put the second group's 2 at 32769.
    const std::vector<Level> levels = {
        {0, {{0, 0x1B, {{0, 0, 0, 0, 0, 1, 0, 0}}, {{0x202, {0, 0, 0}}}}}},
        {1,
         {{0, 0x1B, std::vector<V>(32766, V{0, 0, 0, 0, 0, 1, 0, 0}), {{0x202, {32765, 32765, 32765}}}},
          {0, 0x1B, {{1, 1, 1, 0, 0, 1, 0, 0}, {1, 1, 1, 0, 0, 1, 0, 0}, {1, 1, 1, 0, 0, 1, 0, 0}},
           {{0x202, {0, 1, 2}}}}}}};
    const char* overflow = "overflow: vertex number 32769 (index 2 + 32766 + 1) exceeds 32767";
    for (const std::string lodText : {"0", "1"}) {
        SCOPED_TRACE(lodText);
        HodBuilder b;
        b.Start();
        WriteMULT(b, "Hull", levels);
        const int64_t end = static_cast<int64_t>(b.Size());
        WriteMULT(b, "Next", {{0, {{0, 0x1B, {{1, 1, 1, 0, 0, 1, 0, 0}}, {}}}}});
        EndMeshModel(b);
        TempDir dir;
        LoadOptions options;
        options.extractObjects = true;
        options.lodText = lodText;
        const Loaded l = LoadFixture(b, dir, options);

        const MeshTables& meshes = l.outcome.model->meshes;
        ASSERT_EQ(meshes.MULT.size(), 2u);
        EXPECT_EQ(meshes.MULT[0].BMSH.at(1).groups.at(1).indexGroups.at(0).Index(2), 2);
        if (lodText == "0") {
            EXPECT_TRUE(l.outcome.completed) << l.outcome.Summary();
            EXPECT_EQ(FilesIn(dir.path()),
                      (std::vector<std::string>{"fixture.hod", "fixture_Hull_1_lod0.obj", "fixture_Next_2_lod0.obj"}));
            continue;
        }
        // Reported at the chunk's end, where the walk stands after the read.
        const std::string report = "ReadMULT failed at offset " + std::to_string(end) + ": " + overflow;
        EXPECT_EQ(l.outcome.end, LoadEnd::Failed);
        EXPECT_EQ(l.outcome.error, report);
        EXPECT_NE(std::find(l.sink.log.begin(), l.sink.log.end(), report), l.sink.log.end());
        EXPECT_EQ(l.sink.log.back(), "Not read completely: " + report);
        // No cut file for the failed export; the walk goes on to the next mesh.
        EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{"fixture.hod", "fixture_Next_2_lod1.obj"}));
    }
}

// When the export meets an option text that is no number (a load refuses
// those before it reads anything: LoadDriver.OptionTextThatIsNoNumber...), or
// a material outside the table, it fails naming the reader and leaves no cut
// file.
TEST(ReadMULT, BadOptionsEndTheExportWithAReport) {
    struct Case {
        std::string lodText, startWith;
        const char* message;
    };
    const Case cases[] = {{"abc", "0", "\"LoD to Extract\" text \"abc\" is not a number"},
                          {"0", "x", "\"Start With\" text \"x\" is not a number"},
                          {"0", "5", "texture-group entry -5 is outside the texture-group table of 2 entries"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        HodBuilder b;
        WriteMULT(b, "Hull", TwoLevels());
        MeshRun r(b);
        r.h.options.extractObjects = true;
        r.h.options.lodText = c.lodText;
        r.h.options.startWithText = c.startWith;
        FillTextureGroups(r.h.model.textures, 2);
        const MULTRecord m = r.ReadMult();  // reading does not look at the options
        EXPECT_TRUE(r.ReadToTheChunksEnd());
        const std::string error = ThrownError([&] { ExportMULT(r.h.ctx, m, r.h.model.textures); });
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(r.h.ctx.reader, std::string("ReadMULT"));
        EXPECT_TRUE(FilesIn(r.dir.path()).empty());
    }
}

}  // namespace
}  // namespace tessary::test
