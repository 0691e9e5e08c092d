#include "readers/ReadSTAT.h"

#include <optional>
#include <string>

#include "base/DebugLog.h"

namespace tessary {

namespace {

// "NRML" read as a little-endian 32-bit value.
constexpr int32_t kNRMLAsLong = 0x4C4D524E;

constexpr int64_t kShortElementSize = 12;
constexpr int64_t kLongElementSize = 24;

void ReadEliteSTAT(LoadContext& ctx, const Chunk& chunk, MaterialTables& mt) {
    HodStream& in = ctx.stream;
    DebugPrint(ctx, "----Elite STAT----");
    const int32_t nMaterial = in.CheckCount16(int64_t{mt.nNumMaterials} + 1, "material counter");
    mt.nNumMaterials = nMaterial;
    mt.elite.resize(static_cast<size_t>(nMaterial));
    EliteSTATRecord& e = mt.elite.back();
    e.sSTAT = chunk.sId;
    e.nLength = chunk.nLength;
    e.offset = chunk.start;
    e.sName = in.ReadCountedName(e.nNameLength, "nNameLength");
    e.nameBytes = in.JustRead(e.nNameLength);
    e.sType = in.ReadCountedName(e.nTypeLength, "nTypeLength");
    e.typeBytes = in.JustRead(e.nTypeLength);
    e.nNumElements = in.ReadLong();
    DebugPrint(ctx, "Name=", e.sName, ", Type=", e.sType);
    DebugPrint(ctx, "Num Elements=", e.nNumElements);

    // One element is a single short one; otherwise all but the last 5 or 6
    // are short, and the long ones come as a group of four, one, and one
    // more when the count is odd.
    const int32_t n = in.CheckCount16(e.nNumElements, "nNumElements");
    const int64_t nShort = n == 1 ? 1 : int64_t{n} - 5 - n % 2;  // 64 bits: a count near INT32_MIN must not overflow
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

// How the layers of a material are laid out: each with a texture number, or
// each with a value of nUnknown2 bytes (a texture number when that is 4).
enum class LayerLayout { TextureNumbers, SizedValues };

// Reads the layers in one layout. Returns false when the list ends early: the
// layer's second field is missing or is the next chunk's "NRML"; the last
// layer then holds its first field only.
bool ReadLayers(HodStream& in, STATRecord& m, int32_t nLayers, LayerLayout layout) {
    for (int32_t i = 1; i <= nLayers; ++i) {
        STATLayer& layer = m.layers.emplace_back();
        layer.nUnknown1 = in.ReadLong();
        if (in.Remaining() < 4) return false;
        layer.nUnknown2 = in.ReadLong();
        if (layer.nUnknown2 == kNRMLAsLong) {
            in.StepBack(4);
            return false;
        }
        if (layout == LayerLayout::SizedValues && layer.nUnknown2 != 4) {
            if (layer.nUnknown2 < 0 || layer.nUnknown2 % 4 != 0)
                in.Fail("layer " + std::to_string(i) + " holds a value of " + std::to_string(layer.nUnknown2) +
                        " bytes");
            in.RequireRecords(layer.nUnknown2 / 4, 4, "nUnknown2");
            layer.hasTexture = false;
            for (int32_t k = 0; k < layer.nUnknown2 / 4; ++k) layer.values.push_back(in.ReadSingle());
        } else {
            layer.nTextureIndex = in.ReadLong();
            if (layer.nTextureIndex < 0)
                in.Fail("nTextureIndex=" + std::to_string(layer.nTextureIndex) + " is negative");
            // Texture numbers are counted by a 16-bit counter: a larger one can name no texture.
            in.CheckCount16(layer.nTextureIndex, "nTextureIndex");
        }
        layer.nNameLength = in.ReadLong();
        in.CheckCount16(layer.nNameLength, "nNameLength");
        layer.sName = in.ReadText(layer.nNameLength);
        layer.nameBytes = in.JustRead(layer.nNameLength);
    }
    return true;
}

void LogLayers(LoadContext& ctx, const STATRecord& m, bool complete) {
    for (size_t k = 0; k < m.layers.size(); ++k) {
        const STATLayer& layer = m.layers[k];
        const int64_t i = static_cast<int64_t>(k) + 1;
        if (!complete && k + 1 == m.layers.size()) {
            DebugPrint(ctx, "Layer ", i, ": ", layer.nUnknown1);
        } else if (layer.hasTexture) {
            DebugPrint(ctx, "Layer ", i, ": ", layer.nUnknown1, " | ", layer.nUnknown2, " | ", layer.nTextureIndex,
                       " | ", layer.sName);
        } else {
            std::string& line = ctx.lineBuffer;
            line = "Layer " + std::to_string(i) + ": " + std::to_string(layer.nUnknown1) + " | " +
                   std::to_string(layer.nUnknown2);
            for (float v : layer.values) {
                line += " | ";
                AppendFloat(line, v, ctx.logDecimalPoint);
            }
            line += " | " + layer.sName;
            DebugPrintLine(ctx, line);
        }
    }
}

}  // namespace

void ReadSTAT(LoadContext& ctx, const Chunk& chunk, MaterialTables& mt) {
    ReaderScope scope(ctx, "ReadSTAT");
    if (!chunk.typed) {
        ReadEliteSTAT(ctx, chunk, mt);
        return;
    }
    HodStream& in = ctx.stream;
    const int32_t nMaterial = in.CheckCount16(int64_t{mt.nNumMaterials} + 1, "material counter");
    mt.nNumMaterials = nMaterial;
    mt.materials.resize(static_cast<size_t>(nMaterial));
    STATRecord& m = mt.materials.back();
    m.sNRML = chunk.sId;
    m.nLength = chunk.nLength;
    m.sSTAT = chunk.sType;
    m.offset = chunk.start;
    DebugPrint(ctx, m.sNRML, nMaterial);
    DebugPrint(ctx, m.sSTAT, " Length=", SwapLong(m.nLength));
    m.nUnknown1 = in.ReadLong();
    m.sName = in.ReadCountedName(m.nNameLength, "nNameLength");
    m.nameBytes = in.JustRead(m.nNameLength);
    m.sType = in.ReadCountedName(m.nTypeLength, "nTypeLength");
    m.typeBytes = in.JustRead(m.nTypeLength);
    DebugPrint(ctx, "Name: ", m.sName, ", Type: ", m.sType);
    m.nNumLayers = in.ReadLong();
    DebugPrint(ctx, "No. Layers: ", m.nNumLayers);
    const int32_t nLayers = in.CheckCount16(m.nNumLayers, "nNumLayers");

    // The layers are read with texture numbers; when that does not fill the
    // chunk exactly and values of their own sizes do, they hold values.
    const int64_t layersAt = in.Position();
    bool complete = true;
    std::optional<HodError> failure;
    try {
        complete = ReadLayers(in, m, nLayers, LayerLayout::TextureNumbers);
    } catch (const HodError& e) {
        failure = e;
    }
    if (failure || !in.AtEnd()) {
        const int64_t endA = in.Position();
        STATRecord sized = m;
        sized.layers.clear();
        in.Seek(layersAt);
        // A list that the chunk's end cuts fills it as well.
        bool sizedComplete = true;
        bool sizedFills = false;
        try {
            sizedComplete = ReadLayers(in, sized, nLayers, LayerLayout::SizedValues);
            sizedFills = in.AtEnd();
        } catch (const HodError&) {
        }
        if (sizedFills) {
            m = std::move(sized);
            complete = sizedComplete;
            failure.reset();
        } else {
            in.Seek(endA);
        }
    }
    // A layer that could not be read is not shown.
    if (failure && !m.layers.empty()) m.layers.pop_back();
    m.layersComplete = complete;
    LogLayers(ctx, m, complete || failure.has_value());

    // The layers shown name their textures, also when a later one failed.
    std::vector<std::string>& names = mt.textureNames;
    for (const STATLayer& layer : m.layers) {
        if (!layer.hasTexture || (&layer == &m.layers.back() && !complete)) continue;
        if (static_cast<size_t>(layer.nTextureIndex) >= names.size())
            names.resize(static_cast<size_t>(layer.nTextureIndex) + 1);
        names[static_cast<size_t>(layer.nTextureIndex)] = layer.sName;
    }
    if (failure) throw *failure;
}

}  // namespace tessary
