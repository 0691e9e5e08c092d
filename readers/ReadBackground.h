#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/LoadContext.h"
#include "readers/MeshRecords.h"

namespace tessary {

// The meshes and lights of background models.

// The bytes of a background vertex, from its format's bits: position (0x1,
// 16 bytes), normal (0x2, 16), colour (0x4, 4), texture coordinates (0x8, 8),
// tangent (0x2000, 12) and binormal (0x4000, 12); 0x10 adds nothing. -1 for a
// format with other bits.
int64_t BackgroundVertexSize(int32_t format);

// One NRML BMSH of a FORM BGMS: a level of detail laid out as a MULT mesh's
// level, its vertices sized by BackgroundVertexSize. The stream stands after
// the chunk's typed header.
BMSHRecord ReadBackgroundMesh(LoadContext& ctx, const Chunk& chunk);

// One light of a LITE chunk.
struct LiteLight {
    int32_t nNameLength = 0;
    std::string sName;
    int32_t nType = 0;  // 0 ambient, 2 directional (as the lights' names say)
    std::array<float, 3> Position{};
    std::array<float, 3> Colour{};
    std::array<float, 3> SecondColour{};
    int32_t nUnknown1 = 0;
    int32_t nUnknown2 = 0;
    std::span<const uint8_t> nameBytes;  // the name as it stands, its zero bytes included
};

struct LiteRecord {
    std::string sLITE;
    int32_t nLength = 0;
    int32_t nNumLights = 0;
    std::vector<LiteLight> lights;
    int64_t offset = 0;  // where its chunk starts in the file
};

// The text of a light's kind: "ambient", "directional" or "kind N".
std::string LightKindText(int32_t nType);

// A LITE chunk: its lights, each listed. The stream stands after the chunk header.
LiteRecord ReadLITE(LoadContext& ctx, const Chunk& chunk);

}  // namespace tessary
