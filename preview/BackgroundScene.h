#pragma once

// What the preview draws of a background, seen from its centre as the game
// shows it: its meshes' triangles in their vertex colours (in file order,
// added over what stands behind them by their alpha), its stars as points of
// their colours and sizes, and the lights of its `_light` file as markers.
// Plain arrays for the vertex buffers; no OpenGL here.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "model/HodModel.h"

namespace tessary::preview {

struct SkyVertex {
    float position[3];
    uint8_t colour[4];  // R G B A
};

struct StarVertex {
    float position[3];
    uint8_t colour[4];
    float size;      // as stored: the game's size of the star's sprite
    float textured;  // 1 for a star of a BGSG form (its texture is the game's file)
};

struct BackgroundScene {
    std::vector<SkyVertex> sky;        // the meshes' vertices, placed one after the other
    std::vector<uint32_t> skyIndices;  // their triangles, in file order
    std::vector<StarVertex> stars;
    std::vector<SkyVertex> lightLines;  // pairs drawn as lines: arrows of directional lights, rings of the others
    size_t meshes = 0, triangles = 0, pointStars = 0, texturedStars = 0, lights = 0;
    std::vector<std::string> starTextures;  // the BGSG forms' texture names
    float radius = 1;  // the farthest vertex or star from the centre
};

// The background at level `lod` (its meshes of that level), its stars, and
// the lights of `lights` (a background's `_light` file; may be null).
BackgroundScene BuildBackgroundScene(const HodModel& model, int32_t lod, const HodModel* lights);

// The companion file of a background's lights: "<stem>_light<extension>"
// beside it, when there is one.
std::filesystem::path LightsFileOf(const std::filesystem::path& hodPath);

// Loads a `_light` file for its lights alone (nothing written, no log kept);
// null when it cannot be read or holds no lights.
std::shared_ptr<HodModel> LoadLights(const std::filesystem::path& path);

}  // namespace tessary::preview
