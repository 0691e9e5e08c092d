/*
 * Writes the DOCK chunk as one flat sequence: a path count, then for each path its texts, its
 * values and its points. No path has a header or length of its own, so a reader finds the next
 * path only if every field before it has the expected size.
 */
#include "writer/ChunkWriters.h"

#include "writer/StructureWrite.h"

namespace tessary {

void WriteDOCK(ByteWriter& w, const DockRecord& d, Rest rest) {
    const size_t at = w.Open(IdOr(d.sDOCK, "DOCK"));
    w.Long(CountFor(d.nNumDockPaths, d.paths.size(), "nNumDockPaths"));
    for (const DockPath& path : d.paths) {
        w.CountedText(path.nNameLength, path.sName, path.nameBytes);
        w.CountedText(path.nAttachLength, path.sAttach, path.attachBytes);
        w.Long(path.nUnknown1);
        w.Long(path.nUnknown2);
        w.Long(path.nUnknown3);
        w.Long(path.nUnknown4);
        w.Long(path.nUnknown5);
        w.CountedText(path.nCanDockListLength, path.sCanDockList, path.canDockListBytes);
        w.Long(path.nUnknown6);
        w.CountedText(path.nShareListLength, path.sShareList, path.shareListBytes);
        w.Long(CountFor(path.nNumPathPoints, path.points.size(), "nNumPathPoints"));
        // A path whose nUnknown2 is 10 carries one more value per point.
        const size_t values = path.nUnknown2 == 10 ? 10 : 9;
        for (const PathPoint& point : path.points) {
            WriteCoord(w, point.Position);
            WriteCoord(w, point.Angle);
            // With nUnknown2 at 10 this reads values[9], so a point has 6 floats and 10 longs;
            // otherwise it has 6 and 9.
            for (size_t v = 0; v < values; ++v) w.Long(point.values[v]);
        }
    }
    w.Raw(rest);
    w.Close(at);
}

}  // namespace tessary
