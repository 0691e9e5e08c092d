// A background mesh's OBJ file: a group per texture group, every vertex with
// its colour as "v x y z r g b", "vt" and "vn" where the format has them, the
// MTL file when the load has textures, and only for the level chosen.

#include <gtest/gtest.h>

#include "export/BackgroundObj.h"
#include "readers/ReadBackground.h"
#include "tests/test_meshes_fixtures.h"

namespace tessary::test {
namespace {

// One level of detail `lod`: a texture group of format 0xF (position,
// normal, colour stored A R G B, texture coordinates) and one triangle.
HodBuilder ColouredMesh(int32_t lod) {
    HodBuilder b;
    b.Typed("NRML", "BMSH", [&](HodBuilder& m) {
        m.LongBE(1400).Long(lod).Long(1);  // nBMSHLength, nLoD, nTextureGroups
        m.Long(1).Long(0xF).Long(3);       // nTexture, format, nNumVertices
        const float corners[3][3] = {{0, 100, 0}, {100, 0, 0}, {0, 0, 100}};
        for (int k = 0; k < 3; ++k) {
            m.Floats({corners[k][0], corners[k][1], corners[k][2], 1});
            m.Floats({0, 0, -1, 0});
            m.Byte(255).Byte(static_cast<uint8_t>(51 * k)).Byte(255).Byte(0);  // alpha, red, green, blue
            m.Floats({0.5f * k, 0.25f});
        }
        m.Short(1).Short(0x202).Short(0).Long(3).Short(0).Short(1).Short(2);
    });
    return b;
}

TEST(BackgroundObj, VerticesCarryTheirColoursBesideTheirMaterialFile) {
    MeshRun r(ColouredMesh(0));
    r.h.options.extractObjects = true;
    FillTextureGroups(r.h.model.textures, 2);
    r.chunk = r.h.Enter();
    const BMSHRecord mesh = ReadBackgroundMesh(r.h.ctx, r.chunk);
    ExportBackgroundMesh(r.h.ctx, mesh, 3, r.h.model.textures);
    EXPECT_EQ(FilesIn(r.dir.path()), (std::vector<std::string>{"fixture_background3_lod0.mtl", "fixture_background3_lod0.obj"}));
    EXPECT_EQ(r.File("fixture_background3_lod0.obj"),
              Join({kObjHeader,
                    {"mtllib fixture_background3_lod0.mtl", "", "g group1", "usemtl e1",
                     "v 0 100 0 0 1 0", "vt 0 0.75", "vn 0 0 -1",
                     "v 100 0 0 0.2 1 0", "vt 0.5 0.75", "vn 0 0 -1",
                     "v 0 0 100 0.4 1 0", "vt 1 0.75", "vn 0 0 -1",
                     "f 1/1/1 2/2/2 3/3/3"}}));
    EXPECT_EQ(r.File("fixture_background3_lod0.mtl"), Join({kMtlHeader, MtlEntry("e1", ".\\e1[0].BMP")}));
}

TEST(BackgroundObj, OnlyTheChosenLevelAndWithoutTexturesNoMaterialFile) {
    for (const int32_t lod : {0, 1}) {
        SCOPED_TRACE(lod);
        MeshRun r(ColouredMesh(lod));
        r.h.options.extractObjects = true;
        r.chunk = r.h.Enter();
        const BMSHRecord mesh = ReadBackgroundMesh(r.h.ctx, r.chunk);
        ExportBackgroundMesh(r.h.ctx, mesh, 1, r.h.model.textures);
        EXPECT_EQ(FilesIn(r.dir.path()),
                  lod == 0 ? std::vector<std::string>{"fixture_background1_lod0.obj"} : std::vector<std::string>{});
        if (lod == 0) {
            EXPECT_EQ(r.File("fixture_background1_lod0.obj").at(6), "g group1");
        }
    }
}

}  // namespace
}  // namespace tessary::test
