#pragma once

// The gathering steps of the glTF export, one file each: the meshes
// (GltfMeshes.cpp), the materials and images (GltfMaterials.cpp) and the
// nodes (GltfNodes.cpp: joints, levels, lights, markers, dock paths, shapes,
// the file), each filling the one document (GltfDocument) that writes them.

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "export/GltfDocument.h"
#include "export/TextureCache.h"
#include "model/HodModel.h"
#include "model/TextureImage.h"

namespace tessary::gltf {

class Builder : public GltfDocument {
public:
    Builder(const HodModel& model, GltfReport& report, TextureCache& cache, const GltfFileHash* hash = nullptr)
        : GltfDocument(report), model_(model), cache_(cache), hash_(hash) {}

    void Build(const GltfOptions& options);

private:
    // ---- Meshes (GltfMeshes.cpp)
    // A mesh from the parts on `node`, their materials the model's.
    bool AddMesh(int node, const std::string& name, std::vector<Part>& parts, const std::string& where) {
        return GltfDocument::AddMesh(node, name, parts, where, [this](int32_t m) { return MaterialFor(m); });
    }
    // A level after the first: its meshes under its own node, each placed
    // where its joint stands (the joints are the first level's).
    void AddLaterLevel(int levelNode, int32_t lod);
    // A mesh node placed at joint `joint`'s world transform (none: -1).
    int PlacedChild(int parent, int joint, std::string name, Value::Object extras);
    // The meshes, glow meshes and background meshes of level `lod`, each on
    // the node nodeAt(its joint or -1, its name, its extras) makes.
    void AddMeshes(int32_t lod, const std::function<int(int, std::string, Value::Object)>& nodeAt);
    void AddCollision(const std::function<int(std::string_view)>& under);

    // ---- Materials and images (GltfMaterials.cpp)
    int MaterialFor(int32_t hodMaterial);
    // The decoded first level of a texture, once; nothing (and a note) when
    // it cannot be decoded.
    const std::optional<TextureImage>& Decoded(int lmip, const std::string& materialName);
    // The first texture with the same pixels as texture `lmip` (decoded).
    int SamePixels(int lmip);
    int TextureFor(int lmip, const std::string& materialName);
    int EmissionFor(int diffuse, int glow, const std::string& materialName);
    // The materials' images started on the workers (PrepareGltfImages), for
    // TextureFor() and EmissionFor() to take.
    void StartEmissions();

    // ---- Nodes (GltfNodes.cpp)
    void AddLevel(int levelNode, std::optional<int32_t> lod, bool withStructure);
    void AddJoints(int levelNode, std::vector<int>& jointNodes);
    void AddNavLights(int levelNode, const std::vector<int>& jointNodes);
    void AddDockPaths(const std::function<int(std::string_view)>& under);
    void AddEngineShapes(const std::function<int(std::string_view)>& under);
    void AddBackgroundLights(int top);
    Value::Object FileExtras() const;

    const HodModel& model_;
    std::vector<JointNode> joints_;
    TextureCache& cache_;
    const GltfFileHash* hash_;  // of the file's bytes, made before (or null)
    std::map<int32_t, int> materials_;
    std::set<std::pair<int, std::string>> noted_;   // textures that cannot be decoded, noted once per material
    std::map<int, int> samePixels_;                 // texture -> the first one with its pixels
    std::multimap<uint64_t, int> pixelHashes_;      // of the textures first with their pixels
    std::map<int, int> textures_;
    std::map<std::pair<int, int>, int> emissions_;  // by the first textures with the pixels of each
};

}  // namespace tessary::gltf
