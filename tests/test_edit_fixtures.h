#pragma once

// A ship with a record of every kind an edit changes, written with the byte
// builder so that every field shows: two materials and textures, a mesh,
// joints Root > Gun > nl1, an engine shape, burn and bounding points, a
// navigation light, a dock path of two points, a marker, a glow, collision
// and battle-scar mesh and the owner.

#include "tests/HodBuilder.h"
#include "tests/test_structure_fixtures.h"
#include "tests/test_textures_fixtures.h"

namespace tessary::test {

inline void EditJoint(HodBuilder& b, std::string_view name, std::string_view parent, float x) {
    b.Name(name);
    if (parent.empty())
        b.Long(0);
    else
        b.Name(parent);
    b.Floats({x, 2, 3}).Floats({0, 0.5f, 0}).Floats({1, 1, 1}).Floats({0, 0, 0});
    b.Byte(1).Byte(2).Byte(255);
}

inline HodBuilder EditableShip() {
    HodBuilder b;
    b.Start("Edited Ship");
    b.Typed("NRML", "STAT", [](HodBuilder& m) {
        m.Long(0).Name("hw2Shader").Name("ship").Long(2);  // nUnknown1, name, shader, layers
        m.Long(5).Long(4).Long(0).Name("$diffuse");        // nUnknown1, nUnknown2, texture, name
        m.Long(5).Long(4).Long(1).Name("$glow");
    });
    AddSmallDXT5(b, "hull[0]");
    AddSmallDXT5(b, "glow[0]");
    b.Typed("NRML", "MULT", [](HodBuilder& m) {
        m.LongBE(1400).Name("hull").Name("Root").Long(0);  // nMULTLength, sMULTName, the joint, no levels
    });
    b.EndHVMD();
    b.Typed("FORM", "DTRM", [](HodBuilder& d) {
        d.Chunk("HIER", [](HodBuilder& h) {
            h.Long(3);
            EditJoint(h, "Root", "", 0);
            EditJoint(h, "Gun", "Root", 4);
            EditJoint(h, "nl1", "Gun", 8);
        });
        d.Chunk("ETSH", [](HodBuilder& c) {
            c.Name("Shape1").Name("Gun");
            c.Long(2).Floats({1, 0, 0}).Floats({0, 1, 0});
        });
        d.Chunk("BURN", [](HodBuilder& c) {
            c.Name("Burn1").Name("Gun");
            c.Long(2).Floats({0, 0, 0}).Floats({2.5f, 0, 0});  // nNumCoords, Coords
            c.Float(1);                                        // nUnknown1
        });
        d.Chunk("BNDV", [](HodBuilder& c) {
            c.Name("Bounds1").Name("Root");
            c.Long(1).Floats({3, 3, 3}).Long(7);  // nNumCoords, Coords, nUnknown1
        });
        Navl(d, {"nl1"});
        d.Chunk("DOCK", [](HodBuilder& c) {
            c.Long(1);                                    // nNumDockPaths
            c.Name("Path1").Name("Gun");                  // sName, sAttach
            c.Long(6).Long(9).Long(1).Long(0).Long(99);   // nUnknown1..5 (9 values a point)
            c.Name("Fighter").Long(0).Name("");           // sCanDockList, nUnknown6, sShareList
            c.Long(2);                                    // nNumPathPoints
            for (float z : {0.0f, 100.0f}) {
                c.Floats({0, 0, z}).Floats({0, -3.5f, 0});             // Position, Angle
                c.Long(1).Float(5).Long(0).Float(z / 2).Long(1).Long(1).Long(0).Long(0).Long(1);
            }
        });
        Marker(d, "marker1", [](HodBuilder& k) { k.Chunk("KEYF", [](HodBuilder& x) { x.Long(0); }); });
        Glow(d, "Glow1");
        Cold(d, "Root");
        Bsrm(d, "Root");
    });
    Info(b, "Owner");
    return b;
}

}  // namespace tessary::test
