// Where the model's structure stands: markers, navigation lights, dock
// paths, engine burns and shapes, glow and collision meshes, each under its
// joint; joints whose scale reads 0; what the records hold as the real files
// lay it out (a marker's block of doubles, an engine burn's points taken
// apart again, rotations as quaternions).

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/RecordingSink.h"
#include "load/LoadHOD.h"
#include "model/Placements.h"
#include "tests/test_structure_fixtures.h"
#include "tests/test_meshes_fixtures.h"
#include "readers/ReadMRKR.h"
#include "readers/IndexGroups.h"
#include "model/Geometry.h"
#include "tests/TestSupport.h"
#include "tests/test_placements_fixtures.h"

namespace tessary::test {
namespace {

// Each test gets a fresh load of the same model and the joints' world matrices worked out from it.
// The joint number of a set of points is an index into joints, so both have to come from one load.
class Placements : public ::testing::Test {
protected:
    void SetUp() override {
        loaded = LoadFixture(StructureModel(), dir);
        ASSERT_TRUE(loaded.outcome.completed) << loaded.outcome.Summary();
        joints = JointHierarchy(loaded.outcome.model->structure.DTRM);
    }
    const HodModel& Model() const { return *loaded.outcome.model; }
    // A joint of -1 means that the points are already in world space and come back as stored;
    // testing the sign first also keeps the cast from turning -1 into a huge index.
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
    // Taken at face value, a scale of 0 would squash the points under the joint onto one spot.
    // Here a step of 1 along x still counts and gives 11.
    ExpectNear(TransformPoint(joints[3].world, {1, 0, 0}), {11, 0, 0});
}

TEST_F(Placements, AMarkersBlockHoldsItsPositionAndRotationAsDoubles) {
    const MarkerPlace m = MarkerPlaceOf(Model().structure.MRKR.at(0));
    EXPECT_EQ(m.first, 0.0);
    // 1.5, -2 and 7.25 are exact in binary and can be compared with ==; the first rotation angle
    // is rounded and needs a tolerance.
    EXPECT_EQ(m.position, (Vec3d{1.5, -2.0, 7.25}));
    EXPECT_NEAR(m.rotation[0], -1.5707963, 1e-6);
    EXPECT_EQ(m.rotation[2], 0.25);
    const std::vector<JointPoints> markers = MarkerPoints(Model(), joints);
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_EQ(markers[0].name, "marker1");
    EXPECT_EQ(markers[0].joint, 1);
    // Joint 1 shifts by -10 along z, so the stored 7.25 ends at 7.25 - 10 = -2.75.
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
    // Three indices are one triangle; the bad one is left out and counted in droppedTriangles
    // instead of disappearing without a trace.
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
        // Corner 0 is taken as the lowest and corner 6 as the highest on each axis, so the check
        // relies on that corner order and on at least seven points in the box.
        const Coord lo = box.front(), hi = box[6];
        // The longest edge is the margin on each side. A box from -10 to 10 gives 20, so markers
        // may lie from -30 to 30.
        const float size = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
        const std::vector<JointNode> joints = JointHierarchy(model.structure.DTRM);
        for (const JointPoints& m : MarkerPoints(model, joints)) {
            // Has to stop the test before the cast below, since -1 as size_t would index far
            // outside joints.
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
    // Without this, models that gave no markers would pass with nothing compared.
    EXPECT_GT(markers, 20u);
}


TEST(PlacementRecords, AMarkersBlockIsSevenDoubles) {
    HodBuilder b;
    b.Typed("FORM", "MRKR", [](HodBuilder& m) {
        m.Typed("NRML", "HEAD", [](HodBuilder& h) {
            h.LongBE(1).Name("marker1").Name("Root");
            for (double d : {0.0, 6.057, -19.48, 13.42, -1.794, -0.018, -2.275}) Double(h, d);
        });
    });
    ReaderHarness h(b);
    const Chunk c = h.Enter();
    const MarkerPlace place = MarkerPlaceOf(ReadMRKR(h.ctx, c, "FORMMRKR"));
    EXPECT_EQ(place.first, 0.0);
    // Exact equality holds because the doubles travel as bits; a detour through float would
    // already change 6.057.
    EXPECT_EQ(place.position, (Vec3d{6.057, -19.48, 13.42}));
    EXPECT_EQ(place.rotation, (Vec3d{-1.794, -0.018, -2.275}));
}

// A BURN chunk: count, one 32-bit value, then the points. The reader's
// coordinates start at the value; the points come back whole.
TEST(PlacementRecords, EngineBurnPointsFollowTheValueAfterTheCount) {
    DtrmModel m = ModelWithDtrm([](HodBuilder& d) {
        d.Chunk("BURN", [](HodBuilder& c) {
            c.Name("EngineBurn1").Name("Root");
            c.Long(3).Long(1);  // point count, the value
            c.Floats({0.01f, 0.05f, 0.7f}).Floats({0.02f, 0.04f, 2.4f}).Floats({-0.01f, 0.03f, 9.9f});
        });
    });
    TempDir dir;
    const Loaded l = LoadFixture(m.b, dir);
    ASSERT_TRUE(l.outcome.completed) << l.outcome.Summary();
    ASSERT_EQ(l.outcome.model->structure.DTRM.BURN.size(), 1u);
    const BurnPoints burn = BurnPointsOf(l.outcome.model->structure.DTRM.BURN[0]);
    EXPECT_EQ(burn.value, 1u);
    ASSERT_EQ(burn.points.size(), 3u);
    // Read from the value on, the first coordinate is {value, 0.01, 0.05}. Getting 0.7 as z shows
    // that the points have been shifted back by one number.
    EXPECT_EQ(burn.points[0].z, 0.7f);
    EXPECT_EQ(burn.points[2].x, -0.01f);
    // The value and nine floats make ten numbers, of which three coordinates starting at the value
    // hold nine. The last one, 9.9, is what would be lost without separate care.
    EXPECT_EQ(burn.points[2].z, 9.9f);
}

TEST(PlacementRecords, QuaternionsTurnAsTheJointsRotationsDo) {
    // Turns about a single axis check the signs, and the two with three angles check the order in
    // which the axes are combined.
    for (const Vec3d angles : {Vec3d{0.3, 0, 0}, Vec3d{0, -1.2, 0}, Vec3d{0.4, 1.1, -2.7}, Vec3d{3.14159, 0.2, 1.5}}) {
        const Quaternion q = QuaternionXYZ(angles);
        const Matrix4 m = RotationXYZ({float(angles[0]), float(angles[1]), float(angles[2])});
        const Vec3 v{0.3f, -1.7f, 2.2f};
        // The vector becomes a quaternion whose last part, w, is 0, and is turned as q * v *
        // conjugate(q). The conjugate stands for the inverse only while q has length 1, which the
        // last check confirms.
        const Quaternion turned = q * Quaternion{v[0], v[1], v[2], 0} * Quaternion{-q[0], -q[1], -q[2], q[3]};
        const Vec3 expected = TransformDirection(m, v);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(turned[k], expected[k], 1e-5) << k;
        EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0, 1e-12);
    }
}

// The reader caps a texture number past the level's groups (the OBJ export
// names its material by it); the model keeps the number as stored.
TEST(PlacementRecords, APrimitiveKeepsItsMaterialNumberAsStored) {
    HodBuilder b;
    b.Start();
    const V a{0, 0, 0, 0, 0, 1, 0, 0}, c{1, 0, 0, 0, 0, 1, 1, 0}, d{0, 1, 0, 0, 0, 1, 0, 1};
    // The primitive asks for material 2 although the level has one group, so the number lies past
    // its end.
    WriteMULT(b, "Root", {{0, {{2, 0x1B, {a, c, d}, {{kTriangleList, {0, 1, 2}}}}}}});
    EndMeshModel(b);
    TempDir dir;
    const Loaded l = LoadFixture(b, dir);
    ASSERT_TRUE(l.outcome.completed) << l.outcome.Summary();
    // The stored 2 is capped to 0 in the group, while the primitive below still gives 2, so the
    // two fields cannot stand in for each other.
    EXPECT_EQ(l.outcome.model->meshes.MULT.at(0).BMSH.at(0).groups.at(0).nTexture, 0);
    const auto meshes = MeshesAtLevel(*l.outcome.model, 0, {});
    ASSERT_EQ(meshes.size(), 1u);
    EXPECT_EQ(meshes[0].primitives.at(0).material, 2);
}

}  // namespace
}  // namespace tessary::test
