#include "structure/ReadMRKR.h"

#include <algorithm>

#include "core/DebugLog.h"
#include "structure/StructureRead.h"

namespace tessary {

namespace {

// A key-frame block: name, parent and the 12-byte keys; it ends by stepping
// over the 12 bytes that follow it.
void ReadKeyFrame(LoadContext& ctx, const MarkerRecord& m) {
    HodStream& in = ctx.fileNo;
    KeyFrameRecord& k = ctx.tables.structure.MRKR.keyFrame;
    in.StepBack(8);  // over the length and type just read into the marker
    k.nUnknown1 = in.ReadLong();
    k.sName = in.ReadCountedName("nNameLength");
    k.sParent = in.ReadCountedName("nParentLength");
    DebugPrint(ctx, m.sId, ": Name=", k.sName, ", Parent=", k.sParent);
    k.nNumKeys = in.ReadLong();
    in.CheckCount16(k.nNumKeys, "nNumKeys");
    k.Keys.assign(TableSize(in, k.nNumKeys, 12, "nNumKeys"), {});
    const auto keys = in.ReadBytes(static_cast<int64_t>(k.Keys.size()) * 12);
    for (size_t i = 0; i < k.Keys.size(); ++i) std::copy_n(keys.begin() + 12 * i, 12, k.Keys[i].begin());
    k.nUnknown2 = in.ReadLong();
    DebugPrint(ctx, in.Offset());
    in.StepForward(12);
}

}  // namespace

void ReadMRKR(LoadContext& ctx) {
    ReaderScope scope(ctx, "ReadMRKR");
    HodStream& in = ctx.fileNo;
    std::vector<MarkerRecord>& markers = ctx.tables.structure.MRKR.markers;
    markers.clear();
    bool foreignForm = false;
    for (;;) {
        const TypedHeader h = in.PeekReadTypedHeader();
        if (h.sId != "FORM") break;
        MarkerRecord& m = markers.emplace_back();
        if (h.sType == "MRKR" && markers.size() == 1) {
            m.sHeaderId = h.sId;
            m.nLength = h.nLength;
            m.sType = h.sType;
        } else {
            if (h.sType != "KEYF") {
                DebugPrint(ctx, "ReadMRKR: ", h.sId, " | ", h.sType);
                foreignForm = true;
                break;
            }
            m.sId = in.ReadId();
            m.nLength = in.ReadLong();
            m.sType = in.ReadId();
        }
        if (m.sType != "KEYF" && m.sType != "MRKR") {
            ReadKeyFrame(ctx, m);
            continue;
        }
        m.sId2 = in.ReadId();
        m.nLength2 = in.ReadLong();
        m.sType2 = in.ReadId();
        m.nUnknown1 = in.ReadLong();
        m.sName = in.ReadCountedName("nNameLength");
        m.sParent = in.ReadCountedName("nParentLength");
        DebugPrint(ctx, h.sId, h.sType, ": Name=", m.sName, ", Parent=", m.sParent);
        const auto block = in.ReadBytes(56);
        std::copy(block.begin(), block.end(), m.Block.begin());
    }
    // A foreign form's header was read; any other exit also steps back over
    // the 12 bytes a key-frame block skipped.
    in.StepBack(foreignForm ? 12 : 24);
    DebugPrint(ctx, "ReadMRKR: ", in.Position());
}

}  // namespace tessary
