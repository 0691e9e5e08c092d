#pragma once

// Whole small files for the tests of the load and of the command line.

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

}  // namespace tessary::test
