/*
 * Reads the start of a HOD file: the version, the name, and the form with materials, textures and
 * meshes. Each reader goes on from where the previous one left the shared stream, so their order
 * and the steps back are part of the format's handling.
 */
#include "core/TopLevel.h"

#include "core/DebugLog.h"
#include "meshes/ReadGOBG.h"
#include "meshes/ReadMULT.h"
#include "meshes/ReadVARY.h"
#include "textures/ReadLMIP.h"
#include "textures/ReadSTAT.h"

namespace tessary {

void ReadVERS(LoadContext& ctx) {
    ReaderScope scope(ctx, "ReadVERS");
    HodStream& in = ctx.fileNo;
    const std::string sId = in.ReadId();
    const int32_t nLength = in.ReadLong();
    const std::string sType = in.ReadId();
    const int32_t nVersion = in.ReadLong();
    DebugPrint(ctx, sId, " Length=", SwapLong(nLength));
    DebugPrint(ctx, sType, "= ", nVersion);
}

void ReadNAME(LoadContext& ctx) {
    ReaderScope scope(ctx, "ReadNAME");
    HodStream& in = ctx.fileNo;
    const std::string sId = in.ReadId();
    const int32_t nLength = in.ReadLong();
    const std::string sType = in.ReadId();
    // The length also counts the 4 bytes of sType: a length of 20 leaves 16 bytes of name.
    const int64_t nNameBytes = static_cast<int64_t>(SwapLong(nLength)) - 4;
    in.CheckCount16(nNameBytes, "NAME length - 4");
    const std::string sName = in.ReadText(nNameBytes);
    DebugPrint(ctx, sId, " Length=", SwapLong(nLength));
    DebugPrint(ctx, sType, "= ", sName);
}

void ReadHVMD(LoadContext& ctx) {
    ReaderScope scope(ctx, "ReadHVMD");
    HodStream& in = ctx.fileNo;
    // The braces matter: they run the three reads from left to right, which a call's arguments do
    // not promise.
    const TypedHeader form{in.ReadId(), in.ReadLong(), in.ReadId()};
    DebugPrint(ctx, form.sId, " Length=", form.Length());
    DebugPrint(ctx, form.sType);

    ReadSTAT(ctx);
    in.StepBack(12);
    ReadLMIP(ctx);
    in.StepBack(4);
    DebugPrint(ctx, in.Position());

    ctx.tables.meshes.nNumMULT = 0;
    ctx.tables.meshes.nNumGOBG = 0;
    // Declared outside the loop, because the header that ends the run is the one ReadVARY needs.
    TypedHeader header;
    for (;;) {
        header = in.PeekReadTypedHeader();
        if (header.sId != "NRML") break;
        if (header.sType == "MULT")
            ReadMULT(ctx, header);
        else if (header.sType == "GOBG")
            ReadGOBG(ctx, header);
        // Any other type is not skipped: the next pass reads from just after
        // its typed header.
    }
    if (header.sId == "VARY") ReadVARY(ctx, header);
}

}  // namespace tessary
