#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/Geometry.h"
#include "model/HodModel.h"

namespace tessary {

// A background as arrays: its meshes' vertices with their colours, its
// stars as points, for the preview and the exports.

// A background vertex's colour: the 32-bit word stored high byte first, as
// the chunk lengths are (A, R, G, B), returned as R, G, B, A. The real files
// show the order: every lit vertex of pale_green.hod has its largest byte
// third (green), the first byte is 0 or 1 on all of them (255 in other
// backgrounds: the one byte that is no colour).
std::array<uint8_t, 4> BackgroundColour(const uint8_t* stored);

// The game adds a background's colours (the colour, and what stands behind
// times 1 - alpha): on a vertex of alpha 0 the colour still shows. glTF's
// colours are linear and blended by straight alpha: the same over black is
// the colour's bytes (display values, sRGB) as linear red, green, blue, an
// alpha the largest of the stored alpha and those channels, and the channels
// divided by it.
std::array<float, 4> LinearOverBlack(const std::array<uint8_t, 4>& rgba);

// A display value (sRGB) of 0..255 as linear 0..1.
float LinearFromSrgb(uint8_t value);

// One texture group of a background mesh: positions, normals (format bit
// 0x2), colours (0x4), texture coordinates (0x8), one per vertex where the
// format has them, and the triangles as vertex numbers.
struct BackgroundPart {
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;
    std::vector<std::array<uint8_t, 4>> colours;  // R G B A
    std::vector<Vec2> uvs;
    std::vector<uint32_t> indices;
    size_t dropped = 0;    // triangles past the vertices, left out
    int32_t texture = -1;  // the group's texture number as stored
};
BackgroundPart BackgroundGroupPart(const TextureGroupRecord& group);

// One star, its colour as 8-bit R G B A (alpha 255).
struct StarPoint {
    Vec3 position{};
    std::array<uint8_t, 4> colour{};
    float size = 0;
};

// A field of stars: a STRF chunk's (no texture) or a BGSG form's.
struct StarSet {
    std::string name;     // "Star field 1", "Textured stars 1"
    std::string texture;  // empty for point stars
    std::vector<StarPoint> stars;
};
std::vector<StarSet> StarSets(const HodModel& model);

}  // namespace tessary
