#pragma once

// Pieces of the structure chunks for fixtures, written with the byte builder
// so that every field shows.

#include <string>
#include <string_view>
#include <vector>

#include "tests/HodBuilder.h"

namespace tessary::test {

// A joint record: name, parent (an empty parent is stored as count 0), then
// offset, rotation, scale, shear and three bytes.
inline void Joint(HodBuilder& b, std::string_view name, std::string_view parent, float x = 0) {
    b.Name(name);
    if (parent.empty())
        b.Long(0);
    else
        b.Name(parent);
    b.Floats({x, 2, 3});         // Offset
    b.Floats({0, 0.5f, 0});      // Rotation
    b.Floats({1, 1, 1});         // Scale
    b.Floats({0, 0, 0});         // Shear
    b.Byte(1).Byte(2).Byte(255); // ByteData
}

// FORM DTRM with its HIER chunk; `rest` writes the chunks after the joints.
inline void Dtrm(HodBuilder& b, int32_t numJoints, const HodBuilder::Body& joints,
                 const HodBuilder::Body& rest = [](HodBuilder&) {}) {
    b.Typed("FORM", "DTRM", [&](HodBuilder& d) {
        d.Chunk("HIER", [&](HodBuilder& h) {
            h.Long(numJoints);
            joints(h);
        });
        rest(d);
    });
}

// A light record.
inline void Light(HodBuilder& b, std::string_view name, std::initializer_list<float> colour) {
    b.Name(name);
    b.Long(7);                 // nUnknown2
    b.Floats({1, 2, 3});       // Coords
    b.Name("default");         // sType
    b.Floats(colour);          // Colour
    b.Float(0.25f);            // fUnknown3
    b.Short(1);                // nUnknown4
}

// An NRML NAVL chunk with the given lights.
inline void Navl(HodBuilder& b, const std::vector<std::string>& names) {
    b.Typed("NRML", "NAVL", [&](HodBuilder& c) {
        c.LongBE(3);  // nUnknown1
        c.Long(static_cast<int32_t>(names.size()));
        for (const std::string& n : names) Light(c, n, {1, 1, 1, 1});
    });
}

// FORM INFO with one OWNR chunk.
inline void Info(HodBuilder& b, std::string_view owner) {
    b.Typed("FORM", "INFO", [&](HodBuilder& f) { f.Chunk("OWNR", [&](HodBuilder& o) { o.Name(owner); }); });
}

// A triangle block body as COLD and BSRM hold it: vertices, then indexes.
inline void TriangleBody(HodBuilder& b, int32_t numVertices, int32_t numIndexes, int32_t triangleBytes) {
    b.Long(numVertices);
    for (int32_t i = 0; i < numVertices; ++i) b.Floats({float(i), 0, 1});
    b.Long(numIndexes);
    b.Zeros(static_cast<size_t>(triangleBytes));
}

}  // namespace tessary::test
