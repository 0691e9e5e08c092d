#include "readers/IndexGroups.h"

#include <algorithm>
#include <string>

#include "base/DebugLog.h"

namespace tessary {

void ReadIndexGroups(LoadContext& ctx, TextureGroupRecord& group) {
    HodStream& in = ctx.stream;
    group.nIndexGroups = in.ReadInteger();
    DebugPrint(ctx, "Index Groups=", group.nIndexGroups);
    const int32_t count = group.nIndexGroups > 0 ? group.nIndexGroups : 0;
    in.RequireRecords(count, 8, "nIndexGroups");
    group.indexGroups.resize(static_cast<size_t>(count));
    group.nMaxIndex = 0;

    for (IndexGroup& g : group.indexGroups) {
        g.nType = in.ReadInteger();
        g.nUnknown = in.ReadInteger();
        g.nNumIndexes = in.ReadLong();
        const int32_t n = g.nNumIndexes > 0 ? g.nNumIndexes : 0;
        if (!IsTriangleGroup(g.nType)) {
            // A kind we do not assemble: its indices are still passed over.
            g.indexBytes = in.ReadBytes(2 * static_cast<int64_t>(n));
            continue;
        }
        in.CheckCount16(n, "nNumIndexes");
        g.indexBytes = in.ReadBytes(2 * static_cast<int64_t>(n));
        group.nMaxIndex = std::max<int32_t>(group.nMaxIndex, Largest16<int16_t>(g.indexBytes));
        // n / 3 rounded to the nearest: a remainder of 2 asks for one more
        // triangle than the indices hold.
        if (g.nType == kTriangleList && n % 3 == 2)
            in.Fail("triangle list of " + std::to_string(n) + " indices: triangle " + std::to_string(n / 3 + 1) +
                    " reaches past its last index");
        if (g.nType == kTriangleList) DebugPrint(ctx, in.Position());
    }
}

}  // namespace tessary
