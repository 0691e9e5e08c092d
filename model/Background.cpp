/*
 * Turns a background's stored records into plain arrays: interleaved vertex bytes become separate
 * positions, normals, colours and texture coordinates, and the model's two kinds of star become
 * one list of sets. The colour helpers stand apart from this and convert display bytes to linear
 * values.
 */
#include "model/Background.h"

#include <algorithm>
#include <cmath>

#include "readers/ReadNAVL.h"

namespace tessary {

std::array<uint8_t, 4> BackgroundColour(const uint8_t* stored) { return {stored[1], stored[2], stored[3], stored[0]}; }

// The sRGB curve is a straight line near black and a power above it: 10 / 255 = 0.0392 still takes
// the division, 11 / 255 = 0.0431 the power.
float LinearFromSrgb(uint8_t value) {
    const double c = value / 255.0;
    return static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
}

std::array<float, 4> LinearOverBlack(const std::array<uint8_t, 4>& rgba) {
    const float r = LinearFromSrgb(rgba[0]), g = LinearFromSrgb(rgba[1]), b = LinearFromSrgb(rgba[2]);
    // The alpha is at least as large as each channel, so the quotients stay within 0..1. Bytes
    // 255, 0, 0, 0 give an alpha of 1 and stay full red; only when all four are 0 would the
    // division be by zero.
    const float a = std::max({rgba[3] / 255.0f, r, g, b});
    if (a <= 0) return {0, 0, 0, 0};
    return {r / a, g / a, b / a, a};
}

BackgroundPart BackgroundGroupPart(const TextureGroupRecord& group) {
    BackgroundPart part;
    part.texture = group.nTexture;
    const int32_t format = group.nUnknown;
    const size_t size = group.Vertices.RecordSize();
    const std::span<const uint8_t> bytes = group.Vertices.Bytes();
    const size_t count = size > 0 ? bytes.size() / size : 0;
    if (format & 0x1) part.positions.reserve(count);
    if (format & 0x4) part.colours.reserve(count);
    // Fields follow each other in the order of the format bits, and a position or normal fills 16
    // bytes though 12 are read. With all four bits set they start at 0, 16, 32 and 36. The step is
    // the record's own size, and a partial record at the end is left out.
    for (size_t at = 0; size > 0 && at + size <= bytes.size(); at += size) {
        const uint8_t* p = bytes.data() + at;
        if (format & 0x1) {
            part.positions.push_back({FloatAt(p), FloatAt(p + 4), FloatAt(p + 8)});
            p += 16;
        }
        if (format & 0x2) {
            part.normals.push_back({FloatAt(p), FloatAt(p + 4), FloatAt(p + 8)});
            p += 16;
        }
        if (format & 0x4) {
            part.colours.push_back(BackgroundColour(p));
            p += 4;
        }
        if (format & 0x8) part.uvs.push_back({FloatAt(p), FloatAt(p + 4)});
    }
    part.indices = TriangleIndices(group, part.positions.size(), part.dropped);
    return part;
}

std::vector<StarSet> StarSets(const HodModel& model) {
    std::vector<StarSet> sets;
    auto add = [&](std::string name, std::string texture, const std::vector<Star>& stars) {
        StarSet set{std::move(name), std::move(texture), {}};
        set.stars.reserve(stars.size());
        for (const Star& s : stars)
            set.stars.push_back({{s.Position[0], s.Position[1], s.Position[2]},
                                 {ColourByte(ClampColour(s.Colour[0])), ColourByte(ClampColour(s.Colour[1])), ColourByte(ClampColour(s.Colour[2])), 255},
                                 s.fSize});
        sets.push_back(std::move(set));
    };
    // Each kind is numbered from 1 on its own, point stars before textured ones.
    for (size_t k = 0; k < model.starFields.size(); ++k)
        add("Star field " + std::to_string(k + 1), std::string(), model.starFields[k].stars);
    for (size_t k = 0; k < model.starGroups.size(); ++k)
        add("Textured stars " + std::to_string(k + 1), model.starGroups[k].sTexture, model.starGroups[k].stars);
    return sets;
}

}  // namespace tessary
