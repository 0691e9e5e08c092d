#include "readers/ReadLMIP.h"

#include <limits>
#include <string>
#include <vector>

#include "base/DebugLog.h"
#include "base/Text.h"
#include "readers/TextureNames.h"

namespace tessary {

namespace {

bool IsDXT(std::string_view sType) { return sType.substr(0, 3) == "DXT"; }

// A level is at least its 8-byte header (an 8888 level of width or height 0 holds no bytes).
constexpr int64_t kSmallestLevel = 8;

void ReadLevels(LoadContext& ctx, LMIPRecord& t, bool logPosition) {
    HodStream& in = ctx.stream;
    const int32_t nLevels = in.CheckCount16(t.nMIPLevels, "nMIPLevels");
    if (nLevels < 1) in.Fail("nMIPLevels=" + std::to_string(nLevels) + ": a texture needs at least one mip level");
    in.RequireRecords(nLevels, kSmallestLevel, "nMIPLevels");
    t.MIP.resize(static_cast<size_t>(nLevels));
    for (int32_t i = 1; i <= nLevels; ++i) {
        MIPLevel& level = t.MIP[static_cast<size_t>(i - 1)];
        level.nWidth = in.ReadLong();
        level.nHeight = in.ReadLong();
        if (level.nWidth < 0 || level.nHeight < 0)
            in.Fail("MIP level " + std::to_string(i) + " of " + std::to_string(level.nWidth) + " x " +
                    std::to_string(level.nHeight) + " has a negative size");
        const int64_t size = MIPLevelSize(t.sType, level.nWidth, level.nHeight);
        if (size < 0)
            in.Fail("overflow: MIP level " + std::to_string(i) + " of " + std::to_string(level.nWidth) + " x " +
                    std::to_string(level.nHeight) + " exceeds 32 bits");
        DebugPrint(ctx, "MIP Level ", i, ": ", level.nWidth, " x ", level.nHeight, ", Size=", size);
        level.Data = in.ReadBytes(size);
        if (logPosition) DebugPrint(ctx, in.Position());
    }
}

void WorkOutName(LoadContext& ctx, LMIPRecord& t, SequenceForm form, int number) {
    TextureNameParts parts = WorkOutTextureName(t.sName, form, number);
    if (parts.bDerived)
        DebugPrint(ctx, "Name not of the form name.ext[n], derived: Base Name=", parts.sBaseName,
                   ", Display Name=", parts.sDDSLongName, ", Sequence=", parts.nSequence);
    t.sBaseName = std::move(parts.sBaseName);
    t.sDDSLongName = std::move(parts.sDDSLongName);
    t.nSequence = parts.nSequence;
}

void ReadTexture(LoadContext& ctx, LMIPRecord& t, int number) {
    HodStream& in = ctx.stream;
    t.nNameLength = in.ReadLong();
    DebugPrint(ctx, t.sLMIP, " Length=", SwapLong(t.nLength));
    DebugPrint(ctx, "Name Length=", t.nNameLength);
    in.CheckCount16(t.nNameLength, "nNameLength");
    t.sName = in.ReadText(t.nNameLength);
    t.nameBytes = in.JustRead(t.nNameLength);
    DebugPrint(ctx, t.sName);
    t.sType = in.ReadId();
    t.nMIPLevels = in.ReadLong();
    DebugPrint(ctx, "Type=", t.sType);
    DebugPrint(ctx, "MIP Levels=", t.nMIPLevels);

    if (IsDXT(t.sType)) {
        DebugPrint(ctx, "DDS Graphic");
        ReadLevels(ctx, t, false);
        WorkOutName(ctx, t, SequenceForm::DXT, number);
        DebugPrint(ctx, "Name Sequence=", t.nSequence);
    } else if (t.sType == "8888") {
        DebugPrint(ctx, "TGA Graphic");
        ReadLevels(ctx, t, true);
        WorkOutName(ctx, t, SequenceForm::TGA, number);
    } else {
        // Levels of an unknown format cannot be sized: the rest of the chunk
        // is kept as it stands.
        WorkOutName(ctx, t, SequenceForm::TGA, number);
        t.unread = in.ReadBytes(in.Remaining());
    }
}

}  // namespace

void ListTextures(LoadContext& ctx, TextureTables& tt, size_t from) {
    if (from >= tt.LMIP.size()) return;

    // Textures listed later go on from the group of the one before them.
    int16_t group = from == 0 ? 0 : tt.LMIP[from - 1].nGroup;
    const int16_t firstGroup = group;
    std::string_view current = from == 0 ? tt.LMIP.front().sBaseName : tt.LMIP[from - 1].sBaseName;
    for (size_t k = from; k < tt.LMIP.size(); ++k) {
        LMIPRecord& t = tt.LMIP[k];
        const int64_t number = static_cast<int64_t>(k) + 1;
        // Equal base names that are not adjacent fall into different groups.
        if (t.sBaseName != current) {
            ++group;
            current = t.sBaseName;
        }
        t.nGroup = group;
        // Two textures of one display name (a material's "...[1].dds" and
        // "...[2].dds") must not write one file.
        t.fileStem = ctx.TakeStem(SafeFileName(t.sDDSLongName), {".dds", ".tga", ".png"});
        DebugPrint(ctx, "sDDSLongName", number, "=", t.sDDSLongName, " Group=", t.nGroup);
    }

    // Each group is described by its member with the smallest sequence, the
    // first in table order among equals. One pass over the textures listed
    // now picks each group's member; the group that goes on from the texture
    // before them keeps the member it has unless one of them has a smaller
    // sequence. So a table listed texture by texture costs one look per
    // texture, not one pass over the table each time.
    tt.groups.resize(static_cast<size_t>(group) + 1);
    std::vector<const LMIPRecord*> chosenOf(static_cast<size_t>(group - firstGroup) + 1, nullptr);
    for (size_t k = from; k < tt.LMIP.size(); ++k) {
        const LMIPRecord& t = tt.LMIP[k];
        const LMIPRecord*& chosen = chosenOf[static_cast<size_t>(t.nGroup - firstGroup)];
        if (!chosen || t.nSequence < chosen->nSequence) chosen = &t;
    }
    for (int16_t g = firstGroup; g <= group; ++g) {
        TextureGroupEntry& entry = tt.groups[static_cast<size_t>(g)];
        const LMIPRecord* chosen = chosenOf[static_cast<size_t>(g - firstGroup)];
        const bool goesOn = from > 0 && g == firstGroup;
        if (chosen && (!goesOn || chosen->nSequence < entry.Sequence)) {
            entry.Name = chosen->sBaseName;
            entry.FileName = GroupBitmapFileName(chosen->sDDSLongName);
            entry.Sequence = chosen->nSequence;
            entry.sDDSLongName = chosen->sDDSLongName;
            entry.fileStem = chosen->fileStem;
        }
        DebugPrint(ctx, "Group=", g, ", Name=", entry.Name, ", File Name=", entry.FileName,
                   ", Sequence=", entry.Sequence);
    }
}

int64_t MIPLevelSize(std::string_view sType, int32_t nWidth, int32_t nHeight) {
    int64_t size = -1;
    if (IsDXT(sType)) {
        const int64_t across = nWidth > 4 ? (int64_t{nWidth} + 3) / 4 : 1;
        const int64_t down = nHeight > 4 ? (int64_t{nHeight} + 3) / 4 : 1;
        size = across * down * (sType == "DXT1" ? 8 : 16);
    } else if (sType == "8888") {
        // Two 32-bit sides can overflow even 64 bits once multiplied by 4.
        const int64_t pixels = int64_t{nWidth} * nHeight;
        size = pixels < 0 || pixels > std::numeric_limits<int32_t>::max() / 4 ? -1 : pixels * 4;
    }
    return size > std::numeric_limits<int32_t>::max() ? -1 : size;
}

LMIPRecord ReadLMIP(LoadContext& ctx, const Chunk& chunk, int32_t number) {
    ReaderScope scope(ctx, "ReadLMIP");
    LMIPRecord t;
    t.offset = chunk.start;
    t.sLMIP = chunk.sId;
    t.nLength = chunk.nLength;
    ReadTexture(ctx, t, number);
    return t;
}

}  // namespace tessary
