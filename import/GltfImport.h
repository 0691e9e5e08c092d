#pragma once

// glTF to HOD: a scene (the export's, one an editor such as Blender wrote
// again, or one made there from nothing) read into a model and written
// through the HOD writer.
//
// What the scene maps to: nodes to joints with their transforms; mesh nodes
// to meshes under their parent joint, one texture group per primitive; the
// levels of detail from the top nodes "LOD0", "LOD1", ... the export writes,
// or a name ending in "_LOD1" (and so on); materials to materials (their
// diffuse texture from the base colour image, the glow texture from the
// emissive one); KHR_lights_punctual lights to navigation lights on the
// joint of their node; the export's empties and meshes of their own to dock
// paths, engine shapes and burns, bounding volumes, glow, collision and
// bounded meshes (import/SceneStructure.h).
//
// The HOD file the scene came from (the one the export carries in the .glb,
// or the one named as the base) keeps every record the scene did not
// change as its bytes: a joint whose transform is the same within 1e-5, a
// mesh level with the same triangles, a texture whose pixels equal its
// decoded first level, a light of the same colour, a record of the
// structure with the same points or triangles. What changed or is new
// is made from the scene: meshes rebuilt from their triangles, textures
// encoded anew with their whole mip chain.

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/HodModel.h"
#include "writer/SaveHOD.h"

namespace tessary {

struct ImportRequest {
    std::filesystem::path gltfPath;  // a .glb, or a .gltf with its files
    std::filesystem::path basePath;  // the HOD file the scene came from; empty for none
};

struct ImportResult {
    std::shared_ptr<HodModel> model;
    // What was taken from where and what was made, one line each.
    std::vector<std::string> log;
};

// Every problem of a scene that cannot be imported, each naming the glTF
// node, mesh, material or file it concerns.
class ImportError : public std::runtime_error {
public:
    explicit ImportError(std::vector<std::string> problems);
    const std::vector<std::string>& problems() const { return problems_; }

private:
    std::vector<std::string> problems_;
};

// Reads the scene into a model. Throws ImportError listing every problem.
ImportResult ImportGltf(const ImportRequest& request);

// The HOD file the import writes for `gltfPath` into `outputDir`: its stem + ".hod".
std::filesystem::path ImportTarget(const std::filesystem::path& gltfPath, const std::filesystem::path& outputDir);

// Imports the scene and writes it as ImportTarget() through SaveHOD; never
// over the glTF file or the base file (ImportError). `result`, when given,
// gets the import's model and log.
SavedHod ImportGltfToHod(const ImportRequest& request, const std::filesystem::path& outputDir,
                         ImportResult* result = nullptr);

}  // namespace tessary
