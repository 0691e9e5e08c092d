#pragma once

// Whole small files for the tests of the load and of the command line.

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "tests/HodBuilder.h"
#include "tests/test_structure_fixtures.h"

namespace tessary::test {

// The smallest whole model, as real files lay it out: FORM VERS, FORM NAME,
// an empty FORM HVMD, FORM DTRM with one joint and whatever `dtrmRest`
// writes after it (nothing when empty), then FORM INFO with the owner
// "Owner". FORM DTRM starts at offset 50, its HIER chunk at 62.
inline HodBuilder SmallModel(const HodBuilder::Body& dtrmRest = [](HodBuilder&) {},
                             std::string_view modelName = "Test Model") {
    HodBuilder b;
    b.Start(modelName).EndHVMD();
    Dtrm(b, 1, [](HodBuilder& h) { Joint(h, "Root", ""); }, [&](HodBuilder& d) {
        if (dtrmRest) dtrmRest(d);
    });
    Info(b, "Owner");
    return b;
}

// A BURN chunk: name, parent, one point and its float.
inline void Burn(HodBuilder& b, std::string_view name, std::string_view parent) {
    b.Chunk("BURN", [&](HodBuilder& c) {
        c.Name(name).Name(parent);
        c.Long(1);               // nNumCoords
        c.Floats({1, 2, 3});     // the point
        c.Float(0.5f);           // nUnknown1
    });
}

// NRML MULT "Hull": one triangle (a texture group of texture 0, vertex
// format 0x1B: position, normal, texture coordinates) at each level of `lods`.
inline void OneTriangleHull(HodBuilder& b, std::initializer_list<int32_t> lods = {0}) {
    b.Typed("NRML", "MULT", [&](HodBuilder& c) {
        c.LongBE(0);  // nMULTLength
        c.Name("mult").Name("Hull");
        c.Long(static_cast<int32_t>(lods.size()));  // nNumBMSH
        for (int32_t lod : lods)
            c.Typed("NRML", "BMSH", [lod](HodBuilder& m) {
                m.LongBE(0);                   // nBMSHLength
                m.Long(lod).Long(1);           // nLoD, texture groups
                m.Long(0).Long(0x1B).Long(3);  // nTexture, format, vertices
                m.Floats({0, 0, 0, 1, 0, 0, 1, 0, 0, 0});
                m.Floats({1, 0, 0, 1, 0, 0, 1, 0, 1, 0});
                m.Floats({0, 1, 0, 1, 0, 0, 1, 0, 0, 1});
                m.Short(1);                       // index groups
                m.Short(0x202).Short(0).Long(3);  // a triangle list of 3 indices
                m.Short(0).Short(1).Short(2);
            });
    });
}

}  // namespace tessary::test
