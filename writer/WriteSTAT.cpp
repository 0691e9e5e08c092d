#include "writer/ChunkWriters.h"

#include "base/HodError.h"

namespace tessary {

namespace {

void Element(ByteWriter& w, std::span<const uint8_t> element, size_t size, const char* what) {
    if (element.size() != size)
        throw HodError(std::string("Elite STAT: a ") + what + " element of " + std::to_string(element.size()) +
                           " bytes, not " + std::to_string(size),
                       -1);
    w.Raw(element);
}

}  // namespace

void WriteSTAT(ByteWriter& w, const STATRecord& m, Rest rest) {
    const size_t at = w.OpenTyped(IdOr(m.sNRML, "NRML"), IdOr(m.sSTAT, "STAT"));
    w.Long(m.nUnknown1);
    w.CountedText(m.nNameLength, m.sName, m.nameBytes);
    w.CountedText(m.nTypeLength, m.sType, m.typeBytes);
    // A list that ended early keeps the count it promised.
    w.Long(m.layersComplete ? CountFor(m.nNumLayers, m.layers.size(), "nNumLayers") : m.nNumLayers);
    for (size_t i = 0; i < m.layers.size(); ++i) {
        const STATLayer& layer = m.layers[i];
        w.Long(layer.nUnknown1);
        // The last layer of a list that ended early stands with its first field only.
        if (!m.layersComplete && i + 1 == m.layers.size()) break;
        if (layer.hasTexture) {
            w.Long(layer.nUnknown2);
            w.Long(layer.nTextureIndex);
        } else {
            // nUnknown2 is the value's size in bytes.
            w.Long(CountFor(layer.nUnknown2, 4 * layer.values.size(), "nUnknown2"));
            for (float v : layer.values) w.Float(v);
        }
        w.CountedText(layer.nNameLength, layer.sName, layer.nameBytes);
    }
    w.Raw(rest);
    w.Close(at);
}

void WriteEliteSTAT(ByteWriter& w, const EliteSTATRecord& e, Rest rest) {
    const size_t at = w.Open(IdOr(e.sSTAT, "STAT"));
    w.CountedText(e.nNameLength, e.sName, e.nameBytes);
    w.CountedText(e.nTypeLength, e.sType, e.typeBytes);
    // One element is a single short one; otherwise the short ones, four long
    // ones, a fifth and, for an odd count, a sixth.
    bool longOnes = !e.longElement5.empty();
    for (const auto& element : e.longElements) longOnes = longOnes || !element.empty();
    const size_t n = longOnes ? e.shortElements.size() + 5 + (e.longElement6.empty() ? 0 : 1) : e.shortElements.size();
    w.Long(CountFor(e.nNumElements, n, "nNumElements"));
    for (const auto& element : e.shortElements) Element(w, element, 12, "short");
    if (longOnes) {
        for (const auto& element : e.longElements) Element(w, element, 24, "long");
        Element(w, e.longElement5, 24, "long");
        if (!e.longElement6.empty()) Element(w, e.longElement6, 24, "long");
    }
    w.Raw(rest);
    w.Close(at);
}

}  // namespace tessary
