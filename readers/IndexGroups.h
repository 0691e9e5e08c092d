#pragma once

#include <cstdint>
#include <vector>

#include "base/LoadContext.h"
#include "readers/MeshRecords.h"

namespace tessary {

// Index-group types.
constexpr int16_t kTriangleList = 0x202;
constexpr int16_t kTriangleFan = 0x205;
constexpr int16_t kTriangleStrip = 0x206;

inline bool IsTriangleGroup(int16_t nType) {
    return nType == kTriangleList || nType == kTriangleStrip || nType == kTriangleFan;
}

// Reads the index groups of one texture group into `group`: each group's
// indices as a view of the file's bytes, and the largest index of the
// triangle groups. Logs "Index Groups=" and the position after each list.
void ReadIndexGroups(LoadContext& ctx, TextureGroupRecord& group);

// Calls `triangle(a, b, c)` for each triangle of an index group, with the
// indices as stored, in face-line order: lists by three, strips with every
// second triangle turned round to keep the winding, fans from the first index.
template <typename F>
void ForEachTriangle(const IndexGroup& g, F&& triangle) {
    const size_t n = g.IndexCount();
    if (g.nType == kTriangleList) {
        for (size_t k = 0; k + 2 < n; k += 3) triangle(g.Index(k), g.Index(k + 1), g.Index(k + 2));
    } else if (g.nType == kTriangleStrip) {
        for (size_t k = 0; k + 2 < n; ++k) {
            if (k % 2 == 0)
                triangle(g.Index(k), g.Index(k + 1), g.Index(k + 2));
            else
                triangle(g.Index(k + 2), g.Index(k + 1), g.Index(k));
        }
    } else if (g.nType == kTriangleFan) {
        for (size_t k = 0; k + 2 < n; ++k) triangle(g.Index(0), g.Index(k + 1), g.Index(k + 2));
    }
}

}  // namespace tessary
