#pragma once

// What the model preview draws, worked out from a load's model in one pass
// and kept as plain arrays ready for the vertex, index and texture buffers:
// every mesh of every level of detail placed by its joint's world transform,
// the diffuse texture of each texture group decoded from the file's mip
// levels, and the overlays of the structure (joints, navigation lights, dock
// paths, markers and engine burns, collision and glow meshes). No OpenGL here.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/Geometry.h"
#include "model/TextureImage.h"

namespace tessary::preview {

// An axis-aligned box of finite points, in doubles so that huge coordinates
// do not overflow.
struct Bounds {
    std::array<double, 3> lo{0, 0, 0};
    std::array<double, 3> hi{0, 0, 0};
    bool empty = true;

    void Add(const float p[3]);
    void Add(const Bounds& other);
    std::array<double, 3> Centre() const;
    double Radius() const;  // half the diagonal; 0 when empty
};

// One vertex as the shaders take it: position and normal in the model's
// space (the joints' transforms applied), texture coordinates as stored
// (origin at the top left).
struct SceneVertex {
    float position[3];
    float normal[3];
    float uv[2];
};

// A run of triangles drawn with one texture: indices [firstIndex, firstIndex
// + indexCount). A draw of a large level also has a coarse version, drawn
// while the camera moves: coarseCount indices from coarseFirst, in
// ModelScene::coarseIndices.
struct SceneDraw {
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
    int texture = -1;  // into ModelScene::textures; -1 draws in the plain colour
    bool coarse = false;
    uint32_t coarseFirst = 0;
    uint32_t coarseCount = 0;
};

// One mesh at one level of detail: a row of the mesh list (or a VARY mesh,
// which has none).
struct ScenePart {
    std::string name;       // the mesh's own name
    std::string jointName;  // the joint it hangs from: the name of its row
    std::string kind;       // "MULT", "GOBG" or "VARY"
    int32_t lod = 0;
    size_t firstDraw = 0;
    size_t drawCount = 0;
    size_t triangles = 0;
    size_t droppedTriangles = 0;  // left out by the model, or placed at a position that is not finite
    std::vector<int> textureNumbers;  // LMIP numbers its materials name, in any layer, sorted
    Bounds bounds;
};

// A texture decoded for drawing: its levels from the first down, each half
// the size of the one before, as long as the file's chain holds such levels.
struct SceneTexture {
    int lmip = -1;  // its number in the model's LMIP table
    std::vector<TextureImage> levels;
};

enum class Overlay { Joints, NavLights, DockPaths, MarkersAndBurns, Collision, Glow };
constexpr int kOverlayCount = 6;

// Ranges of ModelScene::overlayVertices: pairs of points drawn as lines,
// single points, and triples drawn as triangles.
struct OverlayRanges {
    uint32_t firstLine = 0, lineVertices = 0;
    uint32_t firstPoint = 0, points = 0;
    uint32_t firstTriangle = 0, triangleVertices = 0;
};

struct ModelScene {
    std::vector<SceneVertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<uint32_t> coarseIndices;
    std::vector<SceneDraw> draws;
    std::vector<ScenePart> parts;  // level by level, ascending; in file order within a level
    std::vector<SceneTexture> textures;
    std::vector<std::array<float, 3>> overlayVertices;
    std::array<OverlayRanges, kOverlayCount> overlays{};
    Bounds everything;  // every part and every overlay: how deep the picture must reach
    std::vector<std::string> textureProblems;  // a diffuse texture that could not be decoded, and why
};

// A level of more triangles than this gets coarse draws: its corners snapped
// to cells of 1/kCoarseCells of its bounds' longest side, the triangles whose
// corners fall in fewer than three cells left out. At the picture's size a
// cell is two or three pixels, so the coarse level looks the same while the
// camera moves, at a fraction of the triangles software OpenGL must set up.
constexpr size_t kCoarseAbove = 200000;
constexpr int kCoarseCells = 192;

ModelScene BuildScene(const HodModel& model, size_t coarseAbove = kCoarseAbove, int coarseCells = kCoarseCells);

// The level that "LoD to Extract" names: a whole number; any other text
// gives level 0 and `named` false.
struct LevelChoice {
    int32_t level = 0;
    bool named = true;
};
LevelChoice ChooseLevel(std::string_view lodText);

// What one level of the scene shows: its parts (MULT and GOBG meshes of the
// level, VARY meshes at level 0), their triangles, the textures they use and
// their bounds.
struct LevelSummary {
    std::vector<size_t> parts;
    size_t triangles = 0;
    size_t textures = 0;
    Bounds bounds;
};
LevelSummary SummarizeLevel(const ModelScene& scene, int32_t level);

}  // namespace tessary::preview
