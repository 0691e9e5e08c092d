#pragma once

// Fixture pieces shared by the texture and material tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "readers/ReadLMIP.h"
#include "tests/HodBuilder.h"
#include "tests/TestSupport.h"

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

// Closes FORM HVMD and ends the file as real files do, with FORM INFO and
// its owner, so that a whole-file load ends with "EOF".
inline void EndModel(HodBuilder& b) {
    b.EndHVMD();
    b.Typed("FORM", "INFO", [](HodBuilder& c) { c.Chunk("OWNR", [](HodBuilder& o) { o.Name("Tester"); }); });
}

// Reads the LMIP chunks laid end to end from the start of the harness's bytes
// into `h.model.textures`, each by its own ReadLMIP, then lists them against
// `h.model.materials`, as the walk does after the last texture.
inline TextureTables& ReadTextureChunks(ReaderHarness& h) {
    TextureTables& tt = h.model.textures;
    for (int64_t at = 0; at < h.stream.Size();) {
        const Chunk c = h.Enter(at);
        tt.LMIP.push_back(ReadLMIP(h.ctx, c, static_cast<int32_t>(tt.LMIP.size()) + 1));
        EXPECT_EQ(h.stream.Offset(), c.end) << "the read of the LMIP chunk at " << at << " ends at its end";
        at = c.end;
    }
    tt.nNumLMIP = static_cast<int32_t>(tt.LMIP.size());
    ListTextures(h.ctx, tt);
    return tt;
}

}  // namespace tessary::test
