#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "base/LoadContext.h"
#include "base/WorkPool.h"
#include "export/GltfExport.h"
#include "export/TextureCache.h"
#include "model/HodModel.h"

namespace tessary {

// The exports the options ask for (OBJ/MTL files of the meshes, DDS/TGA/PNG
// files of the textures, the glTF file) as one pass over the model's chunks in
// their read order: each chunk's files after its record, the textures' once
// the last texture of FORM HVMD is read, the glTF file at the end. The walk
// runs it chunk by chunk as it reads (load/LoadHOD.h), so that the log holds
// each export's lines after its chunk's; ExportModel runs it over a model
// read before. Each call may throw HodError; ctx.reader then names the export.
class ExportPass {
public:
    ExportPass(LoadContext& ctx, const HodModel& model);
    ~ExportPass();
    ExportPass(const ExportPass&) = delete;
    ExportPass& operator=(const ExportPass&) = delete;

    // Before a chunk of `kind` is read into the model: a texture waits for
    // the threads that hold the textures before it.
    void BeforeRead(ChunkKind kind);
    // Textures [from, to): their images made side by side (the PNG files' and
    // the glTF's), then each one's files.
    void PrepareTextures(size_t from, size_t to);
    void Texture(size_t number);
    // The files of entry `entry`'s record (a mesh's OBJ and MTL files).
    void Chunk(size_t entry);
    // The whole model as one file.
    void Finish();
    // The images' threads end.
    void Wait();

private:
    LoadContext& ctx_;
    const HodModel& model_;
    // The textures decoded and compressed once for the PNG files and the glTF.
    TextureCache cache_;
    // The file's hash for the glTF, made on a worker while the walk goes on.
    GltfFileHash hash_;
    TaskGroup hashing_;
};

// A failed export: the export's name, the offset it names, what went wrong.
using ExportFailure = std::function<void(const char* step, int64_t offset, const std::string& what)>;

// Runs the pass over a model read before, without its file: the chunks in
// their order, the textures' files where the walk writes them, the glTF file
// last. An export that fails goes to `failed`, and the others go on. Offsets
// are those the walk gives; ctx.stream holds the model's bytes (or none).
void ExportModel(LoadContext& ctx, const HodModel& model, const ExportFailure& failed);

}  // namespace tessary
