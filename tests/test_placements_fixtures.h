#pragma once

// A small ship with every kind of structure chunk, for the tests of where
// the structure stands and of the preview's overlays: joints (one of scale 0),
// an engine shape and burn, a glow form, navigation lights, dock paths, a
// marker and a collision form.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "model/Geometry.h"
#include "tests/HodBuilder.h"
#include "tests/test_structure_fixtures.h"

namespace tessary::test {

inline void Double(HodBuilder& b, double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    for (int i = 0; i < 8; ++i) b.Byte(static_cast<uint8_t>(bits >> (8 * i)));
}

// A joint record with the given offset, scale and rotation (radians about X, Y, Z).
inline void JointAt(HodBuilder& b, std::string_view name, std::string_view parent, Vec3 offset,
                    Vec3 scale = {1, 1, 1}, Vec3 rotation = {0, 0, 0}) {
    b.Name(name);
    if (parent.empty())
        b.Long(0);
    else
        b.Name(parent);
    b.Floats({offset[0], offset[1], offset[2]});  // Offset
    b.Floats({rotation[0], rotation[1], rotation[2]});  // Rotation
    b.Floats({scale[0], scale[1], scale[2]});     // Scale
    b.Floats({0, 0, 0});                          // Shear
    b.Byte(0).Byte(0).Byte(0);                    // ByteData
}

// The whole structure of a small ship, in the order real files hold it;
// `meshes` writes the chunks of FORM HVMD.
inline HodBuilder StructureModel(const HodBuilder::Body& meshes = [](HodBuilder&) {}) {
    HodBuilder b;
    b.Start();
    meshes(b);
    b.EndHVMD();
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
                c.Long(2).Long(1);                        // nNumCoords, the value real files hold before the points
                c.Floats({0, 0, 0}).Floats({2.5f, 0, 0});  // the points
            });
            d.Typed("FORM", "GLOW", [](HodBuilder& f) {
                f.Typed("NRML", "INFO", [](HodBuilder& i) {
                    i.LongBE(1000).Name("Glow1").Name("Nozzle").Long(0);  // nUnknown1, name, parent, nLevel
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

}  // namespace tessary::test
