#include "meshes/IndexGroups.h"

#include "core/DebugLog.h"

namespace tessary {

namespace {

int16_t IndexAt(const uint8_t* p, int32_t i) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[2 * i] | (p[2 * i + 1] << 8)));
}

}  // namespace

IndexGroupsRead ReadIndexGroups(LoadContext& ctx, int32_t nVertexBase, ObjWriter* faces) {
    HodStream& in = ctx.fileNo;
    IndexGroupsRead result;
    const int16_t nIndexGroups = in.ReadInteger();
    DebugPrint(ctx, "Index Groups=", nIndexGroups);
    const int32_t count = nIndexGroups > 0 ? nIndexGroups : 0;
    in.RequireRecords(count, 8, "nIndexGroups");
    auto& groups = ctx.tables.meshes.indexGroups;
    groups.assign(static_cast<size_t>(count), IndexGroup{});
    std::vector<int16_t> offsetIndexes;

    for (IndexGroup& group : groups) {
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
        for (int32_t i = 0; i < n; ++i) {
            const int16_t index = IndexAt(raw, i);
            if (index > result.nMaxIndex) result.nMaxIndex = index;
            const int32_t number = index + nVertexBase + 1;
            if (number > INT16_MAX)
                in.Fail("overflow: vertex number " + std::to_string(number) + " (index " + std::to_string(index) +
                        " + " + std::to_string(nVertexBase) + " + 1) exceeds 32767");
            offsetIndexes[static_cast<size_t>(i)] = static_cast<int16_t>(number);
        }
        const int16_t* x = offsetIndexes.data();
        auto add = [&](int32_t a, int32_t b, int32_t c) {
            group.Triangles.push_back({x[a], x[b], x[c]});
            if (faces) faces->Face(group.Triangles.back());
        };

        if (group.nType == kTriangleList) {
            // n / 3 rounded to the nearest: a remainder of 2 asks for one more
            // triangle than the indices hold.
            const int32_t numTriangles = (n + 1) / 3;
            group.Triangles.reserve(static_cast<size_t>(numTriangles));
            for (int32_t k = 0; k < numTriangles; ++k) {
                if (3 * k + 2 >= n)
                    in.Fail("triangle list of " + std::to_string(n) + " indices: triangle " + std::to_string(k + 1) +
                            " reaches past its last index");
                add(3 * k, 3 * k + 1, 3 * k + 2);
            }
            DebugPrint(ctx, in.Position());
        } else if (group.nType == kTriangleStrip) {
            if (n > 2) group.Triangles.reserve(static_cast<size_t>(n - 2));
            // Every second triangle of a strip is turned round to keep the winding.
            for (int32_t k = 0; k + 2 < n; ++k) {
                if (k % 2 == 0)
                    add(k, k + 1, k + 2);
                else
                    add(k + 2, k + 1, k);
            }
        } else {
            // A fan: every triangle starts at the first index.
            if (n > 2) group.Triangles.reserve(static_cast<size_t>(n - 2));
            for (int32_t k = 0; k + 2 < n; ++k) add(0, k + 1, k + 2);
        }
    }
    result.nIndexGroupAfter = count + 1;
    return result;
}

}  // namespace tessary
