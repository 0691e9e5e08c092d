// A mesh level replaced by the mesh of a glTF file (the import's reading of
// it): its one mesh, or the one picked by name of several; saved, read back,
// it holds the mesh's triangles; a mesh that cannot be taken is refused.

#include <gtest/gtest.h>

#include <fstream>

#include "edit/MeshFile.h"
#include "tests/test_core_fixtures.h"
#include "tests/test_import_fixtures.h"
#include "tests/test_writer_fixtures.h"

namespace tessary {
namespace {

std::vector<uint8_t> Written(const HodModel& model) {
    const WrittenHod hod = WriteHOD(model);
    return std::vector<uint8_t>(hod.bytes.begin(), hod.bytes.end());
}

// The triangle "mult" on the joint "Hull" under "Root".
test::HodBuilder OneTriangleShip() {
    test::HodBuilder b;
    b.Start("Frigate");
    test::OneTriangleHull(b);
    b.EndHVMD();
    test::Dtrm(b, 2, [](test::HodBuilder& h) {
        test::Joint(h, "Root", "");
        test::Joint(h, "Hull", "Root", 0.5f);
    });
    test::Info(b, "Owner");
    return b;
}

// A quad of two triangles in the plane z = 1, turning counter-clockwise
// seen from +z, without normals (the builder gives each corner u, v = x / 2, y / 2).
const std::vector<float> kGltfQuad = {0, 0, 1, 2, 0, 1, 2, 2, 1, 0, 2, 1};
const std::vector<uint32_t> kGltfQuadTriangles = {0, 1, 2, 0, 2, 3};

TEST(EditGltfMeshes, AMeshLevelTakesTheOnlyMeshOfAGltfFile) {
    const test::TempDir dir;
    test::SceneBuilder scene;
    const int joint = scene.Node("Root");
    scene.Mesh("Quad", joint, kGltfQuad, kGltfQuadTriangles);
    scene.Write(dir / "quad.glb");
    EXPECT_EQ(GltfMeshNames(dir / "quad.glb"), std::vector<std::string>{"Quad"});
    const MeshData quad = ReadGltfMesh(dir / "quad.glb");
    ASSERT_EQ(quad.positions.size(), 4u);
    ASSERT_EQ(quad.triangles.size(), 2u);
    // Normals made from the triangles, texture coordinates as the file counts them.
    for (const auto& n : quad.normals) EXPECT_EQ(n, (std::array<float, 3>{0, 0, 1}));
    EXPECT_EQ(quad.uvs[2], (std::array<float, 2>{1, 1}));

    const test::HodBuilder fixture = OneTriangleShip();
    LoadOutcome read = test::LoadBytes(fixture);
    HodModel& model = *read.model;
    const ModelEdit undo = ApplyEdit(model, ReplaceMeshLevel(model, 0, 0, quad));
    SaveHOD(model, dir / "edited.hod");
    const std::string text = test::ReadFile(dir / "edited.hod");
    const LoadOutcome back = test::LoadBytes(Bytes(text.begin(), text.end()));
    ASSERT_EQ(back.end, LoadEnd::EndOfFile) << back.error;
    const TextureGroupRecord& g = back.model->meshes.MULT[0].BMSH[0].groups.at(0);
    ASSERT_EQ(g.Vertices.size(), 4u);
    EXPECT_EQ(g.Vertices[2].x, 2);
    EXPECT_EQ(g.Vertices[2].z, 1);
    EXPECT_EQ(g.Vertices[2].nz, 1);
    EXPECT_EQ(g.indexGroups.at(0).IndexCount(), 6u);
    ApplyEdit(model, undo);
    EXPECT_EQ(Written(model), fixture.Bytes());
}

TEST(EditGltfMeshes, AGltfFileOfSeveralMeshesIsPickedFromByName) {
    const test::TempDir dir;
    test::SceneBuilder scene;
    const int joint = scene.Node("Root");
    scene.Cube("Box", joint, 1);
    scene.Mesh("Quad", joint, kGltfQuad, kGltfQuadTriangles);
    scene.gltf.nodes.back().name = "Panel";
    scene.Write(dir / "two.gltf", false);
    EXPECT_EQ(GltfMeshNames(dir / "two.gltf"), (std::vector<std::string>{"Box", "Panel (mesh Quad)"}));
    EXPECT_EQ(ReadGltfMesh(dir / "two.gltf", 0).triangles.size(), 12u);
    EXPECT_EQ(ReadGltfMesh(dir / "two.gltf", 1).positions.size(), 4u);
    // Two nodes of one mesh are one choice: the nodes' transforms are left out.
    test::SceneBuilder shared;
    shared.Mesh("Quad", shared.Node("Root"), kGltfQuad, kGltfQuadTriangles);
    shared.Node("Copy");
    shared.gltf.nodes.back().mesh = 0;
    shared.Write(dir / "shared.glb");
    EXPECT_EQ(GltfMeshNames(dir / "shared.glb"), std::vector<std::string>{"Quad"});
}

TEST(EditGltfMeshes, AGltfMeshThatCannotBeTakenIsRefused) {
    const test::TempDir dir;
    std::ofstream(dir / "text.glb") << "not a glTF file";
    {
        test::SceneBuilder points;
        points.Mesh("Dots", -1, kGltfQuad, {0, 1, 2}, -1, TINYGLTF_MODE_POINTS);
        points.Write(dir / "points.glb");
        test::SceneBuilder empty;
        empty.Node("Root");
        empty.Write(dir / "empty.glb");
        // 65,538 vertices in a strip of triangles: two more than 16-bit indexes reach.
        std::vector<float> positions;
        std::vector<uint32_t> indices;
        for (uint32_t i = 0; i < 65538; ++i) {
            positions.insert(positions.end(), {float(i), float(i % 2), 0});
            indices.push_back(i);
        }
        test::SceneBuilder large;
        large.Mesh("Large", -1, positions, indices);
        large.Write(dir / "large.glb");
    }
    const std::pair<const char*, const char*> cases[] = {
        {"text.glb", "text.glb: not a glTF file"},
        {"none.glb", "none.glb: cannot be read."},
        {"points.glb", "Mesh \"Dots\" of points.glb holds no triangles."},
        {"empty.glb", "empty.glb holds no mesh."},
        {"large.glb", "Mesh \"Large\" of large.glb has more than 65,536 vertices"},
    };
    for (const auto& [file, message] : cases) {
        try {
            ReadGltfMesh(dir / file);
            ADD_FAILURE() << "not refused: " << file;
        } catch (const EditError& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace tessary
