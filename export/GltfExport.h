#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/LoadContext.h"
#include "export/TextureCache.h"
#include "model/HodModel.h"

namespace tessary {

// The whole model as one glTF 2.0 binary file (.glb):
//  - a top node named after the HOD file, the joints below it as nodes with
//    their local transforms, each mesh a node under its joint, one
//    primitive per texture group (positions, normals, texture coordinates
//    as stored, 16-bit or 32-bit indices);
//  - with every level, a node "LOD0", "LOD1", ... under the top node for
//    each level: the first holds the joints (once) with its meshes; each
//    later one its meshes, each placed where its joint stands, and a scale
//    of 0, so that viewers show the first level alone;
//  - the materials with the diffuse texture as base colour and the glow
//    texture as emission, embedded as PNG; their other layers in extras;
//  - navigation lights as KHR_lights_punctual point lights on the joints of
//    their names; markers, dock paths (a chain of nodes, one per point),
//    engine shapes and burns (a node per point) and bounding volumes as empty
//    nodes under their joints; glow meshes, collision meshes and bounded
//    parts as meshes; background meshes with their vertex colours;
//  - every field that glTF has no place for in the extras of its node (or
//    material), so that nothing read is lost.
// The HOD files' axes are glTF's (right-handed, +Y up, +Z forward), so
// positions and directions go over as they are.

struct GltfOptions {
    std::string rootName;   // the top node's name, as a path's bytes
    bool allLevels = false;
    double level = 0;       // the level of detail, when not all
};

// What an export holds and what it left out, for the log.
struct GltfReport {
    size_t nodes = 0, meshes = 0, triangles = 0, images = 0, lights = 0;
    std::vector<std::string> notes;  // triangles dropped, textures left out, values repaired
};

// The .glb file's bytes. Throws HodError when the model is too large for one.
// The textures' pixels and images come from `cache` when given (the load's,
// which the PNG files filled), else from one of its own.
std::string GltfBinary(const HodModel& model, const GltfOptions& options, GltfReport* report = nullptr,
                       TextureCache* cache = nullptr);

// The textures whose images the glTF holds as they are (the materials'
// diffuse textures), by their number in the model.
std::vector<size_t> GltfImageTextures(const HodModel& model);

// Starts making the images of the glTF from the textures read so far on the
// process's workers, into `cache`: the diffuse textures' PNG images and the
// large emission images, which the export then takes as they are.
void PrepareGltfImages(const HodModel& model, TextureCache& cache);

// The HOD file's stem + ".glb".
std::string GltfFileName(const LoadContext& ctx);

// The hash of the HOD file's bytes `of` that the .glb holds (FNV-1a of 64
// bits, in hex), made before the export (beside the walk).
struct GltfFileHash {
    const Bytes* of = nullptr;
    std::string fnv1a;
};
GltfFileHash HashForGltf(const SharedBytes& bytes);

// Writes the model as a .glb file into the output folder, at the level the
// options choose (or all of them), and logs what it holds and left out.
void ExportGltf(LoadContext& ctx, const HodModel& model, TextureCache* cache = nullptr,
                const GltfFileHash* hash = nullptr);

}  // namespace tessary
