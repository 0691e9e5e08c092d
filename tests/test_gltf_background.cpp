// A background in the .glb file: its meshes with their colours and one
// unlit, double-sided, blended material; its star fields as POINTS and its
// textured stars as quads; the unknown chunks' lengths as the file gives them.

#include <gtest/gtest.h>

#include "export/GltfBackground.h"
#include "readers/IndexGroups.h"
#include "tests/test_background_fixtures.h"
#include "tests/test_gltf_fixtures.h"

namespace tessary::test {
namespace {

TEST(GltfBackground, MeshesStarsAndTheirColoursWithTheirMaterials) {
    // An unknown chunk whose length (5: bytes 00 00 00 05) reads otherwise backwards.
    const HodBuilder hod = StarryBackground([](HodBuilder& b) { b.Chunk("ABCD", [](HodBuilder& c) { c.Raw("12345"); }); });
    TempDir dir;
    const Loaded l = LoadBytes(hod, dir, GltfOnly());
    ASSERT_TRUE(l.outcome.completed) << l.outcome.Summary();
    const Glb glb = ReadGlb(dir / "fixture.glb");

    const tinygltf::Value& top = glb.Extras("fixture");
    ASSERT_TRUE(top.Has("unread"));
    EXPECT_EQ(top.Get("unread").Get(0).Get("sId").Get<std::string>(), "ABCD");
    EXPECT_EQ(top.Get("unread").Get(0).Get("nLength").GetNumberAsInt(), 5);

    // The mesh: its colours as the game adds them over black, one material for all backgrounds.
    const tinygltf::Mesh& sky = glb.m.meshes.at(static_cast<size_t>(glb.m.nodes.at(size_t(glb.Node("Background 1"))).mesh));
    const tinygltf::Primitive& p = sky.primitives.at(0);
    const tinygltf::Accessor& colour = glb.m.accessors.at(size_t(p.attributes.at("COLOR_0")));
    EXPECT_EQ(colour.componentType, TINYGLTF_COMPONENT_TYPE_FLOAT);
    std::vector<float> expected;
    for (const std::array<uint8_t, 4> c : {std::array<uint8_t, 4>{10, 20, 30, 0}, {40, 50, 60, 255}, {0, 0, 0, 1}})
        for (float f : LinearOverBlack(c)) expected.push_back(f);
    EXPECT_EQ(glb.Read<float>(p.attributes.at("COLOR_0")), expected);
    const tinygltf::Material& m = glb.m.materials.at(size_t(p.material));
    EXPECT_EQ(m.alphaMode, "BLEND");
    EXPECT_TRUE(m.doubleSided);
    EXPECT_TRUE(m.extensions.count("KHR_materials_unlit"));
    EXPECT_NE(std::find(glb.m.extensionsUsed.begin(), glb.m.extensionsUsed.end(), "KHR_materials_unlit"),
              glb.m.extensionsUsed.end());

    // The point stars: one POINTS primitive, their colours; their sizes in the node's extras.
    const int field = glb.Node("Star field 1");
    ASSERT_GE(field, 0);
    const tinygltf::Primitive& points = glb.m.meshes.at(size_t(glb.m.nodes[size_t(field)].mesh)).primitives.at(0);
    EXPECT_EQ(points.mode, TINYGLTF_MODE_POINTS);
    EXPECT_EQ(glb.Read<float>(points.attributes.at("POSITION")), (std::vector<float>{0, 95, 0, -95, 0, 0}));
    const float half = LinearFromSrgb(128), quarter = LinearFromSrgb(64), bright = LinearFromSrgb(230);
    EXPECT_EQ(glb.Read<float>(points.attributes.at("COLOR_0")),
              (std::vector<float>{half, quarter, 1, 1, bright, bright, bright, 1}));
    EXPECT_EQ(glb.Extras("Star field 1").Get("sizes").Get(1).GetNumberAsDouble(), 40.0);

    // The textured stars: a quad each, facing the centre, with a material named after their texture.
    const int textured = glb.Node("Textured stars 1");
    ASSERT_GE(textured, 0);
    const tinygltf::Primitive& quads = glb.m.meshes.at(size_t(glb.m.nodes[size_t(textured)].mesh)).primitives.at(0);
    EXPECT_EQ(quads.mode, TINYGLTF_MODE_TRIANGLES);
    EXPECT_EQ(glb.Indices(quads), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
    const std::vector<float> corners = glb.Read<float>(quads.attributes.at("POSITION"));
    ASSERT_EQ(corners.size(), 12u);
    const float h = StarQuadHalfWidth(12, 95);
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(corners[k * 3 + 2], 95);  // in the plane across the star's direction
        EXPECT_FLOAT_EQ(std::fabs(corners[k * 3]), h);
        EXPECT_FLOAT_EQ(std::fabs(corners[k * 3 + 1]), h);
    }
    EXPECT_EQ(glb.m.materials.at(size_t(quads.material)).name, "B02.tga");
    EXPECT_TRUE(quads.attributes.count("TEXCOORD_0"));
}

}  // namespace
}  // namespace tessary::test
