// The GOBG and VARY readers: where they differ from the MULT reader, and the
// walk's handling of all three in one file.

#include <gtest/gtest.h>

#include <tuple>

#include "readers/ReadGOBG.h"
#include "readers/ReadVARY.h"
#include "tests/test_meshes_fixtures.h"

namespace tessary::test {
namespace {

std::vector<TexGroup> TwoGroups(int32_t firstTexture, int32_t secondTexture) {
    return {{firstTexture,
             0x1B,
             {{0, 0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 0, 1, 1, 0}, {0, 1, 0, 0, 0, 1, 0, 1}, {1, 1, 0, 0, 0, 1, 1, 1}},
             {{0x202, {0, 1, 2, 2, 1, 3}}}},
            {secondTexture, 0x1B, {{5, 5, 5, 0, 1, 0, 0.25f, 0.25f}}, {{0x206, {0, 0, 0}}}}};
}

TEST(ReadGOBG, LogRowRecordAndObjFileWithItsMaterialFile) {
    HodBuilder b;
    WriteGOBG(b, "Rock", 0, TwoGroups(1, 2));
    MeshRun r(b);
    r.h.options.extractObjects = true;
    FillTextureGroups(r.h.model.textures, 4);
    const GOBGRecord g = r.Gobg();

    EXPECT_TRUE(r.ReadToTheChunksEnd());
    EXPECT_EQ(r.chunk.end, static_cast<int64_t>(b.Size()));
    // No "Num BMSH=", "g group" or "nIndexGroup=" lines.
    EXPECT_EQ(r.h.sink.log,
              (std::vector<std::string>{"NRML Length=" + std::to_string(b.Size() - 8), "GOBG Length=4321",
                                        "GOBG Name Length=9", "gobg name", "Name Length=4", "Rock", "NRML Length=99",
                                        "BMSH Length=77", "LoD=0 | Texture Groups=2",
                                        "Texture=1 | 27 | Vertex Indexes=4", "Index Groups=1", "256",
                                        "Texture=2 | 27 | Vertex Indexes=1", "Index Groups=1"}));
    ASSERT_EQ(r.h.Lists().meshes.size(), 1u);
    EXPECT_EQ(r.h.Lists().meshes[0].name, "Rock");
    EXPECT_EQ(r.h.Lists().meshes[0].lod, "0");
    EXPECT_EQ(r.h.Lists().meshes[0].type, "GOBG");

    EXPECT_EQ(g.sGOBGName, "gobg name");
    EXPECT_EQ(g.sName, "Rock");
    EXPECT_EQ(g.sLevelId, "NRML");
    EXPECT_EQ(g.sLevelType, "BMSH");
    ASSERT_EQ(g.groups.size(), 2u);
    EXPECT_EQ(g.groups[0].Vertices.size(), 4u);
    EXPECT_EQ(g.groups[0].nMaxIndex, 3);
    EXPECT_EQ(g.groups[1].Vertices[0].u, 0.25f);
    EXPECT_EQ(g.groups[1].indexGroups.at(0).nType, 0x206);

    // The mtllib line names the mesh's own MTL file, which holds the two
    // materials it uses.
    EXPECT_EQ(FilesIn(r.dir.path()), (std::vector<std::string>{"fixture_Rock_gobg.mtl", "fixture_Rock_gobg.obj"}));
    EXPECT_EQ(r.File("fixture_Rock_gobg.mtl"),
              Join({kMtlHeader, MtlEntry("e1", ".\\e1[0].BMP"), MtlEntry("e2", ".\\e2[0].BMP")}));
    EXPECT_EQ(r.File("fixture_Rock_gobg.obj"),
              Join({kObjHeader,
                    {"mtllib fixture_Rock_gobg.mtl", "", "g group1", "usemtl e1",
                     "v 0 0 0", "vn 0 0 1", "vt 0 1", "v 1 0 0", "vn 0 0 1", "vt 1 1",
                     "v 0 1 0", "vn 0 0 1", "vt 0 0", "v 1 1 0", "vn 0 0 1", "vt 1 0",
                     "f 1/1/1 2/2/2 3/3/3", "f 3/3/3 2/2/2 4/4/4",
                     "g group2", "usemtl e2", "v 5 5 5", "vn 0 1 0", "vt 0.25 0.75", "f 5/5/5 5/5/5 5/5/5"}}));
}

// The texture number is lowered by the table's last index when above it (as
// read), and the entry is that number less "Start With", with no further
// limit (as written).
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
        FillTextureGroups(r.h.model.textures, c.tableEntries);
        const GOBGRecord g = r.ReadGobg();
        EXPECT_EQ(r.h.sink.log[9], "Texture=" + std::to_string(c.logged) + " | 27 | Vertex Indexes=1");
        EXPECT_EQ(g.groups.at(0).nTexture, c.logged);
        const std::string error = ThrownError([&] { ExportGOBG(r.h.ctx, g, r.h.model.textures); });
        if (c.material.empty()) {
            EXPECT_EQ(error, "texture-group entry 4 is outside the texture-group table of 2 entries");
            EXPECT_TRUE(FilesIn(r.dir.path()).empty());
            continue;
        }
        EXPECT_EQ(error, "no error");
        EXPECT_EQ(r.File("fixture_Rock_gobg.obj")[9], "usemtl " + c.material);
    }
}

TEST(ReadGOBG, OtherLevelOrNoTexturesOrExtractOff) {
    HodBuilder b;
    WriteGOBG(b, "Rock", 1, TwoGroups(0, 0));

    MeshRun other(b);  // level 1, "LoD to Extract" 0: the header lines only, an MTL file of no material
    other.h.options.extractObjects = true;
    FillTextureGroups(other.h.model.textures, 1);
    other.Gobg();
    EXPECT_EQ(other.File("fixture_Rock_gobg.obj"), Join({kObjHeader, {"mtllib fixture_Rock_gobg.mtl", ""}}));
    EXPECT_EQ(other.File("fixture_Rock_gobg.mtl"), kMtlHeader);

    MeshRun bare(b);  // no textures: no mtllib line and no material to name
    bare.h.options.extractObjects = true;
    bare.h.options.lodText = "1";
    bare.Gobg();
    const auto obj = bare.File("fixture_Rock_gobg.obj");
    EXPECT_EQ(std::vector<std::string>(obj.begin(), obj.begin() + 7), Join({kObjHeader, {"g group1"}}));
    EXPECT_NE(std::find(obj.begin(), obj.end(), "g group2"), obj.end());
    for (const auto& line : obj) EXPECT_NE(line.rfind("usemtl", 0), 0u) << line;

    MeshRun off(b);
    off.h.options.lodText = "none";
    off.h.options.startWithText = "none";
    FillTextureGroups(off.h.model.textures, 1);
    const GOBGRecord kept = off.Gobg();
    EXPECT_EQ(off.h.sink.log, other.h.sink.log);
    EXPECT_EQ(kept.groups.size(), 2u);
    EXPECT_TRUE(FilesIn(off.dir.path()).empty());
}

// Two meshes of one name: the second one's files get "_2", neither replaces
// the other.
TEST(ReadGOBG, TwoChunksOfOneNameWriteFilesOfTheirOwn) {
    HodBuilder b;
    WriteGOBG(b, "Rock", 0, {{0, 0x1B, {{1, 1, 1, 0, 0, 1, 0, 0}}, {}}});
    const int64_t second = static_cast<int64_t>(b.Size());
    WriteGOBG(b, "Rock", 0, {{0, 0x1B, {{2, 2, 2, 0, 0, 1, 0, 0}}, {}}});
    MeshRun r(b);
    r.h.options.extractObjects = true;
    const GOBGRecord first = r.Gobg();
    const GOBGRecord last = r.Gobg(second);
    EXPECT_EQ(r.h.Lists().meshes.size(), 2u);
    EXPECT_EQ(first.groups.at(0).Vertices[0].x, 1.0f);  // each record keeps its own mesh
    EXPECT_EQ(last.groups.at(0).Vertices[0].x, 2.0f);
    EXPECT_EQ(r.File("fixture_Rock_gobg.obj")[7], "v 1 1 1");
    EXPECT_EQ(r.File("fixture_Rock_gobg_2.obj")[7], "v 2 2 2");
}

// A VARY chunk: positions, wedges (position, normal, uv, one unused long),
// faces (material, three wedges, 12 unused bytes), then collapse and SetUVS
// data that is kept unread.
struct VaryFixture {
    std::vector<std::array<float, 3>> positions;
    std::vector<std::pair<int32_t, std::array<float, 5>>> wedges;
    std::vector<std::array<int32_t, 4>> faces;
    int32_t collapses = 0, setUVS = 0;
    std::string trailing;
    int32_t lengthAdjust = 0;
    std::string name = "Hull";
};

void WriteVARY(HodBuilder& b, const VaryFixture& f) {
    const size_t start = b.Size();
    b.Chunk("VARY", [&](HodBuilder& c) {
        c.Name(f.name).Name("Root");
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
}

// The VARY chunk, then a hierarchy form: the reader must not take its bytes.
HodBuilder BuildVARY(const VaryFixture& f) {
    HodBuilder b;
    WriteVARY(b, f);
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

TEST(ReadVARY, WholeMeshWrittenAndTheReadEndsWithItsChunk) {
    HodBuilder b = BuildVARY(Triangle3());
    MeshRun r(b);
    r.h.options.extractObjects = true;
    r.h.options.reverseUV = true;  // v as stored
    r.h.options.lodText = "none";  // not used by VARY, nor is "Start With"
    FillTextureGroups(r.h.model.textures, 3);
    const VARYRecord v = r.Vary();

    // The collapse and SetUVS data are kept as they stand; the next chunk is not touched.
    EXPECT_TRUE(r.ReadToTheChunksEnd());
    ASSERT_EQ(v.rest.size(), 28u);
    EXPECT_EQ(v.rest[0], 0x7F);
    const int64_t afterWedges = 8 + 8 + 8 + 20 + 3 * 12 + 4 * 28;
    EXPECT_EQ(r.h.sink.log, (std::vector<std::string>{"----VARY----", "Length=" + std::to_string(r.chunk.end - 8),
                                                      "Name=Hull, Parent Name=Root",
                                                      "Vertices=3, Wedges=4, Faces=2, Collapses=2, SetUVS=1",
                                                      std::to_string(afterWedges),
                                                      std::to_string(afterWedges + 2 * 28)}));
    EXPECT_TRUE(r.h.Lists().meshes.empty());
    ASSERT_EQ(v.Vertices.size(), 3u);
    EXPECT_EQ(v.Vertices[1], (std::array<float, 3>{1, 0, 0}));
    ASSERT_EQ(v.Wedges.size(), 4u);
    EXPECT_EQ(v.Wedges[3].nVertex, 0);
    EXPECT_EQ(v.Wedges[3].UV, (std::array<float, 2>{0.5f, 0.25f}));
    EXPECT_EQ(v.Wedges[3].nUnused, -1);
    ASSERT_EQ(v.Faces.size(), 2u);
    EXPECT_EQ(v.Faces[1].nMaterial, 1);
    EXPECT_EQ(v.Faces[1].nWedge1, 3);
    EXPECT_EQ(r.File("fixture_Hull.obj"),
              Join({kObjHeader,
                    {"mtllib fixture_Hull.mtl", "", "g Hull", "v 0 0 0", "v 1 0 0", "v 0 1 0",
                     "vn 0 0 1", "vt 0 0", "vn 0 0 1", "vt 1 0", "vn 0 0 1", "vt 0 1", "vn 0 1 0", "vt 0.5 0.25",
                     "usemtl e0", "f 1/1/1 2/2/2 3/3/3", "usemtl e1", "f 1/4/4 2/2/2 3/3/3"}}));
    // By default v counts from the picture's bottom row, as OBJ files do.
    MeshRun flipped(b);
    flipped.h.options.extractObjects = true;
    FillTextureGroups(flipped.h.model.textures, 3);
    flipped.Vary();
    EXPECT_EQ(flipped.File("fixture_Hull.obj")[13], "vt 0 1");
    EXPECT_EQ(flipped.File("fixture_Hull.obj")[19], "vt 0.5 0.75");
    // The entries its faces use, not the whole table.
    EXPECT_EQ(r.File("fixture_Hull.mtl"),
              Join({kMtlHeader, MtlEntry("e0", ".\\e0[0].BMP"), MtlEntry("e1", ".\\e1[0].BMP")}));
}

TEST(ReadVARY, CornerNamesItsPositionThroughItsWedge) {
    VaryFixture f;
    for (int i = 0; i < 10; ++i) f.positions.push_back({static_cast<float>(i), 0, 0});
    for (int32_t w : {0, 1, 2, 3, 9}) f.wedges.push_back({w, {0, 0, 1, 0, 0}});
    f.faces = {{0, 4, 0, 1}};
    HodBuilder b = BuildVARY(f);
    MeshRun r(b);
    r.h.options.extractObjects = true;
    FillTextureGroups(r.h.model.textures, 1);
    const VARYRecord v = r.Vary();
    EXPECT_TRUE(v.rest.empty());
    EXPECT_EQ(r.File("fixture_Hull.obj").back(), "f 10/5/5 1/1/1 2/2/2");
}

TEST(ReadVARY, NoTexturesOrExtractOff) {
    HodBuilder b = BuildVARY(Triangle3());

    MeshRun bare(b);  // no MTL file, so no mtllib line, and no material to name
    bare.h.options.extractObjects = true;
    bare.Vary();
    EXPECT_EQ(FilesIn(bare.dir.path()), std::vector<std::string>{"fixture_Hull.obj"});
    const auto obj = bare.File("fixture_Hull.obj");
    EXPECT_EQ(obj[6], "g Hull");
    for (const std::string& line : obj) EXPECT_NE(line.rfind("mtllib", 0), 0u) << line;
    EXPECT_EQ(std::vector<std::string>(obj.end() - 2, obj.end()),
              (std::vector<std::string>{"f 1/1/1 2/2/2 3/3/3", "f 1/4/4 2/2/2 3/3/3"}));

    MeshRun off(b);
    FillTextureGroups(off.h.model.textures, 2);
    const VARYRecord kept = off.Vary();
    EXPECT_EQ(off.h.sink.log, bare.h.sink.log);  // the same offsets
    EXPECT_TRUE(off.ReadToTheChunksEnd());
    EXPECT_EQ(kept.Faces.size(), 2u);
    EXPECT_TRUE(FilesIn(off.dir.path()).empty());
}

// A face whose corner names a wedge outside the wedges, or a wedge whose
// vertex number is outside the vertices, is left out of the OBJ file with its
// material line, and one log line for the mesh says how many were; the
// record keeps the faces as read.
TEST(ReadVARY, FacesPastTheirWedgesOrVerticesAreLeftOut) {
    const struct {
        const char* what;
        int face, corner, wedge;  // faces[face][corner] = wedge, when face >= 0
        int wedgeOf, vertex;      // wedges[wedgeOf].nVertex = vertex, when wedgeOf >= 0
        int dropped;
    } cases[] = {
        {"wedge past the wedges", 1, 1, 4, -1, 0, 1},
        {"negative wedge", 0, 3, -1, -1, 0, 1},
        {"wedge whose vertex is past the vertices", -1, 0, 0, 3, 3, 1},  // wedge 3 is in face 1
        {"wedge of a negative vertex", -1, 0, 0, 1, -2, 2},             // wedge 1 is in both faces
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VaryFixture f = Triangle3();
        if (c.face >= 0) f.faces[static_cast<size_t>(c.face)][static_cast<size_t>(c.corner)] = c.wedge;
        if (c.wedgeOf >= 0) f.wedges[static_cast<size_t>(c.wedgeOf)].first = c.vertex;
        HodBuilder b = BuildVARY(f);
        MeshRun r(b);
        r.h.options.extractObjects = true;
        FillTextureGroups(r.h.model.textures, 3);
        const VARYRecord v = r.Vary();
        EXPECT_EQ(v.Faces.size(), 2u);
        const std::vector<std::string> obj = r.File("fixture_Hull.obj");
        const std::vector<std::string> kept =
            c.dropped == 2 ? std::vector<std::string>{}
            : c.face == 0  ? std::vector<std::string>{"usemtl e1", "f 1/4/4 2/2/2 3/3/3"}
                           : std::vector<std::string>{"usemtl e0", "f 1/1/1 2/2/2 3/3/3"};
        EXPECT_EQ(std::vector<std::string>(obj.begin() + 6 + 3 + 3 + 8, obj.end()), kept);
        const std::string line = "ReadVARY: mesh \"Hull\": " + std::to_string(c.dropped) +
                                 (c.dropped == 1 ? " triangle" : " triangles") +
                                 " with a corner past its wedges or vertices " + (c.dropped == 1 ? "is" : "are") +
                                 " left out of its OBJ file";
        EXPECT_EQ(r.h.sink.log.back(), line);
    }
}

// A face that names a material outside the table fails the export; a chunk
// too short for its counts fails the read.
TEST(ReadVARY, BadRecordsFailClearly) {
    VaryFixture material = Triangle3();
    material.faces[1][0] = 3;
    for (const auto& [what, fixture, message] :
         {std::tuple{"material", material, "texture-group entry 3 is outside the texture-group table of 3 entries"}}) {
        SCOPED_TRACE(what);
        HodBuilder b = BuildVARY(fixture);
        MeshRun r(b);
        r.h.options.extractObjects = true;
        FillTextureGroups(r.h.model.textures, 3);
        const VARYRecord v = r.ReadVary();
        EXPECT_TRUE(r.ReadToTheChunksEnd());
        EXPECT_EQ(ThrownError([&] { ExportVARY(r.h.ctx, v, r.h.model.textures); }), message);
        EXPECT_EQ(r.h.ctx.reader, std::string("ReadVARY"));
        EXPECT_TRUE(FilesIn(r.dir.path()).empty());  // no cut file
    }

    struct Case {
        const char* what;
        VaryFixture fixture;
        const char* message;
    };
    VaryFixture shortLength = Triangle3();
    shortLength.lengthAdjust = -29 - 28;  // ends inside the last face; the hierarchy form follows
    VaryFixture cutName;  // the chunk ends inside the parent's name
    cutName.lengthAdjust = -(20 + 2);  // 2 of the 4 bytes of "Root" left
    for (const Case& c :
         {Case{"length", shortLength, "nNumFaces=2 records of 28 bytes do not fit in the 27 bytes left"},
          Case{"name", cutName, "reads past the end of its chunk at offset 22"}}) {
        SCOPED_TRACE(c.what);
        HodBuilder b = BuildVARY(c.fixture);
        MeshRun r(b);
        EXPECT_EQ(ThrownError([&] { r.ReadVary(); }), c.message);
    }

    // A count far beyond the chunk is refused before anything is sized.
    HodBuilder b;
    b.Chunk("VARY", [](HodBuilder& c) {
        c.Name("Hull").Name("Root");
        c.Long(0x40000000).Long(0).Long(0).Long(0).Long(0);  // nNumVertices far beyond the chunk
    });
    MeshRun r(b);
    const std::string error = ThrownError([&] { r.ReadVary(); });
    EXPECT_NE(error.find("nNumVertices=1073741824 records of 12 bytes do not fit"), std::string::npos) << error;
}

// A VARY mesh whose export leaves a face out is still in the model, whole;
// the walk logs how many faces were left out and goes on to "EOF".
TEST(ReadVARY, TheModelKeepsTheMeshWhateverTheExportDoes) {
    VaryFixture wedge = Triangle3();
    wedge.faces[1][1] = 4;
    for (const bool extract : {false, true}) {
        SCOPED_TRACE(extract ? "extract" : "no extract");
        HodBuilder b;
        b.Start();
        const int64_t at = static_cast<int64_t>(b.Size());
        WriteVARY(b, wedge);
        const int64_t end = static_cast<int64_t>(b.Size());
        EndMeshModel(b);
        TempDir dir;
        LoadOptions options;
        options.extractObjects = extract;
        const Loaded l = LoadFixture(b, dir, options);

        const MeshTables& meshes = l.outcome.model->meshes;
        ASSERT_EQ(meshes.VARY.size(), 1u);
        EXPECT_EQ(meshes.VARY[0].Vertices.size(), 3u);
        EXPECT_EQ(meshes.VARY[0].Wedges.size(), 4u);
        EXPECT_EQ(meshes.VARY[0].Faces.size(), 2u);
        EXPECT_EQ(meshes.VARY[0].rest.size(), 28u);
        const auto entry = std::find_if(l.outcome.model->chunks.begin(), l.outcome.model->chunks.end(),
                                        [&](const ChunkEntry& e) { return e.chunk.start == at; });
        ASSERT_NE(entry, l.outcome.model->chunks.end());
        EXPECT_EQ(entry->reader, "ReadVARY");
        EXPECT_FALSE(entry->failed);  // the read succeeded; the export is another step
        EXPECT_EQ(entry->chunk.end, end);
        EXPECT_EQ(meshes.VARY[0].Faces[1].nWedge1, 4);
        EXPECT_TRUE(l.outcome.completed) << l.outcome.Summary();
        const std::string line =
            "ReadVARY: mesh \"Hull\": 1 triangle with a corner past its wedges or vertices is left out of its OBJ file";
        EXPECT_EQ(std::count(l.sink.log.begin(), l.sink.log.end(), line), extract ? 1 : 0);
        EXPECT_EQ(FilesIn(dir.path()), extract ? (std::vector<std::string>{"fixture.hod", "fixture_Hull.obj"})
                                               : std::vector<std::string>{"fixture.hod"});
    }
}

// Names that are one file name once made safe ("a/b" and "a_b"): the later
// mesh's files get "_2", its OBJ file names its own MTL file, and no file of
// the load is written twice.
TEST(MeshFiles, NamesThatMeetOnceMadeSafeWriteFilesOfTheirOwn) {
    HodBuilder b;
    WriteGOBG(b, "a/b", 0, {{0, 0x1B, {{1, 1, 1, 0, 0, 1, 0, 0}}, {}}});
    const int64_t gobg2 = static_cast<int64_t>(b.Size());
    WriteGOBG(b, "a_b", 0, {{1, 0x1B, {{2, 2, 2, 0, 0, 1, 0, 0}}, {}}});
    const int64_t vary1 = static_cast<int64_t>(b.Size());
    VaryFixture v = Triangle3();
    v.name = "v/x";
    WriteVARY(b, v);
    const int64_t vary2 = static_cast<int64_t>(b.Size());
    v.name = "v_x";
    v.faces = {{1, 0, 1, 2}};
    WriteVARY(b, v);
    MeshRun r(b);
    r.h.options.extractObjects = true;
    FillTextureGroups(r.h.model.textures, 2);
    r.Gobg();
    r.Gobg(gobg2);
    r.Vary(vary1);
    r.Vary(vary2);
    EXPECT_EQ(FilesIn(r.dir.path()),
              (std::vector<std::string>{"fixture_a_b_gobg.mtl", "fixture_a_b_gobg.obj", "fixture_a_b_gobg_2.mtl",
                                        "fixture_a_b_gobg_2.obj", "fixture_v_x.mtl", "fixture_v_x.obj",
                                        "fixture_v_x_2.mtl", "fixture_v_x_2.obj"}));
    EXPECT_EQ(r.written.size(), 8u);
    EXPECT_EQ(r.File("fixture_a_b_gobg.obj")[6], "mtllib fixture_a_b_gobg.mtl");
    EXPECT_EQ(r.File("fixture_a_b_gobg_2.obj")[6], "mtllib fixture_a_b_gobg_2.mtl");
    EXPECT_EQ(r.File("fixture_a_b_gobg_2.mtl"), Join({kMtlHeader, MtlEntry("e1", ".\\e1[0].BMP")}));
    EXPECT_EQ(r.File("fixture_v_x.obj")[6], "mtllib fixture_v_x.mtl");
    EXPECT_EQ(r.File("fixture_v_x_2.obj")[6], "mtllib fixture_v_x_2.mtl");
    EXPECT_EQ(r.File("fixture_v_x_2.mtl"), Join({kMtlHeader, MtlEntry("e1", ".\\e1[0].BMP")}));
}

// The walk hands MULT, GOBG and VARY chunks of FORM HVMD to their readers in
// file order, numbers the MULT chunks, keeps every record and writes each
// mesh's file after its chunk.
TEST(MeshWalk, MultGobgAndVaryOfOneLoad) {
    HodBuilder b;
    b.Start();
    WriteMULT(b, "Hull", {{0, {{0, 0x1B, {{1, 1, 1, 0, 0, 1, 0, 0}}, {}}}}});
    WriteGOBG(b, "Rock", 0, {{0, 0x1B, {{2, 2, 2, 0, 0, 1, 0, 0}}, {}}});
    WriteMULT(b, "Hull", {{0, {}}, {2, {}}});
    WriteVARY(b, Triangle3());
    EndMeshModel(b);
    TempDir dir;
    LoadOptions options;
    options.extractObjects = true;
    const Loaded l = LoadFixture(b, dir, options);
    EXPECT_TRUE(l.outcome.completed) << l.outcome.Summary();

    std::vector<std::string> rows;
    for (const MeshRow& row : l.shown.meshes) rows.push_back(row.name + "|" + row.lod + "|" + row.type);
    EXPECT_EQ(rows, (std::vector<std::string>{"Hull|0|MULT", "Rock|0|GOBG", "Hull|0|MULT", "Hull|2|MULT"}));
    EXPECT_EQ(FilesIn(dir.path()),
              (std::vector<std::string>{"fixture.hod", "fixture_Hull.obj", "fixture_Hull_1_lod0.obj",
                                        "fixture_Hull_2_lod0.obj", "fixture_Rock_gobg.obj"}));
    EXPECT_NE(std::find(l.sink.log.begin(), l.sink.log.end(), "----VARY----"), l.sink.log.end());

    const MeshTables& meshes = l.outcome.model->meshes;
    ASSERT_EQ(meshes.MULT.size(), 2u);
    EXPECT_EQ(meshes.MULT[0].nOrdinal, 1);
    EXPECT_EQ(meshes.MULT[1].nOrdinal, 2);
    EXPECT_EQ(meshes.MULT[1].BMSH.size(), 2u);
    ASSERT_EQ(meshes.GOBG.size(), 1u);
    EXPECT_EQ(meshes.GOBG[0].groups.at(0).Vertices[0].x, 2.0f);
    ASSERT_EQ(meshes.VARY.size(), 1u);
    EXPECT_EQ(meshes.VARY[0].Faces.size(), 2u);
    // Every reader read its chunk to its end: no "not read" line.
    for (const std::string& line : l.sink.log) EXPECT_EQ(line.find("not read"), std::string::npos) << line;
}

// A mesh chunk whose reader fails is logged and passed over: the walk goes on
// at its end, the later MULT chunk keeps its number, and a reader that stops
// before its chunk's end says how many bytes it left.
TEST(MeshWalk, AFailedMeshIsLoggedAndTheWalkGoesOn) {
    HodBuilder b;
    b.Start();
    const int64_t bad = static_cast<int64_t>(b.Size());
    b.Typed("NRML", "MULT", [](HodBuilder& m) { m.LongBE(0).Name("m").Name("Bad").Long(40000); });  // nNumBMSH
    const int64_t padded = static_cast<int64_t>(b.Size());
    b.Typed("NRML", "MULT", [](HodBuilder& m) {
        m.LongBE(0).Name("m").Name("Hull").Long(0);
        m.Zeros(4);  // bytes the reader does not know
    });
    WriteGOBG(b, "Rock", 0, {{0, 0x1B, {{2, 2, 2, 0, 0, 1, 0, 0}}, {}}});
    EndMeshModel(b);
    TempDir dir;
    LoadOptions options;
    options.extractObjects = true;
    const Loaded l = LoadFixture(b, dir, options);

    // Reported where the count was read: after the two names and the count.
    const std::string report = "ReadMULT failed at offset " + std::to_string(bad + 12 + 4 + 5 + 7 + 4) +
                               ": overflow: nNumBMSH=40000 exceeds the 16-bit counter";
    EXPECT_EQ(l.outcome.end, LoadEnd::Failed);
    EXPECT_EQ(l.outcome.error, report);
    const std::vector<std::string>& log = l.sink.log;
    EXPECT_NE(std::find(log.begin(), log.end(), report), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "ReadMULT: 4 bytes at the end of NRML MULT at offset " + std::to_string(padded) + " not read"),
              log.end());

    const MeshTables& meshes = l.outcome.model->meshes;
    ASSERT_EQ(meshes.MULT.size(), 1u);
    EXPECT_EQ(meshes.MULT[0].sName, "Hull");
    EXPECT_EQ(meshes.MULT[0].nOrdinal, 2);
    EXPECT_EQ(meshes.GOBG.size(), 1u);
    EXPECT_EQ(FilesIn(dir.path()),
              (std::vector<std::string>{"fixture.hod", "fixture_Hull_2_lod0.obj", "fixture_Rock_gobg.obj"}));
}

}  // namespace
}  // namespace tessary::test
