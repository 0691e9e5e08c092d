#pragma once

// Whole model files for the batch tests and the batch benchmark, written
// field by field with HodBuilder (no GoogleTest here: the benchmark uses it too).

#include <cstdint>
#include <string>

#include "tests/HodBuilder.h"

namespace tessary::test {

// A turret as mods have many of: FORM VERS, FORM NAME, FORM HVMD with one
// DXT5 texture "turret.psd[0]" of one 4 x 4 level (its 16 bytes all
// `textureFill`, so variants of one turret write files of the same names
// and different bytes), then one NRML MULT "Hull" of one level with one
// texture group of `vertices` vertices and a triangle list over them, FORM
// DTRM with the joints Root and Hull, and FORM INFO with the owner "Owner".
inline HodBuilder TurretModel(uint8_t textureFill = 0xA5, int32_t vertices = 3) {
    HodBuilder b;
    b.Start("Turret");
    b.Chunk("LMIP", [&](HodBuilder& c) {
        c.Name("turret.psd[0]").Id("DXT5").Long(1);  // name, format, nMIPLevels
        c.Long(4).Long(4);                            // the level's width and height
        for (int i = 0; i < 16; ++i) c.Byte(textureFill);
    });
    b.Typed("NRML", "MULT", [&](HodBuilder& c) {
        c.LongBE(0);  // nMULTLength
        c.Name("hull mesh").Name("Hull");
        c.Long(1);  // nNumBMSH
        c.Typed("NRML", "BMSH", [&](HodBuilder& m) {
            m.LongBE(0);           // nBMSHLength
            m.Long(0).Long(1);     // nLoD, nTextureGroups
            m.Long(0).Long(0x1B);  // nTexture, the vertex format
            m.Long(vertices);
            for (int32_t v = 0; v < vertices; ++v)
                m.Floats({float(v), float(v % 7), float(textureFill), 1, 0, 1, 0, 0, 0.5f, 0.25f});
            const int32_t triangles = vertices / 3;
            m.Short(1);                                         // nIndexGroups
            m.Short(0x202).Short(0).Long(triangles * 3);        // a triangle list
            for (int32_t i = 0; i < triangles * 3; ++i) m.Short(static_cast<int16_t>(i));
        });
    });
    b.EndHVMD();
    b.Typed("FORM", "DTRM", [](HodBuilder& d) {
        d.Chunk("HIER", [](HodBuilder& h) {
            h.Long(2);
            for (const char* name : {"Root", "Hull"}) {
                h.Name(name);
                if (std::string(name) == "Root")
                    h.Long(0);  // no parent
                else
                    h.Name("Root");
                h.Floats({0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0});  // offset, rotation, scale, shear
                h.Byte(0).Byte(0).Byte(0);
            }
        });
    });
    b.Typed("FORM", "INFO", [](HodBuilder& f) { f.Chunk("OWNR", [](HodBuilder& o) { o.Name("Owner"); }); });
    return b;
}

}  // namespace tessary::test
