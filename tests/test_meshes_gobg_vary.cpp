// The GOBG and VARY readers: where they differ from the MULT reader, and the
// load's dispatch of all three.

#include <gtest/gtest.h>

#include "readers/ReadGOBG.h"
#include "readers/ReadVARY.h"
#include "tests/test_meshes_fixtures.h"

namespace tessary::test {
namespace {

struct MeshRun {
    explicit MeshRun(const HodBuilder& b) : h(b) { h.ctx.outputDir = dir.path(); }
    std::vector<std::string> File(const std::string& name) const { return CrLfLines(ReadFile(dir / name)); }
    TempDir dir;
    ReaderHarness h;
};

std::vector<TexGroup> TwoGroups(int32_t firstTexture, int32_t secondTexture) {
    return {{firstTexture,
             0x1B,
             {{0, 0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 0, 1, 1, 0}, {0, 1, 0, 0, 0, 1, 0, 1}, {1, 1, 0, 0, 0, 1, 1, 1}},
             {{0x202, {0, 1, 2, 2, 1, 3}}}},
            {secondTexture, 0x1B, {{5, 5, 5, 0, 1, 0, 0.25f, 0.25f}}, {{0x206, {0, 0, 0}}}}};
}

TEST(ReadGOBG, LogRowAndObjFileWithoutMaterialFile) {
    HodBuilder b;
    WriteGOBG(b, "Rock", 0, TwoGroups(1, 2));
    MeshRun r(b);
    r.h.options.extractObjects = true;
    r.h.options.reverseUV = true;
    FillTextureGroups(r.h.tables, 4);
    ReadGOBG(r.h.ctx, r.h.ctx.fileNo.PeekReadTypedHeader());

    EXPECT_EQ(r.h.stream.Position(), static_cast<int64_t>(b.Size()) + 1);
    // No "Num BMSH=", "g group" or "nIndexGroup=" lines.
    EXPECT_EQ(r.h.sink.log,
              (std::vector<std::string>{"NRML Length=" + std::to_string(b.Size() - 8), "GOBG Length=4321",
                                        "GOBG Name Length=9", "gobg name", "Name Length=4", "Rock", "NRML Length=99",
                                        "BMSH Length=77", "LoD=0 | Texture Groups=2",
                                        "Texture=1 | 27 | Vertex Indexes=4", "Index Groups=1", "256",
                                        "Texture=2 | 27 | Vertex Indexes=1", "Index Groups=1"}));
    ASSERT_EQ(r.h.sink.meshes.size(), 1u);
    EXPECT_EQ(r.h.sink.meshes[0].name, "Rock");
    EXPECT_EQ(r.h.sink.meshes[0].lod, "0");
    EXPECT_EQ(r.h.sink.meshes[0].type, "GOBG");

    // The mtllib line names the file a MULT mesh of the same name writes.
    EXPECT_EQ(FilesIn(r.dir.path()), std::vector<std::string>{"fixture_Rock_gobg.obj"});
    EXPECT_EQ(r.File("fixture_Rock_gobg.obj"),
              Join({kObjHeader,
                    {"mtllib fixture_Rock_lod0.mtl", "", "g group1", "usemtl e1",
                     "v 0 0 0", "vn 0 0 1", "vt 0 1", "v 1 0 0", "vn 0 0 1", "vt 1 1",
                     "v 0 1 0", "vn 0 0 1", "vt 0 0", "v 1 1 0", "vn 0 0 1", "vt 1 0",
                     "f 1/1/1 2/2/2 3/3/3", "f 3/3/3 2/2/2 4/4/4",
                     "g group2", "usemtl e2", "v 5 5 5", "vn 0 1 0", "vt 0.25 0.75", "f 5/5/5 5/5/5 5/5/5"}}));
}

// The texture number is lowered by the table's last index when above it, and
// the entry is that number less "Start With", with no further limit.
TEST(ReadGOBG, TextureNumberAndMaterial) {
    struct Case {
        int32_t nTexture;
        int tableEntries;
        std::string startWith;
        int32_t logged;
        std::string material;  // empty: the pick is outside the table
    };
    for (const Case& c : {Case{5, 4, "0", 2, "e2"}, Case{3, 4, "0", 3, "e3"}, Case{3, 4, "1", 3, "e2"},
                          Case{3, 4, "0.5", 3, "e2"}, Case{5, 2, "0", 4, ""}}) {
        SCOPED_TRACE(std::to_string(c.nTexture) + " of " + std::to_string(c.tableEntries) + " less " + c.startWith);
        HodBuilder b;
        WriteGOBG(b, "Rock", 0, {{c.nTexture, 0x1B, {{0, 0, 0, 0, 0, 1, 0, 0}}, {}}});
        MeshRun r(b);
        r.h.options.extractObjects = true;
        r.h.options.startWithText = c.startWith;
        FillTextureGroups(r.h.tables, c.tableEntries);
        if (c.material.empty()) {
            EXPECT_THROW(ReadGOBG(r.h.ctx, r.h.ctx.fileNo.PeekReadTypedHeader()), HodError);
            continue;
        }
        ReadGOBG(r.h.ctx, r.h.ctx.fileNo.PeekReadTypedHeader());
        EXPECT_EQ(r.h.sink.log[9], "Texture=" + std::to_string(c.logged) + " | 27 | Vertex Indexes=1");
        EXPECT_EQ(r.File("fixture_Rock_gobg.obj")[9], "usemtl " + c.material);
    }
}

TEST(ReadGOBG, OtherLevelOrNoTexturesOrExtractOff) {
    HodBuilder b;
    WriteGOBG(b, "Rock", 1, TwoGroups(0, 0));

    MeshRun other(b);  // level 1, "LoD to Extract" 0: the header lines only
    other.h.options.extractObjects = true;
    FillTextureGroups(other.h.tables, 1);
    ReadGOBG(other.h.ctx, other.h.ctx.fileNo.PeekReadTypedHeader());
    EXPECT_EQ(other.File("fixture_Rock_gobg.obj"), Join({kObjHeader, {"mtllib fixture_Rock_lod0.mtl", ""}}));

    MeshRun bare(b);  // no textures: no mtllib line and no material to name
    bare.h.options.extractObjects = true;
    bare.h.options.lodText = "1";
    ReadGOBG(bare.h.ctx, bare.h.ctx.fileNo.PeekReadTypedHeader());
    const auto obj = bare.File("fixture_Rock_gobg.obj");
    EXPECT_EQ(std::vector<std::string>(obj.begin(), obj.begin() + 7), Join({kObjHeader, {"g group1"}}));
    EXPECT_NE(std::find(obj.begin(), obj.end(), "g group2"), obj.end());
    for (const auto& line : obj) EXPECT_NE(line.rfind("usemtl", 0), 0u) << line;

    MeshRun off(b);
    off.h.options.lodText = "none";
    off.h.options.startWithText = "none";
    FillTextureGroups(off.h.tables, 1);
    ReadGOBG(off.h.ctx, off.h.ctx.fileNo.PeekReadTypedHeader());
    EXPECT_EQ(off.h.sink.log, other.h.sink.log);
    EXPECT_TRUE(FilesIn(off.dir.path()).empty());
}

TEST(ReadGOBG, TwoChunksOfOneNameLeaveTheSecondInTheFile) {
    HodBuilder b;
    WriteGOBG(b, "Rock", 0, {{0, 0x1B, {{1, 1, 1, 0, 0, 1, 0, 0}}, {}}});
    WriteGOBG(b, "Rock", 0, {{0, 0x1B, {{2, 2, 2, 0, 0, 1, 0, 0}}, {}}});
    MeshRun r(b);
    r.h.options.extractObjects = true;
    ReadGOBG(r.h.ctx, r.h.ctx.fileNo.PeekReadTypedHeader());
    ReadGOBG(r.h.ctx, r.h.ctx.fileNo.PeekReadTypedHeader());
    EXPECT_EQ(r.h.sink.meshes.size(), 2u);
    EXPECT_EQ(r.h.tables.meshes.nNumGOBG, 2);
    EXPECT_EQ(r.File("fixture_Rock_gobg.obj")[7], "v 2 2 2");
}

// A VARY chunk: positions, wedges (position, normal, uv, one unused long),
// faces (material, three wedges, 12 unused bytes), then collapse data that
// is not read, then the hierarchy form.
struct VaryFixture {
    std::vector<std::array<float, 3>> positions;
    std::vector<std::pair<int32_t, std::array<float, 5>>> wedges;
    std::vector<std::array<int32_t, 4>> faces;
    int32_t collapses = 0, setUVS = 0;
    std::string trailing;
    int32_t lengthAdjust = 0;
};

HodBuilder BuildVARY(const VaryFixture& f, size_t* nextChunkAt = nullptr) {
    HodBuilder b;
    const size_t start = b.Size();
    b.Chunk("VARY", [&](HodBuilder& c) {
        c.Name("Hull").Name("Root");
        c.Long(static_cast<int32_t>(f.positions.size()))
            .Long(static_cast<int32_t>(f.wedges.size()))
            .Long(static_cast<int32_t>(f.faces.size()))
            .Long(f.collapses)
            .Long(f.setUVS);
        for (const auto& p : f.positions) c.Floats({p[0], p[1], p[2]});
        for (const auto& [vertex, n] : f.wedges) c.Long(vertex).Floats({n[0], n[1], n[2], n[3], n[4]}).Long(-1);
        for (const auto& face : f.faces) c.Long(face[0]).Long(face[1]).Long(face[2]).Long(face[3]).Zeros(12);
        c.Raw(f.trailing);
    });
    if (f.lengthAdjust) b.PatchBE(start + 4, static_cast<int32_t>(b.Size() - start - 8) + f.lengthAdjust);
    if (nextChunkAt) *nextChunkAt = b.Size();
    b.Typed("FORM", "DTRM", [](HodBuilder& c) { c.Long(0); });
    return b;
}

VaryFixture Triangle3() {
    VaryFixture f;
    f.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // Wedge 3 shares position 0 with wedge 0, with another normal and uv.
    f.wedges = {{0, {0, 0, 1, 0, 0}}, {1, {0, 0, 1, 1, 0}}, {2, {0, 0, 1, 0, 1}}, {0, {0, 1, 0, 0.5f, 0.25f}}};
    f.faces = {{0, 0, 1, 2}, {1, 3, 1, 2}};
    f.collapses = 2;
    f.setUVS = 1;
    f.trailing = std::string(28, '\x7F');
    return f;
}

TEST(ReadVARY, WholeMeshWrittenAndPositionTwelveBytesIntoTheNextChunk) {
    size_t next = 0;
    HodBuilder b = BuildVARY(Triangle3(), &next);
    MeshRun r(b);
    r.h.options.extractObjects = true;
    r.h.options.reverseUV = true;  // not used by VARY
    r.h.options.lodText = "none";  // nor are these
    FillTextureGroups(r.h.tables, 3);
    ReadVARY(r.h.ctx, r.h.ctx.fileNo.PeekReadTypedHeader());

    EXPECT_EQ(r.h.stream.Position(), static_cast<int64_t>(next) + 12 + 1);
    const int64_t afterWedges = 8 + 8 + 8 + 20 + 3 * 12 + 4 * 28;
    EXPECT_EQ(r.h.sink.log, (std::vector<std::string>{"----VARY----", "Length=" + std::to_string(next - 8),
                                                      "Name=Hull, Parent Name=Root",
                                                      "Vertices=3, Wedges=4, Faces=2, Collapses=2, SetUVS=1",
                                                      std::to_string(afterWedges),
                                                      std::to_string(afterWedges + 2 * 28)}));
    EXPECT_TRUE(r.h.sink.meshes.empty());
    EXPECT_EQ(r.File("fixture_Hull.obj"),
              Join({kObjHeader,
                    {"mtllib fixture_Hull.mtl", "", "g Hull", "v 0 0 0", "v 1 0 0", "v 0 1 0",
                     "vn 0 0 1", "vt 0 0", "vn 0 0 1", "vt 1 0", "vn 0 0 1", "vt 0 1", "vn 0 1 0", "vt 0.5 0.25",
                     "usemtl e0", "f 1/1/1 2/2/2 3/3/3", "usemtl e1", "f 1/4/4 2/2/2 3/3/3"}}));
    // One entry per table entry, used or not.
    EXPECT_EQ(r.File("fixture_Hull.mtl"), Join({kMtlHeader, MtlEntry("e0", ".\\e0[0].BMP"),
                                                MtlEntry("e1", ".\\e1[0].BMP"), MtlEntry("e2", ".\\e2[0].BMP")}));
}

TEST(ReadVARY, CornerNamesItsPositionThroughItsWedge) {
    VaryFixture f;
    for (int i = 0; i < 10; ++i) f.positions.push_back({static_cast<float>(i), 0, 0});
    for (int32_t w : {0, 1, 2, 3, 9}) f.wedges.push_back({w, {0, 0, 1, 0, 0}});
    f.faces = {{0, 4, 0, 1}};
    HodBuilder b = BuildVARY(f);
    MeshRun r(b);
    r.h.options.extractObjects = true;
    FillTextureGroups(r.h.tables, 1);
    ReadVARY(r.h.ctx, r.h.ctx.fileNo.PeekReadTypedHeader());
    EXPECT_EQ(r.File("fixture_Hull.obj").back(), "f 10/5/5 1/1/1 2/2/2");
}

TEST(ReadVARY, NoTexturesOrExtractOff) {
    size_t next = 0;
    HodBuilder b = BuildVARY(Triangle3(), &next);

    MeshRun bare(b);  // the mtllib line stays; no MTL file and no material to name
    bare.h.options.extractObjects = true;
    ReadVARY(bare.h.ctx, bare.h.ctx.fileNo.PeekReadTypedHeader());
    EXPECT_EQ(FilesIn(bare.dir.path()), std::vector<std::string>{"fixture_Hull.obj"});
    const auto obj = bare.File("fixture_Hull.obj");
    EXPECT_EQ(obj[6], "mtllib fixture_Hull.mtl");
    EXPECT_EQ(std::vector<std::string>(obj.end() - 2, obj.end()),
              (std::vector<std::string>{"f 1/1/1 2/2/2 3/3/3", "f 1/4/4 2/2/2 3/3/3"}));

    MeshRun off(b);
    FillTextureGroups(off.h.tables, 2);
    ReadVARY(off.h.ctx, off.h.ctx.fileNo.PeekReadTypedHeader());
    EXPECT_EQ(off.h.sink.log, bare.h.sink.log);  // the same offsets
    EXPECT_EQ(off.h.stream.Position(), static_cast<int64_t>(next) + 13);
    EXPECT_TRUE(FilesIn(off.dir.path()).empty());
}

TEST(ReadVARY, BadRecordsFailClearly) {
    struct Case {
        const char* what;
        VaryFixture fixture;
        const char* message;
    };
    VaryFixture wedge = Triangle3();
    wedge.faces[1][1] = 4;
    VaryFixture material = Triangle3();
    material.faces[1][0] = 3;
    VaryFixture shortLength = Triangle3();
    shortLength.lengthAdjust = -29 - 28;  // ends inside the last face
    for (const Case& c :
         {Case{"wedge", wedge, "face wedge 4 is outside the 4 wedges"},
          Case{"material", material, "texture-group entry 3 is outside the texture-group table of 3 entries"},
          Case{"length", shortLength, "VARY length 211 ends before its faces"}}) {
        SCOPED_TRACE(c.what);
        HodBuilder b = BuildVARY(c.fixture);
        MeshRun r(b);
        r.h.options.extractObjects = true;
        FillTextureGroups(r.h.tables, 3);
        try {
            ReadVARY(r.h.ctx, r.h.ctx.fileNo.PeekReadTypedHeader());
            ADD_FAILURE() << "no error";
        } catch (const HodError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }

    // A count far beyond the chunk is refused before anything is sized.
    HodBuilder b;
    b.Chunk("VARY", [](HodBuilder& c) {
        c.Name("Hull").Name("Root");
        c.Long(0x40000000).Long(0).Long(0).Long(0).Long(0);  // nNumVertices far beyond the chunk
    });
    MeshRun r(b);
    try {
        ReadVARY(r.h.ctx, r.h.ctx.fileNo.PeekReadTypedHeader());
        ADD_FAILURE() << "no error";
    } catch (const HodError& e) {
        EXPECT_NE(std::string(e.what()).find("nNumVertices=1073741824 records of 12 bytes do not fit"),
                  std::string::npos)
            << e.what();
    }
}

// The HVMD dispatcher hands MULT and GOBG chunks to their readers in file
// order and a closing VARY chunk to its reader.
TEST(MeshDispatch, MultGobgAndVaryOfOneLoad) {
    HodBuilder b;
    b.Start();
    WriteMULT(b, "Hull", {{0, {{0, 0x1B, {{1, 1, 1, 0, 0, 1, 0, 0}}, {}}}}});
    WriteGOBG(b, "Rock", 0, {{0, 0x1B, {{2, 2, 2, 0, 0, 1, 0, 0}}, {}}});
    WriteMULT(b, "Hull", {{0, {}}, {2, {}}});
    const HodBuilder vary = BuildVARY(Triangle3());
    b.Raw(vary.Bytes());
    b.EndHVMD();
    TempDir dir;
    FixedOptions options;
    options.extractObjects = true;
    const Loaded l = LoadFixture(b, dir, options);

    std::vector<std::string> rows;
    for (const MeshRow& row : l.sink.meshes) rows.push_back(row.name + "|" + row.lod + "|" + row.type);
    EXPECT_EQ(rows, (std::vector<std::string>{"Hull|0|MULT", "Rock|0|GOBG", "Hull|0|MULT", "Hull|2|MULT"}));
    EXPECT_EQ(FilesIn(dir.path()),
              (std::vector<std::string>{"fixture.hod", "fixture_Hull.obj", "fixture_Hull_1_lod0.obj",
                                        "fixture_Hull_2_lod0.obj", "fixture_Rock_gobg.obj"}));
    EXPECT_NE(std::find(l.sink.log.begin(), l.sink.log.end(), "----VARY----"), l.sink.log.end());
}

}  // namespace
}  // namespace tessary::test
