/*
 * Drives the exports of a model in chunk order and keeps the work that runs beside them: a texture
 * cache and a hash of the file's bytes made on a worker. PrepareTextures has to come before
 * Texture for the images to be made side by side, and Finish waits for the hash before it hands
 * both to the glTF export. ExportModel replays the walk over a finished model by recursing through
 * the chunk tree, and turns each failing export into a report so the next one still runs.
 */
#include "export/ExportPass.h"

#include <algorithm>
#include <vector>

#include "base/HodError.h"
#include "export/BackgroundObj.h"
#include "export/ExtractTexture.h"
#include "export/GltfExport.h"
#include "export/ObjExport.h"
#include "model/ChunkKinds.h"

namespace tessary {

ExportPass::ExportPass(LoadContext& ctx, const HodModel& model)
    : ctx_(ctx), model_(model), cache_(ctx.options.extractGltf) {
    if (ctx.options.extractGltf && model.fileBytes) {
        try {
            // The task writes hash_ through this, so hash_ may be read only after hashing_.Wait(),
            // and the pass must outlive the task. If the task cannot be started, hash_ stays as it
            // was constructed.
            hashing_.Run([this, bytes = model.fileBytes] { hash_ = HashForGltf(bytes); });
        } catch (...) {
            // made by the export
        }
    }
}

ExportPass::~ExportPass() { cache_.Wait(); }

void ExportPass::BeforeRead(ChunkKind kind) {
    if (kind == ChunkKind::LMIP) cache_.Wait();  // its threads hold the textures read before
}

void ExportPass::PrepareTextures(size_t from, size_t to) {
    // The PNG files' images made side by side, then written in order; the
    // glTF's made meanwhile, while the meshes are read and written.
    std::vector<size_t> files;
    // Without PNG output the list stays empty, and Prepare is still called with it.
    if (ctx_.options.extractTextures && ctx_.options.WritesPngTextures())
        for (size_t k = from; k < to; ++k) files.push_back(k);
    cache_.Prepare(model_.textures.LMIP, files, {});
    if (ctx_.options.extractGltf) PrepareGltfImages(model_, cache_);
}

void ExportPass::Texture(size_t number) {
    if (!ctx_.options.extractTextures) return;
    ExtractTexture(ctx_, model_.textures.LMIP.at(number), cache_, number);
}

void ExportPass::Chunk(size_t entry) {
    const ChunkEntry& e = model_.chunks.at(entry);
    // Covers a chunk that gave no record and an index past its table, so the [] lookups below stay
    // in range.
    if (e.index == kNoRecord || e.index >= RowOf(e.kind).count(model_)) return;
    switch (e.kind) {
        case ChunkKind::MULT:
            ExportMULT(ctx_, model_.meshes.MULT[e.index], model_.textures, &model_.materials);
            break;
        case ChunkKind::GOBG:
            ExportGOBG(ctx_, model_.meshes.GOBG[e.index], model_.textures, &model_.materials);
            break;
        case ChunkKind::VARY:
            ExportVARY(ctx_, model_.meshes.VARY[e.index], model_.textures, &model_.materials);
            break;
        case ChunkKind::BMSH:
            // Ordinals count from 1: record 0 is written as background 1.
            ExportBackgroundMesh(ctx_, model_.backgroundMeshes[e.index], static_cast<int32_t>(e.index + 1),
                                 model_.textures);
            break;
        default: break;
    }
}

void ExportPass::Finish() {
    if (!ctx_.options.extractGltf) return;
    try {
        hashing_.Wait();
    } catch (...) {
        // Drops whatever a failed task left behind, so the export gets an empty hash rather than a
        // partial one.
        hash_ = GltfFileHash();  // made by the export
    }
    ExportGltf(ctx_, model_, &cache_, &hash_);
}

void ExportPass::Wait() {
    cache_.Wait();
    try {
        hashing_.Wait();
    } catch (...) {
        // the export made it, or failed and was reported
    }
}

void ExportModel(LoadContext& ctx, const HodModel& model, const ExportFailure& failed) {
    ExportPass pass(ctx, model);
    HodStream& in = ctx.stream;
    const int64_t size = in.Size();
    const std::vector<ChunkEntry>& chunks = model.chunks;
    // Runs one export and reports its failure instead of passing it on. The offset is the error's
    // own if it is not negative, else the caller's, else the stream's position; a caller passes -1
    // to choose the last.
    auto step = [&](auto&& body, int64_t offset) {
        try {
            AsHodError(body);
        } catch (const HodError& e) {
            failed(ctx.reader, e.offset() >= 0 ? e.offset() : offset >= 0 ? offset : in.Offset(), e.what());
        }
        // Set back only after the report, which reads the name of the failed export from
        // ctx.reader.
        ctx.reader = "LoadHOD";
    };
    auto textures = [&](size_t from, size_t to) {
        pass.PrepareTextures(from, to);
        for (size_t k = from; k < to; ++k) step([&] { pass.Texture(k); }, model.textures.LMIP[k].offset);
    };
    // Only a parent that stands before its child is accepted, so the recursion in visit moves to
    // ever higher indices and must end.
    std::vector<std::vector<size_t>> children(chunks.size());
    for (size_t i = 0; i < chunks.size(); ++i)
        if (chunks[i].parent >= 0 && static_cast<size_t>(chunks[i].parent) < i)
            children[static_cast<size_t>(chunks[i].parent)].push_back(i);

    // As the walk goes: the textures are listed before the first chunk of
    // FORM HVMD that is not a material or a texture, or at the form's end.
    bool listed = false;
    size_t texturesRead = 0;
    int64_t walked = 0;
    // A lambda cannot name itself, so it is handed to itself as self.
    auto visit = [&](auto&& self, size_t i) -> void {
        const ChunkEntry& e = chunks[i];
        if (RowOf(e.kind).form) {
            const bool hvmd = e.kind == ChunkKind::HVMD;
            bool lastFailed = false;
            for (const size_t c : children[i]) {
                if (hvmd && !listed && !InTextureRun(chunks[c].kind)) {
                    listed = true;
                    textures(0, texturesRead);
                }
                self(self, c);
                lastFailed = chunks[c].failed;
            }
            // A form the file cuts, where the walk stopped.
            const bool stopped = e.FromFile() && e.chunk.end > size && lastFailed;
            // A form that runs past the file and whose last child failed writes no textures here:
            // with an end of 5000 in a file of 4000 bytes, the walk never reached the form's end.
            if (hvmd && !listed && !stopped) {
                listed = true;
                textures(0, texturesRead);
            }
            return;
        }
        if (e.failed || e.index == kNoRecord) return;
        if (e.kind == ChunkKind::LMIP) {
            // One past the highest texture met so far, cut to the table's size: index 4 gives 5,
            // so textures(0, 5) covers 0 to 4.
            texturesRead = std::max(texturesRead, std::min(e.index + 1, model.textures.LMIP.size()));
            // Once the list is out, a later texture is written by itself as it is met; before that
            // it is only counted.
            if (listed && e.index < model.textures.LMIP.size()) textures(e.index, e.index + 1);
            return;
        }
        // The step below passes -1, so an error without an offset is reported at the stream's
        // position; this seek ties that position to the chunk's end, cut to the file's size.
        if (e.FromFile()) in.Seek(std::min(e.chunk.end, size) + 1);
        step([&] { pass.Chunk(i); }, -1);
    };
    for (size_t i = 0; i < chunks.size(); ++i) {
        // Children are reached through their parents, so only roots start a visit.
        if (chunks[i].parent >= 0) continue;
        visit(visit, i);
        if (chunks[i].FromFile()) walked = std::min(chunks[i].chunk.end, size);
    }
    // Reported at the end of the last root chunk that came from the file, or at 0 when there was
    // none.
    step([&] { pass.Finish(); }, walked);
    // Reached even when Finish fails, as step catches the error; the workers use the pass and must
    // be done before it is destroyed.
    pass.Wait();
}

}  // namespace tessary
