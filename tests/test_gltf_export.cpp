// The whole model as one glTF binary file: joints and meshes in place,
// levels, materials and their textures, lights and the structure's points,
// what bad input leaves out, and how names go over.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "base/Text.h"
#include "export/PngFile.h"
#include "model/Geometry.h"
#include "model/TextureImage.h"
#include "readers/IndexGroups.h"
#include "tests/PngSupport.h"
#include "tests/test_gltf_fixtures.h"
#include "tests/test_structure_fixtures.h"
#include "tests/test_textures_fixtures.h"

namespace tessary::test {
namespace {

namespace fs = std::filesystem;

constexpr float kQuarter = 1.5707963f;

void ExpectNear(const std::array<double, 3>& actual, const std::array<double, 3>& expected, double tolerance = 1e-4) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(actual[k], expected[k], tolerance) << "component " << k;
}

std::array<double, 3> D(const Vec3& v) { return {v[0], v[1], v[2]}; }

// A shape with no symmetry, under joints that turn and move it: the .glb
// holds the file's numbers on the file's axes, the triangles wound as they
// are, and the nodes place every vertex where the joints do.
TEST(GltfExport, JointsPlaceMeshesOnTheFilesAxesWithoutMirroring) {
    const std::vector<JointSpec> joints = {
        {"Root", "", {0, 0, 0}},
        {"Arm", "Root", {1, -2, 3}, {0.3f, -0.7f, kQuarter}, {0.2f, 0, -0.4f}, {1, 2, 0.5f}},
        {"Hand", "Arm", {0, 5, 0}, {0, kQuarter, 0}},
    };
    // A right-angled triangle with legs of three different lengths, wound
    // counter-clockwise seen from its normal's side.
    const V a{1, 2, 3, 0, 0, 1, 0, 0}, b{4, 2, 3, 0, 0, 1, 1, 0}, c{1, 4, 3, 0, 0, 1, 0, 1};
    const HodBuilder hod = ShipModel([&](HodBuilder& h) { WriteMULT(h, "Hand", {{0, {{0, 0x1B, {a, b, c}, {{kTriangleList, {0, 1, 2}}}}}}}, "hand_mesh"); },
                                     joints);
    TempDir dir;
    const Loaded l = LoadBytes(hod, dir, GltfOnly());
    ASSERT_TRUE(l.outcome.completed) << l.outcome.Summary();
    const Glb glb = ReadGlb(dir / "fixture.glb");

    // The top node is named after the file; the joints and the mesh hang as in the file.
    ASSERT_EQ(glb.m.scenes.at(0).nodes.size(), 1u);
    EXPECT_EQ(glb.m.nodes.at(static_cast<size_t>(glb.m.scenes[0].nodes[0])).name, "fixture");
    EXPECT_EQ(glb.ParentName("Root"), "fixture");
    EXPECT_EQ(glb.ParentName("Arm"), "Root");
    EXPECT_EQ(glb.ParentName("Hand"), "Arm");
    EXPECT_EQ(glb.ParentName("hand_mesh"), "Hand");

    const tinygltf::Primitive& p = glb.m.meshes.at(0).primitives.at(0);
    const std::vector<float> positions = glb.Read<float>(p.attributes.at("POSITION"));
    EXPECT_EQ(positions, (std::vector<float>{1, 2, 3, 4, 2, 3, 1, 4, 3}));
    EXPECT_EQ(glb.Indices(p), (std::vector<uint32_t>{0, 1, 2}));

    // Every vertex where the model's joint transforms put it.
    const std::vector<JointNode> world = JointHierarchy(l.outcome.model->structure.DTRM);
    const int mesh = glb.Node("hand_mesh");
    for (const V& v : {a, b, c})
        ExpectNear(glb.WorldPoint(mesh, {v[0], v[1], v[2]}), D(TransformPoint(world[2].world, {v[0], v[1], v[2]})));
    // Wound as the file winds it: the corners' turn agrees with their normal, also in the world.
    auto at = [&](const V& v) { return glb.WorldPoint(mesh, {v[0], v[1], v[2]}); };
    const auto pa = at(a), pb = at(b), pc = at(c);
    const double u[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]}, w[3] = {pc[0] - pa[0], pc[1] - pa[1], pc[2] - pa[2]};
    const double turn[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    const Vec3 normal = TransformDirection(world[2].world, {0, 0, 1});
    EXPECT_GT(turn[0] * normal[0] + turn[1] * normal[1] + turn[2] * normal[2], 0);
}

TEST(GltfExport, OnePrimitivePerTextureGroupWithIndicesAsSmallAsTheyFit) {
    for (const int vertices : {65535, 65536}) {
        SCOPED_TRACE(vertices);
        std::vector<V> many;
        std::vector<int16_t> indices;
        for (int i = 0; i < vertices; ++i) many.push_back({float(i % 256), float(i / 256), 0, 0, 0, 1, 0, 0});
        for (int i = 0; i + 2 < vertices; i += 3) indices.insert(indices.end(), {int16_t(i), int16_t(i + 1), int16_t(i + 2)});
        indices.insert(indices.end(), {int16_t(vertices - 3), int16_t(vertices - 2), int16_t(vertices - 1)});
        const V a{0, 0, 0, 0, 0, 1, 0, 0}, b{1, 0, 0, 0, 0, 1, 1, 0}, c{0, 1, 0, 0, 0, 1, 0, 1};
        // Index groups count their indices in 16 bits: several lists.
        std::vector<IndexRun> runs;
        for (size_t at = 0; at < indices.size(); at += 30000)
            runs.push_back({kTriangleList, std::vector<int16_t>(indices.begin() + at,
                                                                indices.begin() + std::min(indices.size(), at + 30000))});
        const HodBuilder hod = ShipModel(
            [&](HodBuilder& h) {
                WriteMULT(h, "Root", {{0, {{0, 0x1B, many, runs}, {1, 0x1B, {a, b, c}, {{kTriangleList, {0, 1, 2}}}}}}});
            },
            {{"Root", ""}});
        TempDir dir;
        const Loaded l = LoadBytes(hod, dir, GltfOnly());
        const Glb glb = ReadGlb(dir / "fixture.glb");
        ASSERT_EQ(glb.m.meshes.size(), 1u);
        const auto& primitives = glb.m.meshes[0].primitives;
        ASSERT_EQ(primitives.size(), 2u);
        const auto type = [&](const tinygltf::Primitive& p) { return glb.m.accessors.at(static_cast<size_t>(p.indices)).componentType; };
        EXPECT_EQ(type(primitives[0]), vertices > 65535 ? TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT : TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT);
        EXPECT_EQ(type(primitives[1]), TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT);
        EXPECT_EQ(glb.Indices(primitives[0]).back(), uint32_t(vertices - 1));
        EXPECT_EQ(glb.m.accessors.at(static_cast<size_t>(primitives[0].attributes.at("POSITION"))).count, size_t(vertices));
        for (const char* attribute : {"POSITION", "NORMAL", "TEXCOORD_0"}) EXPECT_TRUE(primitives[1].attributes.count(attribute)) << attribute;
        // No material in the file: none in the primitives.
        EXPECT_EQ(primitives[1].material, -1);
    }
}

TEST(GltfExport, TheChosenLevelOrEveryLevelUnderItsOwnNode) {
    struct Case {
        std::string lod;
        std::vector<std::string> meshes;  // the mesh nodes, in node order
    } cases[] = {
        {"0", {"hull", "gun", "Glow0"}},
        {"1", {"hull", "Glow1"}},
        {"all", {"hull", "gun", "Glow0", "hull", "Glow1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lod);
        TempDir dir;
        LoadBytes(TwoLevelModel(), dir, GltfOnly(c.lod));
        const Glb glb = ReadGlb(dir / "fixture.glb");
        std::vector<std::string> meshes;
        for (const tinygltf::Node& n : glb.m.nodes)
            if (n.mesh >= 0) meshes.push_back(n.name);
        EXPECT_EQ(meshes, c.meshes);
        int markers = 0;
        for (const tinygltf::Node& n : glb.m.nodes) markers += n.name == "marker1";
        EXPECT_EQ(markers, 1);  // the structure's points once, in the first level
        if (c.lod != "all") {
            EXPECT_EQ(glb.ParentName("Root"), "fixture");
            EXPECT_EQ(glb.Node("LOD0"), -1);
            continue;
        }
        EXPECT_EQ(glb.ParentName("LOD0"), "fixture");
        EXPECT_EQ(glb.ParentName("LOD1"), "fixture");
        // The joints once, in the first level; a later level's meshes under its
        // own node, folded to a point so that it does not show over the first.
        int roots = 0;
        for (const tinygltf::Node& n : glb.m.nodes) roots += n.name == "Root";
        EXPECT_EQ(roots, 1);
        EXPECT_EQ(glb.ParentName("Root"), "LOD0");
        EXPECT_TRUE(glb.m.nodes.at(static_cast<size_t>(glb.Node("LOD0"))).scale.empty());
        EXPECT_EQ(glb.m.nodes.at(static_cast<size_t>(glb.Node("LOD1"))).scale, (std::vector<double>{0, 0, 0}));
        EXPECT_EQ(glb.ParentName("Glow1"), "LOD1");
        EXPECT_EQ(glb.Extras("Glow1").Get("joint").Get<std::string>(), "Gun");
        EXPECT_EQ(glb.m.nodes.at(static_cast<size_t>(glb.Node("Glow1"))).translation, (std::vector<double>{0, 1, 2}));
    }
}

// A later level's mesh stands where its joint's whole chain puts it: the
// node's own transform is the joint's world transform. Many joints and many
// levels make nodes for the joints once and for each level's meshes.
TEST(GltfExport, EveryLevelSharesTheJoints) {
    const V a{1, 2, 3, 0, 0, 1, 0, 0}, b{4, 2, 3, 0, 0, 1, 1, 0}, c{1, 4, 3, 0, 0, 1, 0, 1};
    const TexGroup one{0, 0x1B, {a, b, c}, {{kTriangleList, {0, 1, 2}}}};
    std::vector<JointSpec> joints = {{"Root", "", {1, 0, 0}, {0.2f, 0, 0.3f}},
                                     {"Arm", "Root", {1, -2, 3}, {0.3f, -0.7f, kQuarter}, {0.2f, 0, -0.4f}, {2, 2, 2}}};
    for (int k = 0; k < 30; ++k) joints.push_back({"j" + std::to_string(k), k ? "j" + std::to_string(k - 1) : "Arm", {0, 1, 0}});
    const int levels = 20;
    const HodBuilder hod = ShipModel(
        [&](HodBuilder& h) {
            std::vector<Level> all;
            for (int l = 0; l < levels; ++l) all.push_back({l, {one}});
            WriteMULT(h, "j29", all, "tip");
            WriteMULT(h, "Arm", {{0, {one}}, {1, {one}}}, "arm");
        },
        joints);
    TempDir dir;
    LoadBytes(hod, dir, GltfOnly("all"));
    const Glb glb = ReadGlb(dir / "fixture.glb");
    // The file's node, the joints, the levels' nodes and a node per mesh of each level.
    EXPECT_EQ(glb.m.nodes.size(), 1 + joints.size() + levels + levels + 2);
    int later = -1;
    for (size_t i = 0; i < glb.m.nodes.size(); ++i)
        if (glb.m.nodes[i].name == "arm" && static_cast<int>(i) != glb.Node("arm")) later = static_cast<int>(i);
    ASSERT_GE(later, 0);
    EXPECT_EQ(glb.m.nodes[static_cast<size_t>(glb.Parent(later))].name, "LOD1");
    const auto world = glb.World(glb.Node("Arm"));
    const auto local = glb.Local(later);
    for (size_t k = 0; k < 16; ++k) EXPECT_NEAR(local[k], world[k], 1e-4) << k;
}

// What a material gives off is made once for each distinct pair of pictures:
// materials that pair one glow texture with diffuse textures of the same
// pixels share one emission image; a diffuse of other pixels gets its own.
TEST(GltfExport, OneEmissionImageForEachDistinctPairOfPictures) {
    const V a{0, 0, 0, 0, 0, 1, 0, 0}, b{1, 0, 0, 0, 0, 1, 1, 0}, c{0, 1, 0, 0, 0, 1, 0, 1};
    const int materials = 12;
    const HodBuilder hod = ShipModel(
        [&](HodBuilder& h) {
            for (int m = 0; m < materials; ++m)
                AddSTAT(h, "M" + std::to_string(m), "ship", {{5, 4, m + 1, "$diffuse"}, {5, 4, 0, "$glow"}});
            AddSolid8888(h, "x/glow.psd[0]", {255, 128, 0, 255});
            for (int m = 0; m < materials; ++m)  // all but the last of one colour
                AddSolid8888(h, "x/paint" + std::to_string(m) + ".psd[0]",
                             {40, 80, static_cast<uint8_t>(m + 1 < materials ? 200 : 100), 255});
            std::vector<TexGroup> groups;
            for (int m = 0; m < materials; ++m) groups.push_back({m, 0x1B, {a, b, c}, {{kTriangleList, {0, 1, 2}}}});
            WriteMULT(h, "Root", {{0, groups}});
        },
        {{"Root", ""}});
    TempDir dir;
    LoadBytes(hod, dir, GltfOnly());
    const Glb glb = ReadGlb(dir / "fixture.glb");
    ASSERT_EQ(glb.m.materials.size(), size_t(materials));
    std::set<int> emissions;
    for (const tinygltf::Material& m : glb.m.materials) emissions.insert(m.emissiveTexture.index);
    EXPECT_EQ(emissions.size(), 2u);
    EXPECT_EQ(glb.m.materials[0].emissiveTexture.index, glb.m.materials[materials - 2].emissiveTexture.index);
    EXPECT_NE(glb.m.materials[0].emissiveTexture.index, glb.m.materials[materials - 1].emissiveTexture.index);
    EXPECT_EQ(glb.m.images.size(), size_t(materials + 2));  // each diffuse texture, two emissions
}

TEST(GltfExport, MaterialsTakeTheDiffuseAndTheGlowTexturesAndNameTheOtherLayers) {
    const V a{0, 0, 0, 0, 0, 1, 0, 0}, b{1, 0, 0, 0, 0, 1, 1, 0}, c{0, 1, 0, 0, 0, 1, 0, 1};
    const HodBuilder hod = ShipModel(
        [&](HodBuilder& h) {
            AddSTAT(h, "Hull", "badge", {{5, 4, 0, "$diffuse"}, {5, 4, 1, "$glow"}, {5, 4, 2, "$mask"}});
            AddSTAT(h, "Thruster", "thruster", {{5, 4, 3, "$diffuseOn"}, {5, 4, 0, "$diffuseOff"}});
            AddSTAT(h, "Broken", "ship", {{5, 4, 4, "$diffuse"}});
            AddSolid8888(h, "x/paint.psd[0]", {200, 80, 40, 0});     // R G B A; the alpha a mask
            AddSolid8888(h, "x/paint.psd[1]", {0, 128, 255, 255});   // glow: green 128, blue 255
            AddSolid8888(h, "x/mask.psd[0]", {0, 0, 0, 255});
            AddSolid8888(h, "x/on.psd[0]", {1, 2, 3, 4});
            AddLMIP(h, "x/odd.psd[0]", "PAL8", {{4, 4, 16}});
            const TexGroup g0{0, 0x1B, {a, b, c}, {{kTriangleList, {0, 1, 2}}}};
            TexGroup g1 = g0, g2 = g0;
            g1.nTexture = 1;
            g2.nTexture = 2;
            WriteMULT(h, "Root", {{0, {g0, g1, g2}}});
        },
        {{"Root", ""}});
    TempDir dir;
    const Loaded l = LoadBytes(hod, dir, GltfOnly());
    const Glb glb = ReadGlb(dir / "fixture.glb");
    ASSERT_EQ(glb.m.materials.size(), 3u);
    const tinygltf::Material& hull = glb.m.materials[0];
    EXPECT_EQ(hull.name, "Hull");
    EXPECT_EQ(hull.pbrMetallicRoughness.metallicFactor, 0);
    auto pixel = [&](int texture) {
        const tinygltf::Image& image = glb.m.images.at(static_cast<size_t>(glb.m.textures.at(static_cast<size_t>(texture)).source));
        const tinygltf::BufferView& v = glb.m.bufferViews.at(static_cast<size_t>(image.bufferView));
        EXPECT_EQ(image.mimeType, "image/png");
        const std::optional<TextureImage> png = DecodePng(
            std::string(reinterpret_cast<const char*>(glb.m.buffers[0].data.data() + v.byteOffset), v.byteLength));
        EXPECT_TRUE(png);
        return png ? std::vector<uint8_t>(png->rgba.begin(), png->rgba.begin() + 4) : std::vector<uint8_t>{};
    };
    // The colour whatever the alpha: the images go in without it.
    EXPECT_EQ(pixel(hull.pbrMetallicRoughness.baseColorTexture.index), (std::vector<uint8_t>{200, 80, 40, 255}));
    // Given off: the diffuse colour times the glow's green.
    EXPECT_EQ(pixel(hull.emissiveTexture.index), (std::vector<uint8_t>{200 * 128 / 255, 80 * 128 / 255, 40 * 128 / 255, 255}));
    EXPECT_EQ(hull.emissiveFactor, (std::vector<double>{1, 1, 1}));
    const tinygltf::Value& layers = hull.extras.Get("layers");
    ASSERT_EQ(layers.ArrayLen(), 3u);
    EXPECT_EQ(layers.Get(2).Get("sName").Get<std::string>(), "$mask");
    EXPECT_EQ(layers.Get(2).Get("texture").Get<std::string>(), "mask[0]");
    EXPECT_EQ(hull.extras.Get("sType").Get<std::string>(), "badge");
    // A thruster shows its resting state.
    EXPECT_EQ(glb.m.materials[1].pbrMetallicRoughness.baseColorTexture.index, hull.pbrMetallicRoughness.baseColorTexture.index);
    // A texture that cannot be decoded is left out, with a log line.
    EXPECT_EQ(glb.m.materials[2].pbrMetallicRoughness.baseColorTexture.index, -1);
    const auto lines = GltfLines(l.sink.log);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "glTF: texture odd[0] cannot be decoded (the format PAL8 is not known): left out of material Broken"),
              lines.end());
    EXPECT_EQ(glb.m.images.size(), 2u);  // the diffuse texture and the light given off
}

// A material's diffuse and glow textures of one display name: the notes of
// its layers name the distinct PNG files that hold each.
TEST(GltfExport, LayerNotesNameTheFileThatHoldsEachTexture) {
    const V a{0, 0, 0, 0, 0, 1, 0, 0}, b{1, 0, 0, 0, 0, 1, 1, 0}, c{0, 1, 0, 0, 0, 1, 0, 1};
    const HodBuilder hod = ShipModel(
        [&](HodBuilder& h) {
            AddSTAT(h, "Hull", "ship", {{5, 4, 0, "$diffuse"}, {5, 4, 1, "$glow"}});
            AddSolid8888(h, "c:/ships/HULL_EXPORT[1].dds", {200, 80, 40, 255});
            AddSolid8888(h, "c:/ships/HULL_EXPORT[2].dds", {0, 128, 0, 255});
            WriteMULT(h, "Root", {{0, {{0, 0x1B, {a, b, c}, {{kTriangleList, {0, 1, 2}}}}}}});
        },
        {{"Root", ""}});
    TempDir dir;
    const Loaded l = LoadBytes(hod, dir, GltfOnly());
    const Glb glb = ReadGlb(dir / "fixture.glb");
    ASSERT_EQ(glb.m.materials.size(), 1u);
    const tinygltf::Value& layers = glb.m.materials[0].extras.Get("layers");
    ASSERT_EQ(layers.ArrayLen(), 2u);
    const auto& lmip = l.outcome.model->textures.LMIP;
    ASSERT_EQ(lmip.size(), 2u);
    EXPECT_EQ(layers.Get(0).Get("file").Get<std::string>(), lmip[0].fileStem + ".png");
    EXPECT_EQ(layers.Get(1).Get("file").Get<std::string>(), lmip[1].fileStem + ".png");
    EXPECT_EQ(lmip[1].fileStem, lmip[0].fileStem + "_2");
}

TEST(GltfExport, LightsMarkersDockPathsAndEngineShapesStandUnderTheirJoints) {
    const std::vector<JointSpec> joints = {{"Root", ""},
                                           {"NavLight1", "Root", {3, 4, 5}},
                                           {"Nozzle", "Root", {0, 0, -10}, {0, 3.14159265f, 0}}};
    const HodBuilder hod = ShipModel([](HodBuilder&) {}, joints, [](HodBuilder& d) {
        WriteEngineShape(d, "Shape1", "Nozzle", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}});
        WriteEngineBurn(d, "Burn1", "Nozzle", {{0, 0, 1}, {0, 0, 2}});
        WriteNavLight(d, "NavLight1", {1, 0.5f, 0.25f, 1});
        WriteDockPath(d, "path1", "World", {{{0, 0, 10}, {0, 0, 0}}, {{0, 5, 20}, {0, kQuarter, 0}}, {{3, 5, 30}, {0.5f, 0, 0}}});
        WriteMarker(d, "marker1", "Nozzle", {1, 2, 3}, {0, 0, 1.5});
    });
    TempDir dir;
    const Loaded l = LoadBytes(hod, dir, GltfOnly());
    ASSERT_TRUE(l.outcome.completed) << l.outcome.Summary();
    const Glb glb = ReadGlb(dir / "fixture.glb");

    // The light on the joint of its name, in its colour.
    ASSERT_EQ(glb.m.lights.size(), 1u);
    EXPECT_EQ(glb.m.lights[0].type, "point");
    EXPECT_EQ(glb.m.lights[0].color, (std::vector<double>{1, 0.5, 0.25}));
    const tinygltf::Node& light = glb.m.nodes.at(static_cast<size_t>(glb.Node("NavLight1")));
    EXPECT_EQ(light.extensions.at("KHR_lights_punctual").Get("light").Get<int>(), 0);
    EXPECT_EQ(glb.Extras("NavLight1").Get("navLight").Get("sType").Get<std::string>(), "default");
    EXPECT_NE(std::find(glb.m.extensionsUsed.begin(), glb.m.extensionsUsed.end(), "KHR_lights_punctual"), glb.m.extensionsUsed.end());

    // The marker at its doubles, in its joint's space.
    EXPECT_EQ(glb.ParentName("marker1"), "Nozzle");
    ExpectNear(glb.WorldPoint(glb.Node("marker1")), {-1, 2, -13});
    ExpectNear(glb.WorldPoint(glb.Node("marker1"), {1, 0, 0}), {-1 - std::cos(1.5), 2 + std::sin(1.5), -13});

    // The dock path: a chain of its points in order, each where the file puts it.
    EXPECT_EQ(glb.ParentName("path1"), "fixture");  // it attaches to no joint
    EXPECT_EQ(glb.ParentName("path1 point 1"), "path1");
    EXPECT_EQ(glb.ParentName("path1 point 2"), "path1 point 1");
    EXPECT_EQ(glb.ParentName("path1 point 3"), "path1 point 2");
    ExpectNear(glb.WorldPoint(glb.Node("path1 point 2")), {0, 5, 20});
    ExpectNear(glb.WorldPoint(glb.Node("path1 point 3")), {3, 5, 30});
    // Each point turned by its own angles, not its chain's.
    ExpectNear(glb.WorldPoint(glb.Node("path1 point 3"), {0, 1, 0}), {3, 5 + std::cos(0.5), 30 + std::sin(0.5)});
    EXPECT_EQ(glb.Extras("path1 point 2").Get("values").ArrayLen(), 9u);

    // Engine shape and burn points under the nozzle, which turns them about Y.
    EXPECT_EQ(glb.ParentName("Shape1"), "Nozzle");
    ExpectNear(glb.WorldPoint(glb.Node("Shape1 point 1.1")), {-1, 0, -10});
    ExpectNear(glb.WorldPoint(glb.Node("Burn1 point 2")), {0, 0, -12});
    EXPECT_EQ(glb.Extras("Burn1").Get("value").Get<int>(), 1);
}

// A collision mesh and a bounded part are meshes of their own; the bounded
// part's other arrays (its VNRM block, its SSUB indexes) stand in the binary
// buffer, and its extras name their accessors.
TEST(GltfExport, CollisionAndBoundedPartsKeepTheirBulkInTheBuffer) {
    const HodBuilder hod = ShipModel([](HodBuilder&) {}, {{"Root", ""}}, [](HodBuilder& d) {
        Cold(d, "Root", 3, 0, {0, 1, 2});
        Bsrm(d, "part", 3, 0, 26, {0, 1, 1});
    });
    TempDir dir;
    const Loaded l = LoadBytes(hod, dir, GltfOnly());
    ASSERT_TRUE(l.outcome.completed) << l.outcome.Summary();
    const Glb glb = ReadGlb(dir / "fixture.glb");
    EXPECT_EQ(glb.ParentName("Root collision"), "Root");
    EXPECT_GE(glb.m.nodes.at(static_cast<size_t>(glb.Node("Root collision"))).mesh, 0);
    EXPECT_GE(glb.m.nodes.at(static_cast<size_t>(glb.Node("part bounds"))).mesh, 0);
    const tinygltf::Value& extras = glb.Extras("part bounds");
    const auto accessor = [&](const char* key) {
        EXPECT_TRUE(extras.Get(key).IsObject()) << key;
        return extras.Get(key).Get("accessor").Get<int>();
    };
    EXPECT_EQ(glb.Read<float>(accessor("VNRM.vertices")), (std::vector<float>{0, 0, 1}));
    EXPECT_EQ(glb.Read<uint32_t>(accessor("VNRM.triangles")), std::vector<uint32_t>(9, 0));
    EXPECT_EQ(glb.Read<int16_t>(accessor("SSUB.indexes")), std::vector<int16_t>(3, 0));
    EXPECT_EQ(extras.Get("SSUB.nFlags").ArrayLen(), 3u);
}

// Triangles past the vertices or over NaN positions are left out and
// counted in the log; normals of length 0 are replaced; a mesh left with no
// triangle is an empty node.
TEST(GltfExport, BadTrianglesAreLeftOutAndTheLogSaysHowMany) {
    const V a{0, 0, 0, 0, 0, 2, 0, 0}, b{1, 0, 0, 0, 0, 0, 1, 0}, c{0, 1, 0, 0, 0, 1, NAN, 1};
    const V nan{NAN, 0, 0, 0, 0, 1, 0, 0};
    const HodBuilder hod = ShipModel(
        [&](HodBuilder& h) {
            WriteMULT(h, "Root", {{0, {{0, 0x1B, {a, b, c, nan}, {{kTriangleList, {0, 1, 2, 0, 1, 9, 0, 3, 1, 2, 1, 0}}}}}}}, "hull");
            WriteMULT(h, "Root", {{0, {{0, 0x1B, {a, b, nan}, {{kTriangleList, {0, 1, 2}}}}, {0, 0x1B, {a}, {}}}}}, "nothing");
        },
        {{"Root", ""}});
    TempDir dir;
    const Loaded l = LoadBytes(hod, dir, GltfOnly());
    ASSERT_TRUE(l.outcome.completed) << l.outcome.Summary();
    const std::vector<std::string> expected = {
        "glTF: MULT mesh hull (level 0): 2 triangles left out (corners past the vertices or positions that are not numbers)",
        "glTF: MULT mesh hull (level 0): 1 normal of length 0 or not numbers replaced",
        "glTF: MULT mesh hull (level 0): 1 texture coordinate that is not a number taken as 0",
        "glTF: MULT mesh nothing (level 0), texture group 1: 1 triangle left out (corners past the vertices or positions that are not numbers)",
        "glTF: MULT mesh nothing (level 0) has no triangles: written as an empty node",
        "glTF: wrote fixture.glb (4 nodes, 1 meshes, 2 triangles, 0 textures, 0 lights)",
    };
    EXPECT_EQ(GltfLines(l.sink.log), expected);
    const Glb glb = ReadGlb(dir / "fixture.glb");
    EXPECT_EQ(glb.m.nodes.at(static_cast<size_t>(glb.Node("nothing"))).mesh, -1);
    const tinygltf::Primitive& p = glb.m.meshes.at(0).primitives.at(0);
    EXPECT_EQ(glb.Indices(p), (std::vector<uint32_t>{0, 1, 2, 2, 1, 0}));
    EXPECT_EQ(glb.m.accessors.at(static_cast<size_t>(p.attributes.at("POSITION"))).count, 3u);  // the NaN vertex is gone
    const std::vector<float> normals = glb.Read<float>(p.attributes.at("NORMAL"));
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(std::sqrt(normals[3 * i] * normals[3 * i] + normals[3 * i + 1] * normals[3 * i + 1] +
                              normals[3 * i + 2] * normals[3 * i + 2]),
                    1.0, 1e-6);
    EXPECT_EQ(normals[5], 1.0f);  // the zero normal takes its triangle's
}

// Names go over as they are (JSON escapes them; Windows-1252 becomes UTF-8);
// the file's name follows the safe file-name rule.
TEST(GltfExport, NamesGoOverAsTheyAreAndTheFileNameIsSafe) {
    const std::string odd = "Arm \"1\"\\\t\x01/\xE9";
    const V a{0, 0, 0, 0, 0, 1, 0, 0}, b{1, 0, 0, 0, 0, 1, 1, 0}, c{0, 1, 0, 0, 0, 1, 0, 1};
    const HodBuilder hod = ShipModel([&](HodBuilder& h) { WriteMULT(h, odd, {{0, {{0, 0x1B, {a, b, c}, {{kTriangleList, {0, 1, 2}}}}}}}, odd + " mesh"); },
                                     {{"Root", ""}, {odd, "Root"}}, [&](HodBuilder& d) { WriteMarker(d, "<m>", odd, {0, 0, 0}, {0, 0, 0}); });
    TempDir dir;
    const Loaded l = LoadBytes(hod, dir, GltfOnly(), "a\"b|c*.hod");
    ASSERT_TRUE(l.outcome.completed) << l.outcome.Summary();
    ASSERT_TRUE(fs::exists(dir / "a_b_c_.glb"));
    EXPECT_EQ(l.outcome.written, (std::vector<fs::path>{dir / "a_b_c_.glb"}));
    const Glb glb = ReadGlb(dir / "a_b_c_.glb");
    EXPECT_EQ(glb.m.nodes.at(static_cast<size_t>(glb.m.scenes.at(0).nodes.at(0))).name, "a\"b|c*");
    const std::string utf8 = Cp1252ToUtf8(odd);
    EXPECT_EQ(glb.ParentName(utf8 + " mesh"), utf8);
    EXPECT_EQ(glb.ParentName("<m>"), utf8);
    EXPECT_EQ(glb.Extras(utf8).Get("sName").Get<std::string>(), utf8);
}

// The .glb is written at the end of the load, from what was read, also when
// the file is cut short; a "LoD to Extract" text that is no number starts nothing.
TEST(GltfExport, WrittenAtTheEndOfTheLoad) {
    const HodBuilder whole = TwoLevelModel();
    HodBuilder cut = whole;
    cut.MutableBytes().resize(whole.Size() - 5);
    for (const bool isCut : {false, true}) {
        SCOPED_TRACE(isCut ? "cut" : "whole");
        TempDir dir;
        const Loaded l = LoadBytes(isCut ? cut : whole, dir, GltfOnly());
        EXPECT_EQ(l.outcome.end, isCut ? LoadEnd::CutShort : LoadEnd::EndOfFile);
        ASSERT_EQ(l.outcome.written, (std::vector<fs::path>{dir / "fixture.glb"}));
        const auto wrote = std::find_if(l.sink.log.begin(), l.sink.log.end(),
                                        [](const std::string& s) { return s.rfind("glTF: wrote fixture.glb (", 0) == 0; });
        ASSERT_NE(wrote, l.sink.log.end());
        if (!isCut) {
            EXPECT_EQ(*std::prev(wrote), "sName=Tester");  // after FORM INFO
            EXPECT_EQ(std::vector<std::string>(std::next(wrote), l.sink.log.end()), std::vector<std::string>{"EOF"});
        }
    }
    TempDir dir;
    const Loaded refused = LoadBytes(whole, dir, GltfOnly("one"));
    EXPECT_FALSE(refused.outcome.started);
    EXPECT_EQ(refused.outcome.error, "\"LoD to Extract\" text \"one\" is not a number");
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// The PNG files and the .glb's images of every sample, made from one decode
// of each texture: each PNG file decodes to the texture's pixels, each image
// of the .glb to its colours (opaque), and an opaque texture's image is its
// PNG file, byte for byte.
TEST(GltfSamples, PngFilesAndImagesDecodeToTheTexturesPixels) {
    TESSARY_REQUIRE_SAMPLES();
    size_t files = 0, shared = 0;
    for (const auto& folder : {SamplesDir(), SamplesDir() / "more"})
        for (const auto& e : fs::directory_iterator(folder)) {
            if (e.path().extension() != ".hod") continue;
            SCOPED_TRACE(e.path().filename().string());
            TempDir dir;
            LoadOptions options = GltfOnly();
            options.extractTextures = true;
            options.textureFormat = TextureFileFormat::Png;
            RecordingSink sink;
            LoadRequest request;
            request.hodPath = e.path().string();
            request.outputDir = dir.path();
            const LoadOutcome outcome = LoadHOD(request, options, sink);
            const Glb glb = ReadGlb(dir / (e.path().stem().string() + ".glb"));
            std::map<std::string, std::string> images;  // the .glb's images by name
            for (const tinygltf::Image& image : glb.m.images) {
                const tinygltf::BufferView& v = glb.m.bufferViews.at(static_cast<size_t>(image.bufferView));
                images[image.name].assign(reinterpret_cast<const char*>(glb.m.buffers[0].data.data() + v.byteOffset),
                                          v.byteLength);
            }
            std::map<std::string, int> names;  // two textures of one file name: the later file stands
            for (const LMIPRecord& t : outcome.model->textures.LMIP) ++names[TexturePngFileName(t.sDDSLongName)];
            for (const LMIPRecord& t : outcome.model->textures.LMIP) {
                SCOPED_TRACE(t.sDDSLongName);
                const std::optional<TextureImage> decoded = DecodeTextureLevel(t, 0);
                if (!decoded || names[TexturePngFileName(t.sDDSLongName)] > 1) continue;
                const std::string file = ReadFile(dir / TexturePngFileName(t.sDDSLongName));
                const std::optional<TextureImage> png = DecodePng(file);
                ASSERT_TRUE(png);
                EXPECT_EQ(png->width, decoded->width);
                EXPECT_EQ(png->height, decoded->height);
                EXPECT_TRUE(png->rgba == decoded->rgba);
                ++files;
                const auto image = images.find(Cp1252ToUtf8(t.sDDSLongName));
                if (image == images.end()) continue;  // no material shows it
                const std::optional<TextureImage> colours = DecodePng(image->second);
                ASSERT_TRUE(colours);
                TextureImage opaque = *decoded;
                for (size_t k = 3; k < opaque.rgba.size(); k += 4) opaque.rgba[k] = 255;
                EXPECT_TRUE(colours->rgba == opaque.rgba);
                if (opaque.rgba == decoded->rgba) {
                    EXPECT_TRUE(image->second == file);
                    ++shared;
                }
            }
        }
    EXPECT_GT(files, 0u);
    EXPECT_GT(shared, 0u);
}

// Chunks no reader knows are listed in the file's extras up to 1,000, the
// rest counted: a file of a great many tiny chunks costs no more than its size.
TEST(GltfExport, UnreadChunksAreListedUpToABound) {
    for (const int chunks : {3, 1002}) {
        SCOPED_TRACE(chunks);
        const HodBuilder hod = ShipModel(
            [&](HodBuilder& h) {
                for (int i = 0; i < chunks; ++i) h.Chunk("XTRA", [](HodBuilder&) {});
            },
            {{"Root", ""}});
        TempDir dir;
        const Loaded l = LoadBytes(hod, dir, GltfOnly());
        ASSERT_TRUE(l.outcome.completed) << l.outcome.Summary();
        const Glb glb = ReadGlb(dir / "fixture.glb");
        const tinygltf::Value& extras = glb.m.nodes.at(static_cast<size_t>(glb.m.scenes.at(0).nodes.at(0))).extras;
        ASSERT_TRUE(extras.Has("unread"));
        EXPECT_EQ(extras.Get("unread").ArrayLen(), static_cast<size_t>(std::min(chunks, 1000)));
        EXPECT_EQ(extras.Get("unread").Get(0).Get("sId").Get<std::string>(), "XTRA");
        EXPECT_EQ(extras.Has("unreadNotListed"), chunks > 1000);
        if (chunks > 1000) {
            EXPECT_EQ(extras.Get("unreadNotListed").GetNumberAsInt(), 2);
        }
    }
}

}  // namespace
}  // namespace tessary::test
