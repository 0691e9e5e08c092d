// A mesh level replaced by an OBJ mesh: saved, read back, it holds the
// mesh's vertices and triangles in the level's own texture and vertex format;
// undone, the file's bytes; a mesh that cannot be taken is refused.

#include <gtest/gtest.h>

#include <fstream>

#include "edit/MeshFile.h"
#include "edit/ModelJson.h"
#include "readers/IndexGroups.h"
#include "tests/test_gltf_fixtures.h"
#include "tests/test_writer_fixtures.h"

namespace tessary {
namespace {

std::vector<uint8_t> Written(const HodModel& model) {
    const WrittenHod hod = WriteHOD(model);
    return std::vector<uint8_t>(hod.bytes.begin(), hod.bytes.end());
}

// A quad of two triangles, as the OBJ export writes a mesh (v from the bottom).
constexpr const char* kQuad = R"(# a quad
v 0 0 0
v 2 0 0
v 2 3 0
v 0 3 0
vt 0 1
vt 1 1
vt 1 0
vt 0 0
vn 0 0 1
f 1/1/1 2/2/1 3/3/1 4/4/1
)";

TEST(EditMeshes, AMeshLevelReplacedByAnObjMeshIsSavedAndReadBack) {
    const test::HodBuilder fixture = test::TwoLevelModel();
    LoadOutcome read = test::LoadBytes(fixture);
    HodModel& model = *read.model;
    const MeshData quad = ParseObjMesh(kQuad, "quad.obj");
    ASSERT_EQ(quad.positions.size(), 4u);
    ASSERT_EQ(quad.triangles.size(), 2u);
    const TextureGroupRecord before = model.meshes.MULT[0].BMSH[1].groups[0];
    const ModelEdit undo = ApplyEdit(model, ReplaceMeshLevel(model, 0, 1, quad));
    const test::TempDir dir;
    SaveHOD(model, dir / "edited.hod");
    const std::string text = test::ReadFile(dir / "edited.hod");
    const LoadOutcome back = test::LoadBytes(Bytes(text.begin(), text.end()));
    ASSERT_EQ(back.end, LoadEnd::EndOfFile) << back.error;
    const MULTRecord& mesh = back.model->meshes.MULT[0];
    ASSERT_EQ(mesh.BMSH.size(), 2u);
    const TextureGroupRecord& g = mesh.BMSH[1].groups.at(0);
    EXPECT_EQ(g.nUnknown, before.nUnknown);
    EXPECT_EQ(g.nTexture, before.nTexture);
    ASSERT_EQ(g.Vertices.size(), 4u);
    EXPECT_EQ(g.Vertices[2].x, 2);
    EXPECT_EQ(g.Vertices[2].y, 3);
    EXPECT_EQ(g.Vertices[2].v, 1);  // the top row, counted from the top
    EXPECT_EQ(g.Vertices[0].nz, 1);
    ASSERT_EQ(g.indexGroups.size(), 1u);
    EXPECT_EQ(g.indexGroups[0].IndexCount(), 6u);
    EXPECT_EQ(g.indexGroups[0].Index(5), 3);
    // The other level as it was.
    EXPECT_EQ(mesh.BMSH[0].groups[0].Vertices.size(), 3u);
    ApplyEdit(model, undo);
    EXPECT_EQ(Written(model), fixture.Bytes());
}

TEST(EditMeshes, ADocumentsLevelTakesAnObjFile) {
    const test::HodBuilder fixture = test::TwoLevelModel();
    const test::TempDir dir;
    std::ofstream(dir / "quad.obj") << kQuad;
    LoadOutcome read = test::LoadBytes(fixture);
    HodModel& model = *read.model;
    const ModelEdit edit = EditFromJson(
        model, nlohmann::json::parse(R"({"meshes": [{"index": 0, "levels": [{"lod": 0, "obj": "quad.obj"}]}]})"), dir.path());
    ApplyEdit(model, edit);
    EXPECT_EQ(model.meshes.MULT[0].BMSH[0].groups[0].Vertices.size(), 4u);
    EXPECT_EQ(model.meshes.MULT[0].BMSH[1].groups[0].Vertices.size(), 3u);
    try {
        EditFromJson(model, nlohmann::json::parse(R"({"meshes": [{"index": 0, "levels": [{}, {"obj": "none.obj"}]}]})"), dir.path());
        ADD_FAILURE() << "not refused";
    } catch (const JsonEditError& e) {
        EXPECT_EQ(e.Path(), "/meshes/0/levels/1/obj");
    }
}

TEST(EditMeshes, AMeshThatCannotBeTakenIsRefused) {
    const std::pair<const char*, const char*> cases[] = {
        {"v 0 0 0\nv 1 0 0\nf 1 2\n", "bad.obj, line 3: a face has fewer than three corners."},
        {"v 0 0 0\nv 1 0 x\n", "bad.obj, line 2: \"x\" is not a number."},
        {"v 0 0 0\nf 1 2 3\n", "bad.obj, line 2: corner 2 names none of the 1 given before it."},
        {"v 0 0 0\n", "bad.obj holds no face."},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/9 2 3\n", "corner 9 names none of the 0"},
    };
    for (const auto& [obj, message] : cases) {
        try {
            ParseObjMesh(obj, "bad.obj");
            ADD_FAILURE() << "not refused: " << message;
        } catch (const EditError& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
    const test::HodBuilder fixture = test::TwoLevelModel();
    LoadOutcome read = test::LoadBytes(fixture);
    const MeshData quad = ParseObjMesh(kQuad, "quad.obj");
    EXPECT_THROW(ReplaceMeshLevel(*read.model, 0, 2, quad), EditError);  // no level 2
    MeshData bad = quad;
    bad.triangles[0][1] = 4;
    EXPECT_THROW(ReplaceMeshLevel(*read.model, 0, 0, bad), EditError);
    EXPECT_EQ(Written(*read.model), fixture.Bytes());
}

}  // namespace
}  // namespace tessary
