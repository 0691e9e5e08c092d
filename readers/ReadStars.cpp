/*
 * Fills one record for each of the two star chunks: a reader copies the chunk header, takes its
 * own fields in file order and passes the star count to a shared routine that reads the table.
 * Everything comes from the load's one stream, so the order of the reads is the file's layout.
 */
#include "readers/ReadStars.h"

#include "base/DebugLog.h"
#include "readers/StructureRead.h"

namespace tessary {

namespace {

void ReadStarList(LoadContext& ctx, int32_t count, std::vector<Star>& stars) {
    HodStream& in = ctx.stream;
    // The record keeps the count as read even where a count of 0 or less leaves this table empty;
    // 100 stars need 2800 bytes left in the file.
    stars.assign(TableSize(in, count, kStarBytes, "nNumStars"), Star{});
    int n = 0;
    for (Star& s : stars) {
        for (float& f : s.Position) f = in.ReadSingle();
        for (float& f : s.Colour) f = in.ReadSingle();
        s.fSize = in.ReadSingle();
        DebugPrint(ctx, "Star ", ++n, ": Position= ", s.Position[0], " | ", s.Position[1], " | ", s.Position[2],
                   ", Colour= ", s.Colour[0], " | ", s.Colour[1], " | ", s.Colour[2], ", Size= ", s.fSize);
    }
}

}  // namespace

StrfRecord ReadSTRF(LoadContext& ctx, const Chunk& chunk) {
    ReaderScope scope(ctx, "ReadSTRF");
    HodStream& in = ctx.stream;
    StrfRecord strf;
    strf.sNRML = chunk.sId;
    strf.nLength = chunk.nLength;
    strf.sSTRF = chunk.sType;
    strf.offset = chunk.start;
    DebugPrint(ctx, "-------NRML STRF---------");
    DebugPrint(ctx, strf.sNRML, " Length=", SwapLong(strf.nLength));
    // A stored 1000 (00 00 03 E8) is held here as -402456576, so use SwapLong before comparing it.
    strf.nVersion = in.ReadLong();
    strf.nNumStars = in.ReadLong();
    DebugPrint(ctx, strf.sSTRF, " Version=", SwapLong(strf.nVersion), " | ", "Stars=", strf.nNumStars);
    ReadStarList(ctx, strf.nNumStars, strf.stars);
    return strf;
}

BgsgRecord ReadBGSG(LoadContext& ctx, const Chunk& chunk) {
    ReaderScope scope(ctx, "ReadBGSG");
    HodStream& in = ctx.stream;
    BgsgRecord bgsg;
    bgsg.sFORM = chunk.sId;
    bgsg.nLength = chunk.nLength;
    bgsg.sBGSG = chunk.sType;
    bgsg.offset = chunk.start;
    DebugPrint(ctx, "-------FORM BGSG---------");
    DebugPrint(ctx, bgsg.sFORM, " Length=", SwapLong(bgsg.nLength));
    bgsg.sTexture = ReadCountedName32(in, bgsg.nNameLength, "nNameLength");
    // Must directly follow the name's read, before the star count moves the stream on.
    bgsg.nameBytes = in.JustRead(bgsg.nNameLength);
    bgsg.nNumStars = in.ReadLong();
    DebugPrint(ctx, bgsg.sBGSG, " Texture=", bgsg.sTexture, " | ", "Stars=", bgsg.nNumStars);
    ReadStarList(ctx, bgsg.nNumStars, bgsg.stars);
    return bgsg;
}

}  // namespace tessary
