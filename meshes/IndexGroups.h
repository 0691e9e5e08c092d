#pragma once

#include <cstdint>

#include "core/LoadContext.h"
#include "meshes/ObjExport.h"

namespace tessary {

// Index-group types.
constexpr int16_t kTriangleList = 0x202;
constexpr int16_t kTriangleFan = 0x205;
constexpr int16_t kTriangleStrip = 0x206;

struct IndexGroupsRead {
    int32_t nMaxIndex = 0;        // largest index read, before the offset
    int32_t nIndexGroupAfter = 0;  // the group counter after its loop: the count + 1
};

// Reads the index groups of one texture group into ctx.tables.meshes.indexGroups,
// numbering vertices from nVertexBase + 1, and writes a face line per triangle
// to `faces` when it is given.
IndexGroupsRead ReadIndexGroups(LoadContext& ctx, int32_t nVertexBase, ObjWriter* faces);

}  // namespace tessary
