/*
 * Walks a run of material chunks of two layouts and fills the material tables of the load context.
 * ReadSTAT looks at each chunk's id, hands a plain STAT to ReadEliteSTAT, and reads an NRML STAT
 * itself with ReadLayer for its layers. Both layouts share one material counter, and the layers
 * also fill the texture-name list. The stream position is the link between the steps: each reader
 * must stop exactly where the next chunk starts.
 */
#include "textures/ReadSTAT.h"

#include <string>

#include "core/DebugLog.h"

namespace tessary {

namespace {

// "NRML" read as a little-endian 32-bit value.
constexpr int32_t kNRMLAsLong = 0x4C4D524E;

constexpr int64_t kShortElementSize = 12;
constexpr int64_t kLongElementSize = 24;

// The caller has already consumed the four id bytes, so reading starts at the length. The list
// grows to the shared material number, so materials of the other layout leave default entries: a
// lone STAT that comes third lands in elite[2].
void ReadEliteSTAT(LoadContext& ctx, int32_t nMaterial, std::string sSTAT) {
    HodStream& in = ctx.fileNo;
    MaterialTables& mt = ctx.tables.materials;
    DebugPrint(ctx, "----Elite STAT----");
    mt.elite.resize(static_cast<size_t>(nMaterial));
    EliteSTATRecord& e = mt.elite.back();
    e.sSTAT = std::move(sSTAT);
    e.nLength = in.ReadLong();
    e.sName = in.ReadCountedName(e.nNameLength, "nNameLength");
    e.sType = in.ReadCountedName(e.nTypeLength, "nTypeLength");
    e.nNumElements = in.ReadLong();
    DebugPrint(ctx, "Name=", e.sName, ", Type=", e.sType);
    DebugPrint(ctx, "Num Elements=", e.nNumElements);

    // One element is a single short one; otherwise all but the last 5 or 6
    // are short, and the long ones come as a group of four, one, and one
    // more when the count is odd.
    const int32_t n = in.CheckCount16(e.nNumElements, "nNumElements");
    // For n = 8 this gives 3 short elements before 5 long ones, for n = 9 also 3, before 6 long
    // ones. Counts of 0 and 2 to 5 come out negative: n = 5 gives -1.
    const int32_t nShort = n == 1 ? 1 : n - 5 - n % 2;
    if (nShort < 0)
        in.Fail("Elite STAT nNumElements=" + std::to_string(n) + " gives a negative count of short elements (" +
                std::to_string(nShort) + ")");
    in.RequireRecords(nShort, kShortElementSize, "short elements");
    e.shortElements.reserve(static_cast<size_t>(nShort));
    for (int32_t i = 0; i < nShort; ++i) e.shortElements.push_back(in.ReadBytes(kShortElementSize));
    if (n == 1) return;
    for (auto& element : e.longElements) element = in.ReadBytes(kLongElementSize);
    e.longElement5 = in.ReadBytes(kLongElementSize);
    if (n % 2 != 0) e.longElement6 = in.ReadBytes(kLongElementSize);
}

// Returns false when the layer list ends early at the next chunk's "NRML".
bool ReadLayer(LoadContext& ctx, STATRecord& m, int32_t i) {
    HodStream& in = ctx.fileNo;
    std::vector<std::string>& names = ctx.tables.materials.textureNames;
    STATLayer& layer = m.layers.emplace_back();
    layer.nUnknown1 = in.ReadLong();
    layer.nUnknown2 = in.ReadLong();
    if (layer.nUnknown2 == kNRMLAsLong) {
        DebugPrint(ctx, "Layer ", i, ": ", layer.nUnknown1);
        in.StepBack(4);  // the next chunk starts at that "NRML"
        return false;
    }
    layer.nTextureIndex = in.ReadLong();
    layer.nNameLength = in.ReadLong();
    if (layer.nTextureIndex < 0) in.Fail("nTextureIndex=" + std::to_string(layer.nTextureIndex) + " is negative");
    // Texture numbers are counted by a 16-bit counter: a larger one can name no texture.
    in.CheckCount16(layer.nTextureIndex, "nTextureIndex");
    // The list grows to reach the index: with one entry, index 5 makes it six long, with 1 to 4
    // left empty. A later layer with the same index replaces the name.
    if (static_cast<size_t>(layer.nTextureIndex) >= names.size())
        names.resize(static_cast<size_t>(layer.nTextureIndex) + 1);
    in.CheckCount16(layer.nNameLength, "nNameLength");
    layer.sName = in.ReadText(layer.nNameLength);
    names[static_cast<size_t>(layer.nTextureIndex)] = layer.sName;
    DebugPrint(ctx, "Layer ", i, ": ", layer.nUnknown1, " | ", layer.nUnknown2, " | ", layer.nTextureIndex, " | ",
               layer.sName);
    return true;
}

}  // namespace

void ReadSTAT(LoadContext& ctx) {
    ReaderScope scope(ctx, "ReadSTAT");
    HodStream& in = ctx.fileNo;
    MaterialTables& mt = ctx.tables.materials;
    mt = MaterialTables{};
    int32_t nMaterial = 0;

    for (;;) {
        std::string sId = in.PeekReadId();
        if (sId == "STAT") {
            nMaterial = in.CheckCount16(int64_t{nMaterial} + 1, "material counter");
            ReadEliteSTAT(ctx, nMaterial, std::move(sId));
            continue;
        }
        // Gives back the four id bytes, since the typed header is read from the chunk's start.
        in.StepBack(4);
        TypedHeader header = in.PeekReadTypedHeader();
        if (!header.Is("NRML", "STAT")) break;

        nMaterial = in.CheckCount16(int64_t{nMaterial} + 1, "material counter");
        mt.materials.resize(static_cast<size_t>(nMaterial));
        STATRecord& m = mt.materials.back();
        m.sNRML = std::move(header.sId);
        m.nLength = header.nLength;
        m.sSTAT = std::move(header.sType);
        DebugPrint(ctx, m.sNRML, nMaterial);
        // The record keeps the length as the header gave it; the bytes are swapped for the log
        // alone.
        DebugPrint(ctx, m.sSTAT, " Length=", SwapLong(m.nLength));
        m.nUnknown1 = in.ReadLong();
        m.sName = in.ReadCountedName(m.nNameLength, "nNameLength");
        m.sType = in.ReadCountedName(m.nTypeLength, "nTypeLength");
        DebugPrint(ctx, "Name: ", m.sName, ", Type: ", m.sType);
        m.nNumLayers = in.ReadLong();
        DebugPrint(ctx, "No. Layers: ", m.nNumLayers);

        const int32_t nLayers = in.CheckCount16(m.nNumLayers, "nNumLayers");
        // An early end leaves this loop only; the outer loop then reads the chunk at the "NRML"
        // that was given back.
        for (int32_t i = 1; i <= nLayers; ++i)
            if (!ReadLayer(ctx, m, i)) break;
    }
    mt.nNumMaterials = nMaterial;
}

}  // namespace tessary
