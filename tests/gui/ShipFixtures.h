#pragma once

// The small HOD files the window's tests open, written with the byte builder
// so that every field shows.

#include <string_view>

#include "tests/HodBuilder.h"
#include "tests/test_core_fixtures.h"
#include "tests/test_structure_fixtures.h"
#include "tests/test_textures_fixtures.h"

namespace tessary::test {

// The head of every HOD file and nothing after it: the walk reads the three
// chunks and ends at the end of the file, which has no owner chunk.
inline HodBuilder HeadOnly(std::string_view modelName = "Test Model") {
    HodBuilder b;
    b.Start(modelName).EndHVMD();
    return b;
}

// A ship of one mesh of one level (the triangle "mult" on the joint "Hull"),
// two joints Root > Hull and the owner `owner`; with `textured`, also a
// material whose texture (4 x 4, DXT5, "Hull[1]") the hull wears.
inline HodBuilder SmallShip(std::string_view owner = "Owner", bool textured = false) {
    HodBuilder b;
    b.Start("Frigate");
    if (textured) {
        AddSTAT(b, "hw2Shader", "ship", {{5, 4, 0, "$diffuse"}});
        AddSmallDXT5(b, "Hull[1]");
    }
    OneTriangleHull(b, {0});
    b.EndHVMD();
    Dtrm(b, 2, [](HodBuilder& h) {
        Joint(h, "Root", "");
        Joint(h, "Hull", "Root", 0.5f);
    });
    Info(b, owner);
    return b;
}

inline HodBuilder TexturedShip() { return SmallShip("Owner", true); }

}  // namespace tessary::test
