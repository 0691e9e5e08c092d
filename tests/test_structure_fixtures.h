#pragma once

// Pieces of the structure chunks for fixtures, written with the byte builder
// so that every field shows, and a whole model around a FORM DTRM for the
// tests that load it.

#include <algorithm>
#include <cstdint>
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

// FORM INFO with one OWNR chunk.
inline void Info(HodBuilder& b, std::string_view owner) {
    b.Typed("FORM", "INFO", [&](HodBuilder& f) { f.Chunk("OWNR", [&](HodBuilder& o) { o.Name(owner); }); });
}

// A background's file: version 1000, its light value and a FORM BGMS.
inline HodBuilder Background() {
    HodBuilder b;
    b.Typed("FORM", "VERS", [](HodBuilder& c) { c.Long(1000); });
    b.Typed("FORM", "NAME", [](HodBuilder& c) { c.Raw("Homeworld2 Background Mesh File"); });
    b.Typed("NRML", "BGLT", [](HodBuilder& c) { c.Long(1); });
    b.Typed("FORM", "BGMS", [](HodBuilder&) {});
    Info(b, "Owner");
    return b;
}

// The lights of a background: FORM HVMD with a LITE chunk and no mesh, an
// empty FORM DTRM.
inline HodBuilder BackgroundLights() {
    HodBuilder b;
    b.Start("Lights");
    b.Chunk("LITE", [](HodBuilder& c) {
        c.Long(1);  // nNumLights
        c.Name("Sun");
        c.Long(2);  // directional
        c.Floats({1, 2, 3});  // Position
        c.Floats({1, 1, 1});  // Colour
        c.Floats({0, 0, 0});  // SecondColour
        c.Long(0).Long(0);
    });
    b.EndHVMD();
    b.Typed("FORM", "DTRM", [](HodBuilder&) {});
    Info(b, "Owner");
    return b;
}

// A whole model around one FORM DTRM: FORM VERS, FORM NAME, an empty FORM
// HVMD, the DTRM form (a root joint "Root" and `rest`) and FORM INFO with the
// owner "Owner". The offsets say where the forms stand.
struct DtrmModel {
    HodBuilder b;
    int64_t dtrmAt = 0;  // offset of FORM DTRM
    int64_t infoAt = 0;  // offset of FORM INFO: the end of FORM DTRM

    // A position or offset relative to FORM DTRM, as a log line.
    std::string At(int64_t fromDtrm) const { return std::to_string(dtrmAt + fromDtrm); }
};

inline DtrmModel ModelWithDtrm(const HodBuilder::Body& rest, int32_t numJoints = 1,
                               const HodBuilder::Body& joints = [](HodBuilder& h) { Joint(h, "Root", ""); }) {
    DtrmModel m;
    m.b.Start().EndHVMD();
    m.dtrmAt = static_cast<int64_t>(m.b.Size());
    Dtrm(m.b, numJoints, joints, rest);
    m.infoAt = static_cast<int64_t>(m.b.Size());
    Info(m.b, "Owner");
    return m;
}

// The lines from the first one equal to `first` through the first one equal
// to `last` after it; empty when either is missing.
inline std::vector<std::string> Lines(const std::vector<std::string>& log, const std::string& first,
                                      const std::string& last) {
    const auto from = std::find(log.begin(), log.end(), first);
    if (from == log.end()) return {};
    const auto to = std::find(from, log.end(), last);
    if (to == log.end()) return {};
    return std::vector<std::string>(from, to + 1);
}

inline long Count(const std::vector<std::string>& log, const std::string& line) {
    return std::count(log.begin(), log.end(), line);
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

// A DOCK chunk of one path with no points.
inline void Dock(HodBuilder& b, std::string_view path) {
    b.Chunk("DOCK", [&](HodBuilder& c) {
        c.Long(1);                                      // nNumDockPaths
        c.Name(path).Name("Root");                      // sName, sAttach
        c.Long(6).Long(11).Long(1).Long(0).Long(99);    // nUnknown1..5
        c.Name("Fighter");                              // sCanDockList
        c.Long(0).Name("");                             // nUnknown6, sShareList
        c.Long(0);                                      // nNumPathPoints
    });
}

// A marker as real files hold it: FORM MRKR { NRML HEAD { ... } FORM KEYF {
// `keyFrames` } }; no FORM KEYF when `keyFrames` is null.
inline void Marker(HodBuilder& b, std::string_view name, const HodBuilder::Body& keyFrames = [](HodBuilder&) {}) {
    b.Typed("FORM", "MRKR", [&](HodBuilder& m) {
        m.Typed("NRML", "HEAD", [&](HodBuilder& h) {
            h.Long(1).Name(name).Name("Root");  // nUnknown1, sName, sParent
            h.Zeros(56);                        // the block of the marker's fields
        });
        if (keyFrames) m.Typed("FORM", "KEYF", keyFrames);
    });
}

// A glow form: `format` is the texture group's vertex format, `vertexBytes`
// the size each vertex is written with, `triangleBytes` the index bytes
// (zeros, or `corners` when given).
inline void Glow(HodBuilder& b, std::string_view name, int32_t format = 0x1B, int32_t numVertices = 1,
                 int32_t vertexBytes = 40, int32_t numIndexes = 3, int32_t triangleBytes = 6,
                 const std::vector<int16_t>& corners = {}) {
    b.Typed("FORM", "GLOW", [&](HodBuilder& f) {
        f.Typed("NRML", "INFO", [&](HodBuilder& i) {
            i.LongBE(1000);  // nUnknown1
            i.Name(name).Name("Nozzle");
            i.Long(0);       // nUnknown2
        });
        f.Typed("NRML", "BMSH", [&](HodBuilder& m) {
            m.LongBE(1400);  // nUnknown3
            m.Long(0).Long(1).Long(0).Long(format);  // nLoD, nTextureGroups, nTexture, nUnknown
            m.Long(numVertices);
            for (int32_t v = 0; v < numVertices; ++v) {
                m.Floats({float(v), 1, 2, 1, 0, 1, 0, 0, 0.5f, 0.25f});
                m.Zeros(static_cast<size_t>(vertexBytes - 40));
            }
            m.Short(1).Short(514).Short(0).Long(numIndexes);  // nIndexGroups, nType, nUnknown4, nNumIndexes
            if (corners.empty()) m.Zeros(static_cast<size_t>(triangleBytes));
            for (int16_t c : corners) m.Short(c);
        });
    });
}

// A triangle block body as COLD and BSRM hold it: vertices, then indexes
// (`triangleBytes` of zeros, or `corners` when given).
inline void TriangleBody(HodBuilder& b, int32_t numVertices, int32_t numIndexes, int32_t triangleBytes,
                         const std::vector<int16_t>& corners = {}) {
    b.Long(numVertices);
    for (int32_t i = 0; i < numVertices; ++i) b.Floats({float(i), 0, 1});
    b.Long(numIndexes);
    if (corners.empty()) b.Zeros(static_cast<size_t>(triangleBytes));
    for (int16_t c : corners) b.Short(c);
}

// A collision form: name, then plain BBOX, BSPH and TRIS chunks.
inline void Cold(HodBuilder& b, std::string_view name, int32_t numIndexes = 3, int32_t triangleBytes = 6,
                 const std::vector<int16_t>& corners = {}) {
    b.Typed("FORM", "COLD", [&](HodBuilder& f) {
        f.Name(name);
        f.Chunk("BBOX", [](HodBuilder& x) { x.Floats({-1, -2, -3}).Floats({1, 2, 3}); });
        f.Chunk("BSPH", [](HodBuilder& x) { x.Floats({0, 0.5f, 0, 4}); });
        f.Chunk("TRIS", [&](HodBuilder& t) { TriangleBody(t, 3, numIndexes, triangleBytes, corners); });
    });
}

// A bounded part: `trisIndexes` and `trisBytes` give the TRIS block's index
// count and the bytes of triangles written; `ssubLength` is the SSUB chunk's
// length, its indexes written as zeros to fill it.
inline void Bsrm(HodBuilder& b, std::string_view name, int32_t trisIndexes = 3, int32_t trisBytes = 6,
                 int32_t ssubLength = 22, const std::vector<int16_t>& trisCorners = {}) {
    b.Typed("FORM", "BSRM", [&](HodBuilder& f) {
        f.Typed("NRML", "DESC", [&](HodBuilder& d) {
            d.LongBE(1000);  // nUnknown1
            d.Name(name).Name("Root");
            d.Long(1);       // nUnknown2
        });
        f.Typed("NRML", "BBOX", [](HodBuilder& x) { x.LongBE(1000).Floats({-1, -1, -1}).Floats({1, 1, 1}); });
        f.Typed("NRML", "BSPH", [](HodBuilder& x) { x.LongBE(16).Floats({0, 0, 0, 2}); });
        f.Typed("NRML", "TRIS", [&](HodBuilder& t) {
            t.Long(0);
            TriangleBody(t, 2, trisIndexes, trisBytes, trisCorners);
        });
        f.Typed("NRML", "VNRM", [](HodBuilder& t) {
            t.Long(0);
            TriangleBody(t, 1, 9, 18);
        });
        f.Id("NRML").LongBE(ssubLength).Id("SSUB").Long(0).Long(1).Long(2).Long(3);  // nValue, nFlags
        f.Zeros(static_cast<size_t>(std::max(ssubLength - 20, 0)));
    });
}

}  // namespace tessary::test
