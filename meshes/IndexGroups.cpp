/*
 * Turns the raw 16-bit indices of one texture group into triangles with 1-based vertex numbers
 * and, when a writer is given, into face lines. Each index group goes through the same steps: read
 * its header, copy its indices, find the largest, add the vertex offset, then assemble by kind.
 * The largest raw index goes back to the mesh reader, which uses it to move the offset for the
 * next texture group. The table is overwritten by each call.
 */
#include "meshes/IndexGroups.h"

#include <bit>
#include <cstring>

#include "core/DebugLog.h"

namespace tessary {

namespace {

// Reads index i as two little-endian bytes. Only hosts of another byte order call it, hence
// maybe_unused.
[[maybe_unused]] int16_t IndexAt(const uint8_t* p, int32_t i) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[2 * i] | (p[2 * i + 1] << 8)));
}

}  // namespace

IndexGroupsRead ReadIndexGroups(LoadContext& ctx, int32_t nVertexBase, ObjWriter* faces) {
    HodStream& in = ctx.fileNo;
    IndexGroupsRead result;
    const int16_t nIndexGroups = in.ReadInteger();
    DebugPrint(ctx, "Index Groups=", nIndexGroups);
    const int32_t count = nIndexGroups > 0 ? nIndexGroups : 0;
    // Eight bytes is one group's header: two 16-bit fields and a 32-bit count.
    in.RequireRecords(count, 8, "nIndexGroups");
    auto& groups = ctx.tables.meshes.indexGroups;
    groups.resize(static_cast<size_t>(count));  // the triangle tables keep their room
    std::vector<int16_t> offsetIndexes;

    for (IndexGroup& group : groups) {
        group.Triangles.clear();
        group.nType = in.ReadInteger();
        group.nUnknown = in.ReadInteger();
        group.nNumIndexes = in.ReadLong();
        const bool triangles =
            group.nType == kTriangleList || group.nType == kTriangleStrip || group.nType == kTriangleFan;
        const int32_t n = group.nNumIndexes > 0 ? group.nNumIndexes : 0;
        if (!triangles) {
            // A kind we do not assemble: its indices are still passed over.
            in.Skip(2 * static_cast<int64_t>(n));
            continue;
        }
        in.CheckCount16(n, "nNumIndexes");
        const uint8_t* raw = in.ReadBytes(2 * static_cast<int64_t>(n)).data();
        offsetIndexes.resize(static_cast<size_t>(n));
        int16_t* x = offsetIndexes.data();
        if constexpr (std::endian::native == std::endian::little) {
            // An empty vector may give a null pointer, which memcpy must not get even for zero
            // bytes.
            if (n > 0) std::memcpy(x, raw, 2 * static_cast<size_t>(n));
        } else {
            for (int32_t i = 0; i < n; ++i) x[i] = IndexAt(raw, i);
        }
        int32_t groupMax = INT16_MIN;
        for (int32_t i = 0; i < n; ++i) groupMax = x[i] > groupMax ? x[i] : groupMax;
        // Taken before the offset is added, since the caller counts in raw indices.
        if (groupMax > result.nMaxIndex) result.nMaxIndex = groupMax;
        // With a base of 100, index 32666 becomes 32767 and still fits; 32667 fails here instead
        // of wrapping to a negative number below.
        if (n > 0 && groupMax + nVertexBase + 1 > INT16_MAX)
            in.Fail("overflow: vertex number " + std::to_string(groupMax + nVertexBase + 1) + " (index " +
                    std::to_string(groupMax) + " + " + std::to_string(nVertexBase) + " + 1) exceeds 32767");
        for (int32_t i = 0; i < n; ++i) x[i] = static_cast<int16_t>(x[i] + nVertexBase + 1);
        std::vector<Triangle>& t = group.Triangles;
        if (group.nType == kTriangleList) {
            // n / 3 rounded to the nearest: a remainder of 2 asks for one more
            // triangle than the indices hold.
            if (n % 3 == 2)
                in.Fail("triangle list of " + std::to_string(n) + " indices: triangle " + std::to_string(n / 3 + 1) +
                        " reaches past its last index");
            // The remainder is 0 or 1 here: 7 indices give two triangles and the seventh is
            // unused.
            t.resize(static_cast<size_t>(n / 3));
            for (size_t k = 0; k < t.size(); ++k) t[k] = {x[3 * k], x[3 * k + 1], x[3 * k + 2]};
        } else if (group.nType == kTriangleStrip) {
            // Five indices give three triangles, from positions (0,1,2), (3,2,1) and (2,3,4).
            t.resize(static_cast<size_t>(n > 2 ? n - 2 : 0));
            // Every second triangle of a strip is turned round to keep the winding.
            for (size_t k = 0; k < t.size(); ++k)
                t[k] = k % 2 == 0 ? Triangle{x[k], x[k + 1], x[k + 2]} : Triangle{x[k + 2], x[k + 1], x[k]};
        } else {
            // A fan: every triangle starts at the first index.
            t.resize(static_cast<size_t>(n > 2 ? n - 2 : 0));
            for (size_t k = 0; k < t.size(); ++k) t[k] = {x[0], x[k + 1], x[k + 2]};
        }
        if (faces)
            for (const Triangle& triangle : t) faces->Face(triangle);
        if (group.nType == kTriangleList) DebugPrint(ctx, in.Position());
    }
    result.nIndexGroupAfter = count + 1;
    return result;
}

}  // namespace tessary
