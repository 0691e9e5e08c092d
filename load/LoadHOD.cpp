#include "load/LoadHOD.h"

#include <optional>

#include "base/DebugLog.h"
#include "base/HodError.h"
#include "export/ExportPass.h"

namespace tessary {

namespace {

// The exports, run by the walk chunk by chunk as it reads.
class Exports : public WalkPass {
public:
    void Begin(LoadContext& ctx, const HodModel& model) override { pass_.emplace(ctx, model); }
    void BeforeRead(ChunkKind kind) override { pass_->BeforeRead(kind); }
    void AfterRead(size_t entry) override { pass_->Chunk(entry); }
    void PrepareTextures(size_t from, size_t to) override { pass_->PrepareTextures(from, to); }
    void Texture(size_t number) override { pass_->Texture(number); }
    void Finish() override { pass_->Finish(); }
    void End() override {
        if (pass_) pass_->Wait();
    }

private:
    std::optional<ExportPass> pass_;
};

std::string FailureReport(const char* step, int64_t offset, const std::string& what) {
    return std::string(step) + " failed at offset " + std::to_string(offset) + ": " + what;
}

// The log's last line says how the load ended, as the walk's does.
void EndLog(LoadContext& ctx, const LoadOutcome& outcome) {
    if (outcome.completed)
        DebugPrintLine(ctx, "EOF");
    else if (outcome.end == LoadEnd::Failed)
        DebugPrintLine(ctx, "Not read completely: " + outcome.error);
    else
        DebugPrintLine(ctx, outcome.error);
}

// The exports over the model of a load made before, with nothing read: the
// outcome is that load's, with the files now written and the exports that
// failed.
LoadOutcome ExportsOf(const LoadRequest& request, const LoadOptions& options, LoadSink& sink) {
    const std::string refused = RefusedOptions(options);
    if (!refused.empty()) {
        LoadOutcome notStarted;
        notStarted.error = refused;
        return notStarted;
    }
    LoadOutcome outcome = *request.readBefore;
    outcome.written.clear();
    // What the walk read, without what its exports did.
    const LoadOutcome::Reading& read = outcome.read;
    outcome.end = read.end;
    outcome.completed = read.completed;
    outcome.error = read.error;
    outcome.errorReader = read.errorReader;
    outcome.errorOffset = read.errorOffset;
    outcome.failedChunks = read.failedChunks;
    const HodModel& model = *outcome.model;
    HodStream stream = model.fileBytes ? HodStream(model.fileBytes) : HodStream(Bytes{});
    DebugFile debugFile;
    LoadContext ctx(stream, request.hodPath, options, sink);
    ctx.logDecimalPoint = request.logDecimalPoint;
    ctx.written = &outcome.written;
    ctx.debugFile = &debugFile;
    ctx.outputDir =
        request.outputDir.empty() ? std::filesystem::path(request.hodPath).parent_path() : request.outputDir;
    int failures = 0;
    auto failed = [&](const char* step, int64_t offset, const std::string& what) {
        const std::string report = FailureReport(step, offset, what);
        if (failures++ > 0) return;
        // As the walk ranks its endings: a failure goes before bytes left over and EOF.
        if (outcome.end == LoadEnd::EndOfFile || outcome.end == LoadEnd::LeftOver) {
            outcome.end = LoadEnd::Failed;
            outcome.completed = false;
            outcome.error = report;
            outcome.errorReader = step;
            outcome.errorOffset = offset;
        }
    };
    const LoadEnd before = outcome.end;
    try {
        if (options.debugToFile) debugFile.Open(ctx.OutputPath(ctx.HodStem() + "_debug.txt"), &outcome.written);
        sink.ClearLog();
        sink.SetStatusText(request.hodPath);
        DebugPrintLine(ctx, "Extract: the exports of the model read before; the file is not read again");
        ExportModel(ctx, model, [&](const char* step, int64_t offset, const std::string& what) {
            DebugPrintLine(ctx, FailureReport(step, offset, what));
            failed(step, offset, what);
        });
        outcome.failedChunks += failures;
        if (failures > 1 && before != outcome.end)
            outcome.error += " (and " + std::to_string(failures - 1) + " more)";
        EndLog(ctx, outcome);
        debugFile.Close();
    } catch (const HodError& e) {
        // The debug file could not be written.
        failed(ctx.reader, e.offset(), e.what());
        outcome.failedChunks += 1;
        try {
            debugFile.Close();
        } catch (...) {
        }
    }
    return outcome;
}

}  // namespace

bool CanExportFrom(const LoadOutcome& outcome) {
    return outcome.started && outcome.model && outcome.end != LoadEnd::NotStarted &&
           outcome.end != LoadEnd::NotOpened && outcome.end != LoadEnd::NotHod && outcome.end != LoadEnd::Cancelled;
}

LoadOutcome LoadHOD(const LoadRequest& request, const LoadOptions& options, LoadSink& sink) {
    if (request.readBefore && request.readBefore->model) return ExportsOf(request, options, sink);
    Exports exports;
    return WalkHOD(request, options, sink, &exports);
}

}  // namespace tessary
