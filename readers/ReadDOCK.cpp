/*
 * Reads a chunk of dock paths into nested records: a count, then for each path its names, numbers
 * and two text lists, then its points. Names and lists vary in length, so a path's start is known
 * only once the one before it is read to its end. Counts are checked before they size a vector or
 * a text read. Texts are kept twice, as a string and as the bytes they came from.
 */
#include "readers/ReadDOCK.h"

#include "base/DebugLog.h"
#include "readers/StructureRead.h"

namespace tessary {

namespace {

// The smallest dock path: empty names and lists, no points.
constexpr int64_t kMinPathBytes = 44;

}  // namespace

DockRecord ReadDOCK(LoadContext& ctx, const Chunk& chunk) {
    ReaderScope scope(ctx, "ReadDOCK");
    HodStream& in = ctx.stream;
    DockRecord dock;
    DebugPrint(ctx, "-------DOCK---------");
    dock.sDOCK = chunk.sId;
    dock.nLength = chunk.nLength;
    dock.offset = chunk.start;
    dock.nNumDockPaths = in.ReadLong();
    DebugPrint(ctx, dock.sDOCK, " Num Dock Paths=", dock.nNumDockPaths);
    in.CheckCount16(dock.nNumDockPaths, "nNumDockPaths");
    // The 44 bytes are eleven 4-byte fields: the counts of the two names and two lists, six plain
    // values and the number of points. A path with empty texts and no points takes just that.
    dock.paths.assign(TableSize(in, dock.nNumDockPaths, kMinPathBytes, "nNumDockPaths"), DockPath{});
    for (DockPath& path : dock.paths) {
        path.sName = in.ReadCountedName(path.nNameLength, "nNameLength");
        path.nameBytes = in.JustRead(path.nNameLength);
        path.sAttach = in.ReadCountedName(path.nAttachLength, "nAttachLength");
        path.attachBytes = in.JustRead(path.nAttachLength);
        DebugPrint(ctx, "Name=", path.sName, ", Attach=", path.sAttach);
        path.nUnknown1 = in.ReadLong();
        path.nUnknown2 = in.ReadLong();
        path.nUnknown3 = in.ReadLong();
        path.nUnknown4 = in.ReadLong();
        path.nUnknown5 = in.ReadLong();
        path.nCanDockListLength = in.ReadLong();
        DebugPrint(ctx, path.nUnknown1, " | ", path.nUnknown2, " | ", path.nUnknown3, " | ", path.nUnknown4,
                   " | ", path.nCanDockListLength);
        // CheckCount16 hands back the count it has checked, which is then the length to read.
        path.sCanDockList = in.ReadText(in.CheckCount16(path.nCanDockListLength, "nCanDockListLength"));
        // Must come before the next read, as it takes the bytes last consumed.
        path.canDockListBytes = in.JustRead(path.nCanDockListLength);
        DebugPrint(ctx, "Can Dock List=", path.sCanDockList);
        path.nUnknown6 = in.ReadLong();
        path.nShareListLength = in.ReadLong();
        DebugPrint(ctx, path.nUnknown6, " | ", path.nShareListLength);
        path.sShareList = in.ReadText(in.CheckCount16(path.nShareListLength, "nShareListLength"));
        path.shareListBytes = in.JustRead(path.nShareListLength);
        DebugPrint(ctx, "Share List=", path.sShareList);
        path.nNumPathPoints = in.ReadLong();
        DebugPrint(ctx, "Num Path Points=", path.nNumPathPoints);
        in.CheckCount16(path.nNumPathPoints, "nNumPathPoints");
        // A path whose nUnknown2 is 10 carries one more value per point.
        const int rawValues = path.nUnknown2 == 10 ? 10 : 9;
        // A point is two coordinates of 12 bytes and its raw values, so 24 + 36 = 60 bytes, or 24
        // + 40 = 64 when there are ten values.
        path.points.assign(TableSize(in, path.nNumPathPoints, 24 + 4 * rawValues, "nNumPathPoints"),
                           PathPoint{});
        for (PathPoint& point : path.points) {
            point.Position = ReadCoord(in);
            point.Angle = ReadCoord(in);
            // With nine values, values[9] keeps what PathPoint{} gave it.
            for (int v = 0; v < rawValues; ++v) point.values[v] = in.ReadLong();
            DebugPrint(ctx, "Position=", point.Position.x, " | ", point.Position.y, " | ", point.Position.z);
            DebugPrint(ctx, "Angle=", point.Angle.x, " | ", point.Angle.y, " | ", point.Angle.z);
        }
    }
    return dock;
}

}  // namespace tessary
