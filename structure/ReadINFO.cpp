#include "structure/ReadINFO.h"

#include <algorithm>

#include "core/DebugLog.h"
#include "structure/StructureRead.h"

namespace tessary {

void ReadINFO(LoadContext& ctx) {
    ReaderScope scope(ctx, "ReadINFO");
    HodStream& in = ctx.fileNo;
    InfoRecord& info = ctx.tables.structure.INFO;
    DebugPrint(ctx, "-------FORM INFO---------");
    info.sFORM = in.ReadId();
    info.nFORMLength = in.ReadLong();
    info.sINFO = in.ReadId();
    DebugPrint(ctx, "sFORM=", info.sFORM);
    DebugPrint(ctx, "sFORM Length=", SwapLong(info.nFORMLength));
    DebugPrint(ctx, "sINFO=", info.sINFO);

    // The exporting tool can leave warnings (counted texts) before the owner.
    for (;;) {
        info.sOWNR = in.ReadId();
        info.nOWNRLength = in.ReadLong();
        if (info.sOWNR != "WARN") break;
        int32_t count = 0;
        info.warnings.push_back(ReadCountedName32(in, count, "WARN count"));
        DebugPrint(ctx, "WARN=", info.warnings.back());
    }
    DebugPrint(ctx, "sOWNR=", info.sOWNR);
    DebugPrint(ctx, "nOWNRLength=", SwapLong(info.nOWNRLength));

    // The owner name is the last thing in the file; a name that the file cuts
    // short is read up to the end of the file.
    info.nNameLength = in.ReadLong();
    const int64_t wanted = std::max<int64_t>(info.nNameLength, 0);
    const int64_t available = std::min(wanted, in.Remaining());
    info.sName = in.ReadText(available);
    DebugPrint(ctx, "nNameLength=", info.nNameLength);
    DebugPrint(ctx, "sName=", info.sName);
    if (available < wanted)
        DebugPrint(ctx, "sName: the file ends after ", available, " of its ", wanted, " bytes");
}

}  // namespace tessary
