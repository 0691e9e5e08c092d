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

namespace {

// The context an export's task writes with: the load's options, names and
// folder, a stream of its own standing where the load's stood (the offset
// its errors name), and its lines and files going into its part of the log.
struct TaskContext {
    TaskContext(const LoadContext& load, std::shared_ptr<LogPart> logPart)
        : stream(load.stream), ctx(stream, load.hodPath, load.options, load.sink), part(std::move(logPart)) {
        ctx.outputDir = load.outputDir;
        ctx.logDecimalPoint = load.logDecimalPoint;
        part->Attach(ctx);
    }
    HodStream stream;
    LoadContext ctx;
    std::shared_ptr<LogPart> part;
};

// Whether reading a chunk of `kind` may move a mesh record that an export's
// task holds: its table has to grow to take one more.
bool MovesMeshes(const HodModel& model, ChunkKind kind) {
    const auto full = [](const auto& table) { return table.size() == table.capacity(); };
    switch (kind) {
        case ChunkKind::MULT: return full(model.meshes.MULT);
        case ChunkKind::GOBG: return full(model.meshes.GOBG);
        case ChunkKind::VARY: return full(model.meshes.VARY);
        case ChunkKind::BMSH: return full(model.backgroundMeshes);
        default: return false;
    }
}

}  // namespace

ExportPass::ExportPass(LoadContext& ctx, const HodModel& model, ExportFailure failed)
    : ctx_(ctx), model_(model), failed_(std::move(failed)), log_(ctx), cache_(ctx.options.extractGltf) {
    if (ctx.options.extractGltf && model.fileBytes) {
        try {
            hashing_.Run([this, bytes = model.fileBytes] { hash_ = HashForGltf(bytes); });
        } catch (...) {
            // made by the export
        }
    }
}

ExportPass::~ExportPass() {
    for (TaskGroup* group : {&textureFiles_, &meshFiles_}) {
        try {
            group->Wait();
        } catch (...) {
            // reported in the log, or dropped with it
        }
    }
    log_.Detach();
    cache_.Wait();
}

void ExportPass::Hand(TaskGroup& group, std::function<void(LoadContext&)> write, int64_t offset) {
    auto task = std::make_shared<TaskContext>(ctx_, log_.Open());
    const int64_t at = offset >= 0 ? offset : ctx_.stream.Offset();
    try {
        group.Run([this, task, write = std::move(write), at] {
            // Ended however the task ends, so that the log goes on after it.
            struct Ending {
                LogPart& part;
                ~Ending() { part.End(); }
            } ending{*task->part};
            LoadContext& ctx = task->ctx;
            try {
                AsHodError([&] { write(ctx); });
            } catch (const HodError& e) {
                const int64_t where = e.offset() >= 0 ? e.offset() : at;
                task->part->Then([failed = failed_, reader = ctx.reader, where, what = std::string(e.what())] {
                    failed(reader, where, what);
                });
            }
        });
    } catch (...) {
        task->part->End();
        throw;
    }
}

void ExportPass::WaitFor(TaskGroup& group) {
    try {
        group.Wait();
    } catch (...) {
        // a task's failure is in its part of the log
    }
    log_.Flush();
}

void ExportPass::BeforeRead(ChunkKind kind) {
    // The meshes' tasks read the materials and the textures too.
    if (kind == ChunkKind::STAT || kind == ChunkKind::EliteSTAT || kind == ChunkKind::LMIP) {
        WaitFor(textureFiles_);
        WaitFor(meshFiles_);
    } else if (MovesMeshes(model_, kind)) {
        WaitFor(meshFiles_);
    }
    if (kind == ChunkKind::LMIP) cache_.Wait();  // its threads hold the textures read before
}

void ExportPass::PrepareTextures(size_t from, size_t to) {
    // The PNG files' images made side by side, then written in order; the
    // glTF's made meanwhile, while the meshes are read and written.
    std::vector<size_t> files;
    if (ctx_.options.extractTextures && ctx_.options.WritesPngTextures())
        for (size_t k = from; k < to; ++k) files.push_back(k);
    cache_.Prepare(model_.textures.LMIP, files, {});
    if (ctx_.options.extractGltf) PrepareGltfImages(model_, cache_);
}

void ExportPass::Texture(size_t number) {
    if (!ctx_.options.extractTextures) return;
    const LMIPRecord& texture = model_.textures.LMIP.at(number);
    Hand(
        textureFiles_, [this, &texture, number](LoadContext& ctx) { ExtractTexture(ctx, texture, cache_, number); },
        texture.offset);
}

void ExportPass::Chunk(size_t entry) {
    const ChunkEntry& e = model_.chunks.at(entry);
    if (e.index == kNoRecord || e.index >= RowOf(e.kind).count(model_)) return;
    const TextureTables& textures = model_.textures;
    const MaterialTables* materials = &model_.materials;
    // A mesh's stem is taken here, in the walk's order.
    switch (e.kind) {
        case ChunkKind::MULT: {
            if (!ctx_.options.extractObjects) return;
            const MULTRecord& mesh = model_.meshes.MULT[e.index];
            Hand(meshFiles_, [&mesh, &textures, materials, stem = TakeObjStem(ctx_, mesh)](LoadContext& ctx) {
                ExportMULT(ctx, mesh, textures, materials, &stem);
            }, -1);
            break;
        }
        case ChunkKind::GOBG: {
            if (!ctx_.options.extractObjects) return;
            const GOBGRecord& mesh = model_.meshes.GOBG[e.index];
            Hand(meshFiles_, [&mesh, &textures, materials, stem = TakeObjStem(ctx_, mesh)](LoadContext& ctx) {
                ExportGOBG(ctx, mesh, textures, materials, &stem);
            }, -1);
            break;
        }
        case ChunkKind::VARY: {
            if (!ctx_.options.extractObjects) return;
            const VARYRecord& mesh = model_.meshes.VARY[e.index];
            Hand(meshFiles_, [&mesh, &textures, materials, stem = TakeObjStem(ctx_, mesh)](LoadContext& ctx) {
                ExportVARY(ctx, mesh, textures, materials, &stem);
            }, -1);
            break;
        }
        case ChunkKind::BMSH: {
            if (!ctx_.options.extractObjects) return;
            const BMSHRecord& mesh = model_.backgroundMeshes[e.index];
            const auto ordinal = static_cast<int32_t>(e.index + 1);
            Hand(
                meshFiles_,
                [&mesh, &textures, ordinal](LoadContext& ctx) { ExportBackgroundMesh(ctx, mesh, ordinal, textures); },
                -1);
            break;
        }
        default: break;
    }
}

void ExportPass::Finish() {
    if (!ctx_.options.extractGltf) return;
    try {
        hashing_.Wait();
    } catch (...) {
        hash_ = GltfFileHash();  // made by the export
    }
    ExportGltf(ctx_, model_, &cache_, &hash_);
}

void ExportPass::Settle() {
    WaitFor(textureFiles_);
    WaitFor(meshFiles_);
}

void ExportPass::Wait() {
    for (TaskGroup* group : {&textureFiles_, &meshFiles_}) {
        try {
            group->Wait();
        } catch (...) {
            // reported in the log, or dropped with it
        }
    }
    log_.Detach();
    cache_.Wait();
    try {
        hashing_.Wait();
    } catch (...) {
        // the export made it, or failed and was reported
    }
}

void ExportModel(LoadContext& ctx, const HodModel& model, const ExportFailure& failed) {
    ExportPass pass(ctx, model, failed);
    HodStream& in = ctx.stream;
    const int64_t size = in.Size();
    const std::vector<ChunkEntry>& chunks = model.chunks;
    auto step = [&](auto&& body, int64_t offset) {
        try {
            AsHodError(body);
        } catch (const HodError& e) {
            InLogOrder(ctx, [&failed, reader = ctx.reader,
                             at = e.offset() >= 0 ? e.offset() : offset >= 0 ? offset : in.Offset(),
                             what = std::string(e.what())] { failed(reader, at, what); });
        }
        ctx.reader = "LoadHOD";
        FlushLog(ctx);
    };
    auto textures = [&](size_t from, size_t to) {
        pass.PrepareTextures(from, to);
        for (size_t k = from; k < to; ++k) step([&] { pass.Texture(k); }, model.textures.LMIP[k].offset);
    };
    std::vector<std::vector<size_t>> children(chunks.size());
    for (size_t i = 0; i < chunks.size(); ++i)
        if (chunks[i].parent >= 0 && static_cast<size_t>(chunks[i].parent) < i)
            children[static_cast<size_t>(chunks[i].parent)].push_back(i);

    // As the walk goes: the textures are listed before the first chunk of
    // FORM HVMD that is not a material or a texture, or at the form's end.
    bool listed = false;
    size_t texturesRead = 0;
    int64_t walked = 0;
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
            if (hvmd && !listed && !stopped) {
                listed = true;
                textures(0, texturesRead);
            }
            return;
        }
        if (e.failed || e.index == kNoRecord) return;
        if (e.kind == ChunkKind::LMIP) {
            texturesRead = std::max(texturesRead, std::min(e.index + 1, model.textures.LMIP.size()));
            if (listed && e.index < model.textures.LMIP.size()) textures(e.index, e.index + 1);
            return;
        }
        if (e.FromFile()) in.Seek(std::min(e.chunk.end, size) + 1);
        step([&] { pass.Chunk(i); }, -1);
    };
    for (size_t i = 0; i < chunks.size(); ++i) {
        if (chunks[i].parent >= 0) continue;
        visit(visit, i);
        if (chunks[i].FromFile()) walked = std::min(chunks[i].chunk.end, size);
    }
    step([&] { pass.Finish(); }, walked);
    pass.Settle();
    pass.Wait();
}

}  // namespace tessary
