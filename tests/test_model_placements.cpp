// Where the model's structure stands: markers, navigation lights, dock
// paths, engine burns and shapes, glow and collision meshes, each under its
// joint; and joints whose scale reads 0.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/RecordingSink.h"
#include "load/LoadHOD.h"
#include "model/Placements.h"
#include "tests/TestSupport.h"
#include "tests/test_structure_fixtures.h"

namespace tessary::test {
namespace {

void Double(HodBuilder& b, double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    for (int i = 0; i < 8; ++i) b.Byte(static_cast<uint8_t>(bits >> (8 * i)));
}

// A joint record with the given offset and scale, no rotation.
void JointAt(HodBuilder& b, std::string_view name, std::string_view parent, Vec3 offset, Vec3 scale = {1, 1, 1}) {
    b.Name(name);
    if (parent.empty())
        b.Long(0);
    else
        b.Name(parent);
    b.Floats({offset[0], offset[1], offset[2]});  // Offset
    b.Floats({0, 0, 0});                          // Rotation
    b.Floats({scale[0], scale[1], scale[2]});     // Scale
    b.Floats({0, 0, 0});                          // Shear
    b.Byte(0).Byte(0).Byte(0);                    // ByteData
}

// The whole structure of a small ship, in the order real files hold it.
HodBuilder StructureModel() {
    HodBuilder b;
    b.Start().EndHVMD();
    Dtrm(
        b, 5,
        [](HodBuilder& h) {
            JointAt(h, "Root", "", {0, 0, 0});
            JointAt(h, "Nozzle", "Root", {0, 0, -10});
            JointAt(h, "Light1", "Root", {4, 5, 6});
            // A joint that only marks a place, its scale stored as 0.
            JointAt(h, "Gun_Position", "Root", {10, 0, 0}, {0, 0, 0});
            JointAt(h, "Gun_Rest", "Gun_Position", {0, 0, 3});
        },
        [](HodBuilder& d) {
            d.Chunk("ETSH", [](HodBuilder& c) {
                c.Name("Shape1").Name("Nozzle");
                c.Long(3).Floats({1, 0, 0}).Floats({0, 1, 0}).Floats({-1, 0, 0});  // group 1
                c.Long(2).Floats({0, -1, 0}).Floats({0, -2, 0});                  // group 2
            });
            d.Chunk("BURN", [](HodBuilder& c) {
                c.Name("Burn1").Name("Nozzle");
                c.Long(2).Floats({0, 0, 0}).Floats({2.5f, 0, 0});  // nNumCoords, the points
                c.Float(0.5f);                                     // nUnknown1
            });
            d.Typed("FORM", "GLOW", [](HodBuilder& f) {
                f.Typed("NRML", "INFO", [](HodBuilder& i) {
                    i.LongBE(1000).Name("Glow1").Name("Nozzle").Long(0);  // nUnknown1, name, parent, nUnknown2
                });
                f.Typed("NRML", "BMSH", [](HodBuilder& m) {
                    m.LongBE(1400);                          // nUnknown3
                    m.Long(0).Long(1).Long(0).Long(0x1B);    // nLoD, nTextureGroups, nTexture, vertex format
                    m.Long(3);                               // nNumVertices
                    m.Floats({0, 0, 5, 1, 0, 0, 1, 0, 0, 0});  // x y z w, nx ny nz nw, u v
                    m.Floats({1, 1, 5, 1, 0, 0, 1, 0, 1, 1});
                    m.Floats({0, 1, 5, 1, 0, 0, 1, 0, 0, 1});
                    m.Short(1).Short(514).Short(0).Long(6);  // nIndexGroups, nType, nUnknown4, nNumIndexes
                    m.Short(0).Short(1).Short(2);            // a triangle
                    m.Short(0).Short(1).Short(3);            // one past the vertices
                });
            });
            d.Typed("NRML", "NAVL", [](HodBuilder& c) {
                c.LongBE(3).Long(2);  // nUnknown1, nNumNAVL
                Light(c, "Light1", {1, 0, 0, 1});
                Light(c, "NoSuchJoint", {0, 1, 0, 1});
            });
            d.Chunk("DOCK", [](HodBuilder& c) {
                c.Long(2);  // nNumDockPaths
                for (const char* attach : {"World", "Nozzle"}) {
                    c.Name(std::string("path to ") + attach).Name(attach);  // sName, sAttach
                    c.Long(0).Long(9).Long(0).Long(0).Long(0);                // nUnknown1..5 (nUnknown2 9: nine values)
                    c.Name("").Long(0).Name("");                              // sCanDockList, nUnknown6, sShareList
                    c.Long(2);                                                // nNumPathPoints
                    c.Floats({1, 2, 3}).Floats({0, 0, 0}).Zeros(36);          // Position, Angle, nine values
                    c.Floats({1, 2, 30}).Floats({0, 0, 0}).Zeros(36);
                }
            });
            d.Typed("FORM", "MRKR", [](HodBuilder& m) {
                m.Typed("NRML", "HEAD", [](HodBuilder& h) {
                    h.Long(1).Name("marker1").Name("Nozzle");  // nUnknown1, sName, sParent
                    for (double v : {0.0, 1.5, -2.0, 7.25, -1.5707963267948966, 0.0, 0.25}) Double(h, v);
                });
            });
            d.Typed("FORM", "COLD", [](HodBuilder& f) {
                f.Name("Root");
                f.Chunk("BBOX", [](HodBuilder& x) { x.Floats({-1, -1, -1}).Floats({1, 1, 1}); });
                f.Chunk("BSPH", [](HodBuilder& x) { x.Floats({0, 0, 0, 2}); });
                f.Chunk("TRIS", [](HodBuilder& t) {
                    t.Long(3).Floats({0, 0, 0}).Floats({1, 0, 0}).Floats({0, 1, 0});  // vertices
                    t.Long(6).Short(0).Short(1).Short(2).Short(2).Short(1).Short(7);  // indexes
                });
            });
        });
    Info(b, "Owner");
    return b;
}

class Placements : public ::testing::Test {
protected:
    void SetUp() override {
        loaded = LoadFixture(StructureModel(), dir);
        ASSERT_TRUE(loaded.outcome.completed) << loaded.outcome.Summary();
        joints = JointHierarchy(loaded.outcome.model->structure.DTRM);
    }
    const HodModel& Model() const { return *loaded.outcome.model; }
    Vec3 World(const JointPoints& p, size_t i) const {
        return p.joint < 0 ? p.points[i] : TransformPoint(joints[static_cast<size_t>(p.joint)].world, p.points[i]);
    }

    TempDir dir;
    Loaded loaded;
    std::vector<JointNode> joints;
};

void ExpectNear(const Vec3& actual, const Vec3& expected) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(actual[k], expected[k], 1e-5f) << "component " << k;
}

TEST_F(Placements, AJointOfScaleZeroPlacesItsChildrenAtTheirOffsets) {
    ExpectNear(TransformPoint(joints[4].world, {0, 0, 0}), {10, 0, 3});
    ExpectNear(TransformPoint(joints[3].world, {1, 0, 0}), {11, 0, 0});
}

TEST_F(Placements, AMarkersBlockHoldsItsPositionAndRotationAsDoubles) {
    const MarkerPlacement m = MarkerPlace(Model().structure.MRKR.at(0));
    EXPECT_EQ(m.lead, 0.0);
    ExpectNear(m.position, {1.5f, -2.0f, 7.25f});
    ExpectNear(m.rotation, {-1.5707963f, 0, 0.25f});
    const std::vector<JointPoints> markers = MarkerPoints(Model(), joints);
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_EQ(markers[0].name, "marker1");
    EXPECT_EQ(markers[0].joint, 1);
    ExpectNear(World(markers[0], 0), {1.5f, -2.0f, -2.75f});
}

TEST_F(Placements, LightsStandAtTheirJointsAndPathsInTheSpaceTheyAreAttachedTo) {
    const std::vector<JointPoints> lights = NavLightPoints(Model(), joints);
    ASSERT_EQ(lights.size(), 1u);  // the light without a joint is left out
    EXPECT_EQ(lights[0].name, "Light1");
    ExpectNear(World(lights[0], 0), {4, 5, 6});

    const std::vector<JointPoints> paths = DockPathPoints(Model(), joints);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0].joint, -1);  // "World"
    ASSERT_EQ(paths[0].points.size(), 2u);
    ExpectNear(World(paths[0], 1), {1, 2, 30});
    EXPECT_EQ(paths[1].jointName, "Nozzle");
    ExpectNear(World(paths[1], 1), {1, 2, 20});
}

TEST_F(Placements, BurnsAndEngineShapesKeepTheirPointsUnderTheirJoints) {
    const std::vector<JointPoints> burns = EngineBurnPoints(Model(), joints);
    ASSERT_EQ(burns.size(), 1u);
    EXPECT_EQ(burns[0].joint, 1);
    ASSERT_EQ(burns[0].points.size(), 2u);
    ExpectNear(World(burns[0], 1), {2.5f, 0, -10});

    const std::vector<JointPoints> shapes = EngineShapePoints(Model(), joints);
    ASSERT_EQ(shapes.size(), 2u);  // one per group
    EXPECT_EQ(shapes[0].points.size(), 3u);
    EXPECT_EQ(shapes[1].points.size(), 2u);
    ExpectNear(World(shapes[1], 1), {0, -2, -10});
}

TEST_F(Placements, GlowAndCollisionFormsAreMeshesWithoutTheirBadTriangles) {
    const std::vector<MeshGeometry> glows = GlowMeshes(Model(), joints);
    ASSERT_EQ(glows.size(), 1u);
    EXPECT_EQ(glows[0].kind, "GLOW");
    EXPECT_EQ(glows[0].joint, 1);
    ASSERT_EQ(glows[0].primitives.size(), 1u);
    EXPECT_EQ(glows[0].primitives[0].indices, (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(glows[0].primitives[0].droppedTriangles, 1u);
    ExpectNear(glows[0].primitives[0].positions[1], {1, 1, 5});

    const std::vector<MeshGeometry> collision = CollisionMeshes(Model(), joints);
    ASSERT_EQ(collision.size(), 1u);
    EXPECT_EQ(collision[0].kind, "COLD");
    EXPECT_EQ(collision[0].jointName, "Root");
    EXPECT_EQ(collision[0].primitives[0].indices, (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(collision[0].primitives[0].droppedTriangles, 1u);
}

// Every marker of the real files reads as a finite position near its model:
// within the model's bounding volume (BNDV) grown by its own size.
TEST(PlacementsSamples, MarkersOfTheRealFilesStandNearTheirModels) {
    TESSARY_REQUIRE_SAMPLES();
    size_t markers = 0;
    for (const char* name : {"hgn_artillerysentinel.hod", "hgn_massiveturret.hod", "hgn_monitor_ptrt.hod",
                             "hgn_plasma_inhibitor.hod", "vgr_weaponplatform_lance.hod", "vgr_minelayerdrone.hod"}) {
        LoadRequest request;
        request.hodPath = (SamplesDir() / name).string();
        RecordingSink sink;
        const LoadOutcome outcome = LoadHOD(request, {}, sink);
        ASSERT_TRUE(outcome.completed) << name;
        const HodModel& model = *outcome.model;
        ASSERT_FALSE(model.structure.DTRM.BNDV.empty()) << name;
        const std::vector<Coord>& box = model.structure.DTRM.BNDV[0].Coords;
        const Coord lo = box.front(), hi = box[6];
        const float size = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
        const std::vector<JointNode> joints = JointHierarchy(model.structure.DTRM);
        for (const JointPoints& m : MarkerPoints(model, joints)) {
            ASSERT_GE(m.joint, 0) << name << " " << m.name;
            const Vec3 p = TransformPoint(joints[static_cast<size_t>(m.joint)].world, m.points[0]);
            const float low[3] = {lo.x, lo.y, lo.z}, high[3] = {hi.x, hi.y, hi.z};
            for (int k = 0; k < 3; ++k) {
                EXPECT_GE(p[k], low[k] - size) << name << " " << m.name << " axis " << k;
                EXPECT_LE(p[k], high[k] + size) << name << " " << m.name << " axis " << k;
            }
            ++markers;
        }
    }
    EXPECT_GT(markers, 20u);
}

}  // namespace
}  // namespace tessary::test
