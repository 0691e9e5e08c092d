// What the model gives a viewer or an exporter: joints placed by their
// transforms, meshes as arrays under their joints.

#include <gtest/gtest.h>

#include <cmath>

#include "model/Geometry.h"
#include "readers/IndexGroups.h"
#include "tests/TestSupport.h"
#include "tests/test_meshes_fixtures.h"
#include "tests/test_textures_fixtures.h"

namespace tessary::test {
namespace {

constexpr float kQuarter = 1.5707963f;

HierJoint MakeJoint(std::string name, std::string parent, Vec3 offset, Vec3 rotation = {0, 0, 0},
                    Vec3 orientation = {0, 0, 0}) {
    HierJoint j;
    j.sName = std::move(name);
    j.sParent = std::move(parent);
    j.Offset = {offset[0], offset[1], offset[2]};
    j.Rotation = {rotation[0], rotation[1], rotation[2]};
    j.Shear = {orientation[0], orientation[1], orientation[2]};
    j.Scale = {1, 1, 1};
    return j;
}

void ExpectNear(const Vec3& actual, const Vec3& expected) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(actual[k], expected[k], 1e-5f) << "component " << k;
}

Vec3 WorldOrigin(const JointNode& j) { return TransformPoint(j.world, {0, 0, 0}); }

TEST(JointHierarchy, WorldTransformsComposeOffsetsOrientationsAndRotations) {
    DtrmRecord dtrm;
    dtrm.HIER = {
        MakeJoint("Root", "", {0, 0, 0}),
        // A quarter turn about Z: its children's x becomes y.
        MakeJoint("Arm", "Root", {1, 2, 3}, {0, 0, kQuarter}),
        MakeJoint("Hand", "Arm", {10, 0, 0}),
        // Orientation first, then rotation: a quarter turn about X takes y
        // to z, then one about Y takes z to x.
        MakeJoint("Wrist", "Root", {0, 0, 5}, {kQuarter, 0, 0}, {0, kQuarter, 0}),
        MakeJoint("Finger", "Wrist", {0, 1, 0}),
        // Parent stands later in the file.
        MakeJoint("Early", "Late", {0, 0, 1}),
        MakeJoint("Late", "Root", {0, 100, 0}),
    };
    const std::vector<JointNode> joints = JointHierarchy(dtrm);
    ASSERT_EQ(joints.size(), 7u);
    EXPECT_EQ(joints[0].parent, -1);
    EXPECT_EQ(joints[2].parent, 1);
    ExpectNear(WorldOrigin(joints[1]), {1, 2, 3});
    ExpectNear(WorldOrigin(joints[2]), {1, 12, 3});
    ExpectNear(WorldOrigin(joints[4]), {1, 0, 5});
    ExpectNear(TransformDirection(joints[4].world, {0, 0, 1}), {0, -1, 0});
    ExpectNear(WorldOrigin(joints[5]), {0, 100, 1});
    EXPECT_EQ(FindJoint(joints, "Hand"), 2);
    EXPECT_EQ(FindJoint(joints, "Nobody"), -1);
}

TEST(JointHierarchy, MissingParentsAndCyclesEndAtTheTop) {
    DtrmRecord dtrm;
    dtrm.HIER = {
        MakeJoint("Root", "", {0, 0, 0}),
        MakeJoint("Lost", "Nowhere", {5, 0, 0}),
        MakeJoint("A", "B", {1, 0, 0}),
        MakeJoint("B", "A", {0, 1, 0}),
        MakeJoint("Self", "Self", {0, 0, 1}),
    };
    const std::vector<JointNode> joints = JointHierarchy(dtrm);
    EXPECT_EQ(joints[1].parent, -1);
    ExpectNear(WorldOrigin(joints[1]), {5, 0, 0});
    // One joint of the cycle goes to the top and the other hangs from it.
    EXPECT_TRUE((joints[2].parent == -1) != (joints[3].parent == -1));
    ExpectNear(WorldOrigin(joints[2]), joints[2].parent == -1 ? Vec3{1, 0, 0} : Vec3{1, 1, 0});
    EXPECT_EQ(joints[4].parent, -1);
}

// Joints of real files that carry a scale of 0 0 0 still place their
// children at their offsets; a scale of 0 on one axis is kept.
TEST(JointHierarchy, AScaleOfZeroOnEveryAxisScalesNothing) {
    DtrmRecord dtrm;
    dtrm.HIER = {MakeJoint("Root", "", {0, 0, 0}), MakeJoint("Gun", "Root", {0, 84, 3}),
                 MakeJoint("Muzzle", "Gun", {0, 28, 0}), MakeJoint("Flat", "Root", {0, 0, 0}),
                 MakeJoint("OnFlat", "Flat", {1, 2, 3})};
    dtrm.HIER[1].Scale = {0, 0, 0};
    dtrm.HIER[3].Scale = {2, 0, 1};
    const std::vector<JointNode> joints = JointHierarchy(dtrm);
    ExpectNear(WorldOrigin(joints[2]), {0, 112, 3});
    ExpectNear(JointScale(dtrm.HIER[1]), {1, 1, 1});
    ExpectNear(WorldOrigin(joints[4]), {2, 0, 3});
}

TEST(MeshGeometry, LevelsHangFromTheirJointsAndBadTrianglesAreLeftOut) {
    HodBuilder b;
    b.Start();
    const V a{0, 0, 0, 0, 0, 1, 0, 0}, c{1, 0, 0, 0, 0, 1, 1, 0}, d{0, 1, 0, 0, 0, 1, 0, 1};
    const V nan{NAN, 0, 0, 0, 0, 1, 0, 0};
    // Level 0: a good triangle, one past the vertices, one over a NaN position.
    WriteMULT(b, "Arm", {{0, {{0, 0x1B, {a, c, d, nan}, {{kTriangleList, {0, 1, 2, 0, 1, 9, 0, 1, 3}}}}}},
                         {1, {{0, 0x1B, {a, c, d}, {{kTriangleStrip, {0, 1, 2}}}}}}},
              "arm_mesh");
    b.EndHVMD();
    b.Typed("FORM", "INFO", [](HodBuilder& f) { f.Chunk("OWNR", [](HodBuilder& o) { o.Name("me"); }); });

    TempDir dir;
    Loaded l = LoadFixture(b, dir);
    ASSERT_TRUE(l.outcome.completed) << l.outcome.Summary();
    const HodModel& model = *l.outcome.model;
    EXPECT_EQ(LevelsOfDetail(model), (std::vector<int32_t>{0, 1}));

    DtrmRecord dtrm;
    dtrm.HIER = {MakeJoint("Root", "", {0, 0, 0}), MakeJoint("Arm", "Root", {0, 0, 7})};
    const std::vector<JointNode> joints = JointHierarchy(dtrm);
    const std::vector<MeshGeometry> level0 = MeshesAtLevel(model, 0, joints);
    ASSERT_EQ(level0.size(), 1u);
    EXPECT_EQ(level0[0].name, "arm_mesh");
    EXPECT_EQ(level0[0].jointName, "Arm");
    EXPECT_EQ(level0[0].joint, 1);
    ASSERT_EQ(level0[0].primitives.size(), 1u);
    const MeshPrimitive& p = level0[0].primitives[0];
    EXPECT_EQ(p.indices, (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(p.droppedTriangles, 2u);
    EXPECT_EQ(p.positions.size(), 4u);
    EXPECT_EQ(p.uvs[3], (Vec2{0, 0}));
    EXPECT_EQ(level0[0].TriangleCount(), 1u);
    EXPECT_EQ(MeshesAtLevel(model, 1, joints)[0].TriangleCount(), 1u);
    EXPECT_TRUE(MeshesAtLevel(model, 2, joints).empty());
}

// A texture group's stored texture number is its material, also where it is
// above the group count (the reader adjusts nTexture for the export's names):
// the seams of the real files' textures line up with the stored number's.
TEST(MeshGeometry, ATextureGroupUsesTheMaterialItsNumberNames) {
    HodBuilder b;
    b.Start();
    for (int m = 0; m < 3; ++m) AddSTAT(b, "shader" + std::to_string(m), "ship", {{5, 4, m, "$diffuse"}});
    for (int t = 0; t < 3; ++t) AddSmallDXT5(b, "tex" + std::to_string(t));
    const V a{0, 0, 0, 0, 0, 1, 0, 0}, c{1, 0, 0, 0, 0, 1, 1, 0}, d{0, 1, 0, 0, 0, 1, 0, 1};
    WriteMULT(b, "Gun", {{0, {{2, 0x1B, {a, c, d}, {{kTriangleList, {0, 1, 2}}}}}}});
    WriteGOBG(b, "Gun", 0, {{2, 0x1B, {a, c, d}, {{kTriangleList, {0, 1, 2}}}}});
    EndMeshModel(b);

    TempDir dir;
    Loaded l = LoadFixture(b, dir);
    ASSERT_TRUE(l.outcome.completed) << l.outcome.Summary();
    const HodModel& model = *l.outcome.model;
    EXPECT_EQ(model.meshes.MULT.at(0).BMSH.at(0).groups.at(0).nTexture, 0);  // as the export names it
    const std::vector<MeshGeometry> meshes = MeshesAtLevel(model, 0, {});
    ASSERT_EQ(meshes.size(), 2u);
    for (const MeshGeometry& m : meshes) {
        ASSERT_EQ(m.primitives.size(), 1u) << m.kind;
        EXPECT_EQ(m.primitives[0].material, 2) << m.kind;
        EXPECT_EQ(TexturesOfMaterial(model, m.primitives[0].material).diffuse, 2) << m.kind;
    }
}

// Which layer is a material's diffuse and glow: the exact name, else a
// resting state ("...Off"), else the first layer whose name begins so.
// The one rule for a triangle that the meshes' views and exports keep: its
// corners name vertices the mesh holds, and where positions are given they
// are numbers.
TEST(MeshGeometry, ATriangleIsKeptWhenItsCornersNameVerticesAtNumbers) {
    const float nan = std::nanf(""), inf = INFINITY;
    const std::vector<Vec3> positions{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {nan, 0, 0}, {0, inf, 0}};
    struct Case {
        const char* what;
        std::array<uint32_t, 3> corners;
        size_t vertexCount;
        bool withPositions;
        bool kept;
    } cases[] = {
        {"corners within", {0, 1, 2}, 3, false, true},
        {"a corner past the vertices", {0, 1, 3}, 3, false, false},
        {"a corner far past them (a negative number as unsigned)", {0, 0xFFFFFFFFu, 1}, 3, false, false},
        {"positions that are numbers", {0, 1, 2}, 5, true, true},
        {"a position that is not a number", {0, 3, 2}, 5, true, false},
        {"an infinite position", {4, 1, 2}, 5, true, false},
        {"the same not-a-number position unchecked without positions", {0, 3, 2}, 5, false, true},
        {"a corner within the count but past the positions given", {0, 1, 5}, 6, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeepTriangle(c.corners, c.vertexCount, c.withPositions ? std::span<const Vec3>(positions)
                                                                         : std::span<const Vec3>()),
                  c.kept)
            << c.what;
}

TEST(MaterialTextures, OneRuleForTheDiffuseAndTheGlowLayer) {
    struct Case {
        const char* what;
        std::vector<FixtureLayer> layers;
        int diffuse;
        int glow;
    } cases[] = {
        {"exact names", {{5, 4, 2, "$glowOff"}, {5, 4, 1, "$glow"}, {5, 4, 0, "$diffuse"}}, 0, 1},
        {"an asteroid's lettered layers", {{5, 4, 3, "$diffuseA"}, {5, 4, 0, "$diffuseB"}, {5, 4, 2, "$normals"}}, 3, -1},
        {"a thruster's states", {{5, 4, 3, "$diffuseOn"}, {5, 4, 0, "$diffuseOff"}, {5, 4, 1, "$glowOn"}}, 0, 1},
        {"a layer past the textures", {{5, 4, 9, "$diffuse"}, {5, 4, 2, "$diffuseB"}}, 2, -1},
        {"none", {{5, 4, 1, "$mask"}}, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HodBuilder b;
        b.Start();
        AddSTAT(b, "Hull", "ship", c.layers);
        for (int t = 0; t < 4; ++t) AddSmallDXT5(b, "tex" + std::to_string(t));
        EndMeshModel(b);
        TempDir dir;
        const Loaded l = LoadFixture(b, dir);
        ASSERT_TRUE(l.outcome.completed) << l.outcome.Summary();
        const MaterialTextures t = TexturesOfMaterial(*l.outcome.model, 0);
        EXPECT_EQ(t.diffuse, c.diffuse);
        EXPECT_EQ(t.glow, c.glow);
    }
}

}  // namespace
}  // namespace tessary::test
