// Where the structure's points stand: markers from their block of doubles,
// engine burns taken apart again, rotations as quaternions.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "model/Geometry.h"
#include "model/Placements.h"
#include "readers/IndexGroups.h"
#include "readers/ReadMRKR.h"
#include "tests/TestSupport.h"
#include "tests/test_meshes_fixtures.h"
#include "tests/test_structure_fixtures.h"

namespace tessary::test {
namespace {

void Double(HodBuilder& b, double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    b.Long(static_cast<int32_t>(bits & 0xFFFFFFFFu)).Long(static_cast<int32_t>(bits >> 32));
}

TEST(Placements, AMarkersBlockIsSevenDoubles) {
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
    EXPECT_EQ(place.position, (Vec3d{6.057, -19.48, 13.42}));
    EXPECT_EQ(place.rotation, (Vec3d{-1.794, -0.018, -2.275}));
}

// A BURN chunk: count, one 32-bit value, then the points. The reader's
// coordinates start at the value; the points come back whole.
TEST(Placements, EngineBurnPointsFollowTheValueAfterTheCount) {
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
    const BurnPoints burn = EngineBurnPoints(l.outcome.model->structure.DTRM.BURN[0]);
    EXPECT_EQ(burn.value, 1u);
    ASSERT_EQ(burn.points.size(), 3u);
    EXPECT_EQ(burn.points[0].z, 0.7f);
    EXPECT_EQ(burn.points[2].x, -0.01f);
    EXPECT_EQ(burn.points[2].z, 9.9f);
}

TEST(Placements, QuaternionsTurnAsTheJointsRotationsDo) {
    for (const Vec3d angles : {Vec3d{0.3, 0, 0}, Vec3d{0, -1.2, 0}, Vec3d{0.4, 1.1, -2.7}, Vec3d{3.14159, 0.2, 1.5}}) {
        const Quaternion q = QuaternionXYZ(angles);
        const Matrix4 m = RotationXYZ({float(angles[0]), float(angles[1]), float(angles[2])});
        const Vec3 v{0.3f, -1.7f, 2.2f};
        const Quaternion turned = q * Quaternion{v[0], v[1], v[2], 0} * Quaternion{-q[0], -q[1], -q[2], q[3]};
        const Vec3 expected = TransformDirection(m, v);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(turned[k], expected[k], 1e-5) << k;
        EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0, 1e-12);
    }
}

// The reader caps a texture number past the level's groups (the OBJ export
// names its material by it); the model keeps the number as stored.
TEST(Placements, APrimitiveKeepsItsMaterialNumberAsStored) {
    HodBuilder b;
    b.Start();
    const V a{0, 0, 0, 0, 0, 1, 0, 0}, c{1, 0, 0, 0, 0, 1, 1, 0}, d{0, 1, 0, 0, 0, 1, 0, 1};
    WriteMULT(b, "Root", {{0, {{2, 0x1B, {a, c, d}, {{kTriangleList, {0, 1, 2}}}}}}});
    EndMeshModel(b);
    TempDir dir;
    const Loaded l = LoadFixture(b, dir);
    ASSERT_TRUE(l.outcome.completed) << l.outcome.Summary();
    EXPECT_EQ(l.outcome.model->meshes.MULT.at(0).BMSH.at(0).groups.at(0).nTexture, 0);
    const auto meshes = MeshesAtLevel(*l.outcome.model, 0, {});
    ASSERT_EQ(meshes.size(), 1u);
    EXPECT_EQ(meshes[0].primitives.at(0).material, 2);
}

}  // namespace
}  // namespace tessary::test
