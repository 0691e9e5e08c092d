#pragma once

// Fixture pieces shared by the texture and material tests.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/HodBuilder.h"

namespace tessary::test {

// One mip level of a fixture: its size and the bytes it stores (each level's
// bytes hold one value, so a test can tell the levels apart in an export).
struct FixtureLevel {
    int32_t width;
    int32_t height;
    int64_t bytes;
    uint8_t fill = 0xA5;
};

// An LMIP chunk: counted name, format, level count, then the levels.
inline void AddLMIP(HodBuilder& b, const std::string& name, const std::string& type,
                    const std::vector<FixtureLevel>& levels) {
    b.Chunk("LMIP", [&](HodBuilder& c) {
        c.Name(name);
        c.Id(type);
        c.Long(static_cast<int32_t>(levels.size()));
        for (const FixtureLevel& l : levels) {
            c.Long(l.width).Long(l.height);
            c.Raw(std::vector<uint8_t>(static_cast<size_t>(l.bytes), l.fill));
        }
    });
}

// A texture of one 4 x 4 DXT5 level (one 16-byte block).
inline void AddSmallDXT5(HodBuilder& b, const std::string& name) { AddLMIP(b, name, "DXT5", {{4, 4, 16}}); }

// One layer of a material: two unknown words, the texture number and its name.
struct FixtureLayer {
    int32_t unknown1;
    int32_t unknown2;
    int32_t textureIndex;
    std::string name;
};

// A material chunk NRML STAT with its name, shader type and layers. `declaredLayers`
// (when not -1) is the layer count written, which may promise more layers than follow.
inline void AddSTAT(HodBuilder& b, const std::string& name, const std::string& type,
                    const std::vector<FixtureLayer>& layers, int32_t declaredLayers = -1) {
    b.Typed("NRML", "STAT", [&](HodBuilder& c) {
        c.Long(0);  // nUnknown1
        c.Name(name);
        c.Name(type);
        c.Long(declaredLayers >= 0 ? declaredLayers : static_cast<int32_t>(layers.size()));
        for (const FixtureLayer& l : layers) c.Long(l.unknown1).Long(l.unknown2).Long(l.textureIndex).Name(l.name);
    });
}

}  // namespace tessary::test
