#pragma once

// What a background adds to the glTF export: the one material of its
// meshes, and its star fields as meshes of their own.

#include <functional>
#include <string>

#include "export/GltfLibrary.h"
#include "model/Background.h"

namespace tessary {

// An accessor of `count` elements of `type` on `view`; returns its index.
int AddGltfAccessor(tinygltf::Model& gltf, int view, int componentType, size_t count, int type,
                    bool normalized = false);

// The material of background meshes: their vertex colours (COLOR_0, as
// LinearOverBlack gives them), unlit (KHR_materials_unlit), both sides, blended by their alpha.
// Made once per model; returns its index.
int BackgroundMaterial(tinygltf::Model& gltf);

// The star quads' half width for a star of `size` at `distance` from the
// centre: a size of 10 covers 1/100 of its distance.
float StarQuadHalfWidth(float size, float distance);

// How the star meshes get their buffer views and nodes from the export.
struct GltfStarTarget {
    tinygltf::Model& gltf;
    // A bufferView of `bytes` at `data` for `target` (34962 vertices, 34963 indices).
    std::function<int(const void* data, size_t bytes, int target)> view;
    // A node under `parent` with its extras.
    std::function<int(int parent, std::string name, tinygltf::Value::Object extras)> child;
};

// Each star set as a node under `parent` with a mesh: point stars as one
// POINTS primitive (positions, COLOR_0), textured stars as one quad per
// star facing the centre (positions, COLOR_0, TEXCOORD_0; colours linear) with a material
// named after their texture (the file is the game's, not in the HOD file:
// its name stands in the material's extras). A set without stars is a node
// without a mesh. Returns the number of stars written.
size_t AddStarSets(GltfStarTarget& target, int parent, const std::vector<StarSet>& sets);

}  // namespace tessary
