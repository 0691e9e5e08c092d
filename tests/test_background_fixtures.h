#pragma once

// A background built field by field: one mesh of three coloured vertices,
// a FORM BGSG of textured stars and a NRML STRF of point stars after its
// meshes' form, as the real files hold them.

#include <array>

#include "tests/HodBuilder.h"
#include "tests/test_structure_fixtures.h"

namespace tessary::test {

// One star: its place, colour (red, green, blue) and size.
inline void StarBytes(HodBuilder& b, std::array<float, 3> at, std::array<float, 3> colour, float size) {
    b.Floats({at[0], at[1], at[2]}).Floats({colour[0], colour[1], colour[2]}).Float(size);
}

inline void PointStars(HodBuilder& b) {
    b.Typed("NRML", "STRF", [](HodBuilder& c) {
        c.LongBE(1000);  // nVersion, stored as the chunk lengths are
        c.Long(2);       // nNumStars
        StarBytes(c, {0, 95, 0}, {0.5f, 0.25f, 1}, 3.2f);
        StarBytes(c, {-95, 0, 0}, {0.9f, 0.9f, 0.9f}, 40);
    });
}

inline void TexturedStars(HodBuilder& b) {
    b.Typed("FORM", "BGSG", [](HodBuilder& f) {
        f.Long(7).Raw("B02.tga");  // nNameLength, sTexture (no zero byte, as in the real files)
        f.Long(1);                 // nNumStars
        StarBytes(f, {0, 0, 95}, {1, 0.5f, 0}, 12);
    });
}

// `extra` adds chunks after the star fields, before FORM INFO.
inline HodBuilder StarryBackground(const HodBuilder::Body& extra = {}) {
    HodBuilder b;
    b.Typed("FORM", "VERS", [](HodBuilder& c) { c.Long(1000); });
    b.Typed("NRML", "BGLT", [](HodBuilder& c) { c.Long(0); });
    b.Typed("FORM", "BGMS", [](HodBuilder& f) {
        f.Typed("NRML", "BMSH", [](HodBuilder& m) {
            m.LongBE(1400).Long(0).Long(1);  // nBMSHLength, nLoD, nTextureGroups
            m.Long(0).Long(0x5).Long(3);     // nTexture, format: position and colour, three vertices
            m.Floats({100, 0, 0, 1}).Byte(0).Byte(10).Byte(20).Byte(30);  // colour stored A R G B
            m.Floats({0, 100, 0, 1}).Byte(255).Byte(40).Byte(50).Byte(60);
            m.Floats({0, 0, 100, 1}).Byte(1).Byte(0).Byte(0).Byte(0);
            m.Short(1).Short(0x202).Short(0).Long(3).Short(0).Short(1).Short(2);  // one triangle list
        });
    });
    TexturedStars(b);
    PointStars(b);
    if (extra) extra(b);
    Info(b, "Owner");
    return b;
}

}  // namespace tessary::test
