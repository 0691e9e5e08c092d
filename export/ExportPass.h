#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "base/LoadContext.h"
#include "base/LogOrder.h"
#include "base/WorkPool.h"
#include "export/GltfExport.h"
#include "export/TextureCache.h"
#include "model/HodModel.h"

namespace tessary {

// A failed export: the export's name, the offset it names, what went wrong.
using ExportFailure = std::function<void(const char* step, int64_t offset, const std::string& what)>;

// The exports the options ask for (OBJ/MTL files of the meshes, DDS/TGA/PNG
// files of the textures, the glTF file) as one pass over the model's chunks in
// their read order: each chunk's files after its record, the textures' once
// the last texture of FORM HVMD is read, the glTF file at the end. The walk
// runs it chunk by chunk as it reads (load/LoadHOD.h), so that the log holds
// each export's lines after its chunk's; ExportModel runs it over a model
// read before. Each call may throw HodError; ctx.reader then names the export.
//
// The textures' files and the meshes' OBJ and MTL files are written by tasks
// on the workers while the walk goes on; the log holds their lines where
// they stand all the same (base/LogOrder.h), and a task's failure goes to
// `failed` there, on the walk's thread.
class ExportPass {
public:
    ExportPass(LoadContext& ctx, const HodModel& model, ExportFailure failed);
    ~ExportPass();
    ExportPass(const ExportPass&) = delete;
    ExportPass& operator=(const ExportPass&) = delete;

    // Before a chunk of `kind` is read into the model: a chunk whose record
    // may move (or change) records the tasks hold waits for them.
    void BeforeRead(ChunkKind kind);
    // Textures [from, to): their images made side by side (the PNG files' and
    // the glTF's), then each one's files.
    void PrepareTextures(size_t from, size_t to);
    void Texture(size_t number);
    // The files of entry `entry`'s record (a mesh's OBJ and MTL files).
    void Chunk(size_t entry);
    // The whole model as one file.
    void Finish();
    // The files' tasks end, and their lines and failures stand in the log.
    void Settle();
    // The tasks end; what the log still holds is dropped.
    void Wait();

private:
    // Runs `write` on a task with a context of its own that logs into a part
    // of the log placed here; its failure names `offset` when it names none
    // (-1: where the stream stands now).
    void Hand(TaskGroup& group, std::function<void(LoadContext&)> write, int64_t offset);
    // The tasks of `group` end, and what the log may give goes out.
    void WaitFor(TaskGroup& group);

    LoadContext& ctx_;
    const HodModel& model_;
    const ExportFailure failed_;
    LogOrder log_;
    // The textures decoded and compressed once for the PNG files and the glTF.
    TextureCache cache_;
    // The file's hash for the glTF, made on a worker while the walk goes on.
    GltfFileHash hash_;
    TaskGroup hashing_;
    // The files' tasks, the textures' and the meshes'; last, so that they end
    // before what they use goes.
    TaskGroup textureFiles_;
    TaskGroup meshFiles_;
};

// Runs the pass over a model read before, without its file: the chunks in
// their order, the textures' files where the walk writes them, the glTF file
// last. An export that fails goes to `failed`, and the others go on. Offsets
// are those the walk gives; ctx.stream holds the model's bytes (or none).
void ExportModel(LoadContext& ctx, const HodModel& model, const ExportFailure& failed);

}  // namespace tessary
