#pragma once

#include <string>
#include <vector>

#include "model/Hierarchy.h"
#include "model/HodModel.h"

namespace tessary {

// The lists and the tree a front end shows of a model, taken from the model
// alone, once a load has ended: the window's lists and tree, and the command
// line's --lists and --show-hierarchy. Texts are as read from the file (8-bit,
// Windows-1252); a front end converts them for display.

// One row of the texture list: "Name", "Type", "Format", "Size".
struct TextureRow {
    std::string name, type, format, size;
};

// One row of the mesh list: "Name", "LoD", "Type".
struct MeshRow {
    std::string name, lod, type;
    // A level of a MULT mesh: its index in the model's table and its level's; -1 otherwise.
    int mult = -1, level = -1;
};

// One row of a list of lights: "Name", "Kind", "Position", "Colour".
struct LightRow {
    std::string name, kind, position, colour;
};

// The textures in table order (LIMP), then the stars' textures of a
// background (FORM BGSG), each named by the file of the game it is.
std::vector<TextureRow> TextureRows(const HodModel& model);
// One row per level of detail of every mesh (NRML MULT, NRML GOBG), in the
// order of their chunks in the file.
std::vector<MeshRow> MeshRows(const HodModel& model);
// The lights of a light file (LITE), in the order read.
std::vector<LightRow> LightRows(const HodModel& model);

// Everything the lists and the tree show of a model.
struct ModelLists {
    std::vector<TextureRow> textures;
    std::vector<MeshRow> meshes;
    std::vector<LightRow> lights;
    // The tree (HierarchyNodes): empty unless it is asked for.
    std::vector<HierarchyNode> tree;
};
ModelLists ListsOf(const HodModel& model, bool withTree);

// The tree's nodes as lines of an outline, each indented two blanks a level,
// children in the order they were added; a node whose parent is not in the
// tree stands at the top level.
struct OutlineLine {
    int depth = 0;
    const HierarchyNode* node = nullptr;
};
std::vector<OutlineLine> TreeOutline(const std::vector<HierarchyNode>& nodes);

}  // namespace tessary
