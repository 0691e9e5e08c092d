#include "load/Walk.h"

#include <algorithm>
#include <optional>

#include "base/DebugLog.h"
#include "base/HodError.h"
#include "base/LoadContext.h"
#include "base/NumberFormat.h"
#include "load/HierarchyRuns.h"
#include "model/ChunkKinds.h"
#include "readers/Chunks.h"
#include "readers/HierarchyTree.h"
#include "readers/ReadDTRM.h"
#include "readers/ReadLMIP.h"

namespace tessary {

namespace {

thread_local bool tLoadRunning = false;

class RunningFlag {
public:
    RunningFlag() { tLoadRunning = true; }
    ~RunningFlag() { tLoadRunning = false; }
};

std::string ErrorReport(const char* reader, int64_t offset, const std::string& what) {
    return std::string(reader) + " failed at offset " + std::to_string(offset) + ": " + what;
}

// The version chunk: FORM VERS as the files hold it, or the normal chunk NRML
// VERS of the same layout.
bool IsVersion(const Chunk& c) { return RowOf(ChunkKind::VERS).Matches(c); }

// A walk over the chunks of one file, filling `model`. Each chunk is read by
// the reader of its row in the table of chunk kinds.
class Walk {
public:
    Walk(LoadContext& ctx, HodModel& model, LoadOutcome& outcome, const std::atomic<bool>* cancel, WalkPass& pass)
        : ctx_(ctx),
          in_(ctx.stream),
          model_(model),
          outcome_(outcome),
          size_(in_.Size()),
          cancel_(cancel),
          pass_(pass),
          reading_{ctx, model},
          runs_(ctx, ctx.stream) {}

    void Run();

private:
    // Runs `body` on a chunk inside its extent, as the entry of `kind`; an
    // error is logged and the walk goes on at the chunk's end. Returns false
    // when the body failed.
    template <typename Body>
    bool Read(const Chunk& c, int parent, ChunkKind kind, const char* reader, Body&& body, bool quiet = false);
    // Reads a chunk by its row's reader (or `reader` when given) into its
    // record, and names the record in its entry.
    bool ReadChunk(const Chunk& c, int parent, const ChunkKindRow& row, const char* reader = nullptr);
    // A step of the pass beside the walk: an error is logged, at `offset`
    // when it names none.
    template <typename Body>
    void Step(Body&& body, int64_t offset = -1);
    // `ofPass`: a step of the pass beside the walk failed, not a reader.
    void Failed(const char* reader, int64_t offset, const std::string& what, bool inCutChunk, bool ofPass = false);

    // The children of a form, each handed to `child` with the form's entry.
    template <typename Child>
    void Children(const Chunk& form, int entry, Child&& child);

    // True, once and for all, when the load is asked to stop.
    bool CancelledAt(int64_t offset);
    void TopLevel(const Chunk& c);
    void Skip(const Chunk& c, int parent);
    void WalkHVMD(const Chunk& form, int entry);
    void EndTextures(int64_t nextOffset);
    // The pass's steps for the textures from number `from` on.
    void PassTextures(size_t from);
    void WalkBGMS(const Chunk& form, int entry);
    void WalkDTRM(const Chunk& form, int entry);
    // A chunk of the hierarchy's runs, in FORM DTRM or after it.
    void ReadInRuns(const Chunk& c, int parent);
    // What kind of file the model is, from the forms it holds.
    void SetKind();
    void Finish();
    std::string LeftOverReport() const;

    LoadContext& ctx_;
    HodStream& in_;
    HodModel& model_;
    LoadOutcome& outcome_;
    const int64_t size_;
    const std::atomic<bool>* cancel_;
    WalkPass& pass_;
    ChunkReading reading_;

    int64_t walkedTo_ = 0;
    bool stopped_ = false;  // the file ended inside a chunk, or the load was cancelled: nothing more to read
    bool cancelled_ = false;
    std::optional<Chunk> cutChunk_;  // the innermost chunk the file cuts
    int64_t cutMissing_ = 0;
    std::string firstError_;
    std::string firstReader_, cutReader_;
    int64_t firstOffset_ = -1;
    // The same of the readers' failures alone.
    int readFailures_ = 0;
    std::string firstReadError_, firstReadReader_;
    int64_t firstReadOffset_ = -1;
    bool sawHVMD_ = false, sawBGMS_ = false, sawINFO_ = false;
    std::string lastTopLevel_;

    // The textures of FORM HVMD.
    bool texturesListed_ = false;

    // FORM DTRM.
    std::optional<HierarchyTree> tree_;
    std::vector<std::string> jointKeys_;
    HierarchyRuns runs_;
};

template <typename Body>
bool Walk::Read(const Chunk& c, int parent, ChunkKind kind, const char* reader, Body&& body, bool quiet) {
    const int entry = static_cast<int>(model_.chunks.size());
    ChunkEntry& added = model_.chunks.emplace_back();
    added.kind = kind;
    added.index = RowOf(kind).form ? 0 : kNoRecord;
    added.parent = parent;
    added.chunk = c;
    added.reader = reader;
    const int64_t previous = in_.Limit();
    const bool cut = c.end > size_;
    if (cut && (!cutChunk_ || c.start >= cutChunk_->start)) cutChunk_ = c;
    EnterChunk(in_, c);
    try {
        AsHodError([&] { body(entry); });
        ctx_.reader = "LoadHOD";
        model_.chunks[static_cast<size_t>(entry)].rest = RestOfChunk(in_, c);
        LeaveChunk(ctx_, c, previous, reader, quiet);
        return true;
    } catch (const HodError& e) {
        const int64_t offset = e.offset() >= 0 ? e.offset() : in_.Offset();
        model_.chunks[static_cast<size_t>(entry)].failed = true;
        // Running out of bytes inside a chunk the file cuts is the cut itself.
        Failed(ctx_.reader, offset, e.what(), cut || stopped_);
        if (cut || stopped_) {
            stopped_ = true;
            walkedTo_ = std::min(offset, size_);
        }
        ctx_.reader = "LoadHOD";
        in_.SetLimit(previous);
        in_.Seek(std::min(c.end, previous) + 1);
        return false;
    }
}

bool Walk::ReadChunk(const Chunk& c, int parent, const ChunkKindRow& row, const char* reader) {
    const size_t entry = model_.chunks.size();
    pass_.BeforeRead(row.kind);
    const bool read = Read(c, parent, row.kind, reader ? reader : row.reader, [&](int) { row.read(reading_, c); },
                           row.quiet);
    if (!read) return false;
    ChunkEntry& e = model_.chunks[entry];
    if (row.once) {
        // The model keeps the last: the chunks of its kind before lose their record.
        for (size_t i = 0; i < entry; ++i)
            if (model_.chunks[i].kind == row.kind) model_.chunks[i].index = kNoRecord;
        e.index = 0;
    } else {
        const size_t count = row.count(model_);
        e.index = count > 0 ? count - 1 : kNoRecord;
    }
    Step([&] { pass_.AfterRead(entry); });
    return true;
}

template <typename Body>
void Walk::Step(Body&& body, int64_t offset) {
    try {
        AsHodError(body);
    } catch (const HodError& e) {
        const int64_t at = e.offset() >= 0 ? e.offset() : offset >= 0 ? offset : in_.Offset();
        Failed(ctx_.reader, at, e.what(), false, true);
    }
    ctx_.reader = "LoadHOD";
}

void Walk::Failed(const char* reader, int64_t offset, const std::string& what, bool inCutChunk, bool ofPass) {
    DebugPrintLine(ctx_, ErrorReport(reader, offset, what));
    if (inCutChunk) {
        if (cutReader_.empty()) cutReader_ = reader;
        return;
    }
    if (outcome_.failedChunks++ == 0) {
        firstError_ = ErrorReport(reader, offset, what);
        firstReader_ = reader;
        firstOffset_ = offset;
    }
    if (!ofPass && readFailures_++ == 0) {
        firstReadError_ = ErrorReport(reader, offset, what);
        firstReadReader_ = reader;
        firstReadOffset_ = offset;
    }
}

template <typename Child>
void Walk::Children(const Chunk& form, int entry, Child&& child) {
    const int64_t end = std::min(form.end, size_);
    for (int64_t at = form.Payload(); at < end && !stopped_;) {
        if (CancelledAt(at)) return;
        const std::optional<Chunk> c = ChunkInside(in_, at, end);
        if (!c || (c->end > end && end < size_)) {
            // Not a chunk, or one that claims more than its form holds: the
            // rest of the form cannot be placed.
            const std::string what =
                c ? c->Name() + " Length=" + std::to_string(c->Length()) + " runs past the end of " + form.Name() +
                        " at offset " + std::to_string(end)
                  : "the bytes here do not begin a chunk";
            Failed("LoadHOD", at,
                   what + "; the " + std::to_string(end - at) + " bytes to the end of " + form.Name() + " are not read",
                   false);
            in_.Seek(end + 1);
            return;
        }
        child(*c, entry);
        at = std::min(c->end, end);
        in_.Seek(at + 1);
        ctx_.sink.SetProgress(at, size_);
        ctx_.sink.ProcessEvents();
    }
}

bool Walk::CancelledAt(int64_t offset) {
    if (!cancel_ || !cancel_->load(std::memory_order_relaxed)) return false;
    if (!cancelled_) {
        cancelled_ = stopped_ = true;
        walkedTo_ = offset;
    }
    return true;
}

void Walk::Skip(const Chunk& c, int parent) { ReadChunk(c, parent, RowOf(ChunkKind::Unread)); }

void Walk::Run() {
    const std::optional<Chunk> first = ChunkInside(in_, 0, size_);
    if (!first || !IsVersion(*first)) {
        outcome_.end = LoadEnd::NotHod;
        outcome_.error = "not a HOD file: it does not begin with FORM VERS";
        outcome_.errorOffset = 0;
        DebugPrintLine(ctx_, outcome_.error);
        return;
    }
    int64_t at = 0;
    while (at < size_ && !stopped_) {
        if (CancelledAt(at)) break;
        const std::optional<Chunk> c = ChunkInside(in_, at, size_);
        if (!c) break;
        in_.SetLimit(size_);
        TopLevel(*c);
        if (!stopped_) walkedTo_ = std::min(c->end, size_);
        if (c->end > size_) {
            cutMissing_ = c->end - size_;
            stopped_ = true;
        }
        at = std::min(c->end, size_);
        in_.Seek(at + 1);
        ctx_.sink.SetProgress(at, size_);
        ctx_.sink.ProcessEvents();
    }
    if (!stopped_) runs_.Close(std::min(at, size_));
    if (!stopped_ && at < size_) {
        outcome_.bytesLeft = size_ - at;
        model_.trailing = {in_.Buffer()->data() + at, static_cast<size_t>(size_ - at)};
    }
    // The whole model as one file, from what was read (after FORM INFO).
    SetKind();
    if (!cancelled_) Step([&] { pass_.Finish(); }, walkedTo_);
    Finish();
}

void Walk::TopLevel(const Chunk& c) {
    lastTopLevel_ = c.Name();
    if (runs_.IsOpen() && RowFor(c, kAfterDTRM)) {
        ReadInRuns(c, -1);
        return;
    }
    runs_.Close(c.start);
    const ChunkKindRow* row = RowFor(c, kAtTop);
    if (!row) return Skip(c, -1);
    switch (row->kind) {
        case ChunkKind::HVMD:
            sawHVMD_ = true;
            Read(c, -1, row->kind, row->reader, [&](int entry) { WalkHVMD(c, entry); }, true);
            break;
        case ChunkKind::BGMS:
            sawBGMS_ = true;
            Read(c, -1, row->kind, row->reader, [&](int entry) { WalkBGMS(c, entry); }, true);
            break;
        case ChunkKind::DTRM: Read(c, -1, row->kind, row->reader, [&](int entry) { WalkDTRM(c, entry); }, true); break;
        default:
            if (row->kind == ChunkKind::INFO) sawINFO_ = true;
            ReadChunk(c, -1, *row);
            break;
    }
}

// FORM HVMD: materials, textures, then the meshes. After the last texture the
// textures are listed and grouped, and their files written.
void Walk::WalkHVMD(const Chunk& form, int entry) {
    DebugPrint(ctx_, form.sId, " Length=", form.Length());
    DebugPrint(ctx_, form.sType);
    Children(form, entry, [&](const Chunk& c, int parent) {
        const ChunkKindRow& row = RowFor(c, kInHVMD) ? *RowFor(c, kInHVMD) : RowOf(ChunkKind::Unread);
        if (!InTextureRun(row.kind) && !texturesListed_) EndTextures(c.start);
        const size_t textures = model_.textures.LMIP.size();
        // A texture after the meshes began is listed and written on its own.
        if (ReadChunk(c, parent, row) && row.kind == ChunkKind::LMIP && texturesListed_ &&
            model_.textures.LMIP.size() > textures) {
            model_.textures.nNumLMIP = static_cast<int32_t>(model_.textures.LMIP.size());
            ListTextures(ctx_, model_.textures, textures);
            PassTextures(textures);
        }
    });
    if (!texturesListed_ && !stopped_) EndTextures(std::min(form.end, size_));
}

void Walk::EndTextures(int64_t nextOffset) {
    texturesListed_ = true;
    model_.textures.nNumLMIP = static_cast<int32_t>(model_.textures.LMIP.size());
    ListTextures(ctx_, model_.textures);
    PassTextures(0);
    DebugPrint(ctx_, nextOffset + 1);
}

void Walk::PassTextures(size_t from) {
    const std::vector<LMIPRecord>& textures = model_.textures.LMIP;
    pass_.PrepareTextures(from, textures.size());
    for (size_t k = from; k < textures.size(); ++k) Step([&] { pass_.Texture(k); }, textures[k].offset);
}

void Walk::WalkBGMS(const Chunk& form, int entry) {
    DebugPrint(ctx_, form.sId, " Length=", form.Length());
    DebugPrint(ctx_, form.sType);
    Children(form, entry, [&](const Chunk& c, int parent) {
        ReadChunk(c, parent, RowFor(c, kInBGMS) ? *RowFor(c, kInBGMS) : RowOf(ChunkKind::Unread));
    });
}

// FORM DTRM: the joints, then the runs (load/HierarchyRuns.h).
void Walk::WalkDTRM(const Chunk& form, int entry) {
    ReadDTRMHead(ctx_, form, model_.structure.DTRM);
    tree_.emplace(ctx_, &model_.structure.tree);
    jointKeys_.clear();
    reading_.tree = &*tree_;
    reading_.jointKeys = &jointKeys_;
    runs_.Start(*tree_, jointKeys_);
    bool first = true;
    Children(form, entry, [&](const Chunk& c, int parent) {
        if (first) {
            first = false;
            if (c.IsPlain("HIER")) {
                ReadChunk(c, parent, RowOf(ChunkKind::HIER));
                runs_.OpenAt(std::min(c.end, size_));
                return;
            }
            runs_.OpenAt(c.start);
        }
        ReadInRuns(c, parent);
    });
    if (stopped_) return;
    const int64_t next = std::min(form.end, size_);
    if (first) runs_.OpenAt(next);
    runs_.EndForm(next);
}

void Walk::ReadInRuns(const Chunk& c, int parent) {
    const ChunkKindRow* row = RowFor(c, kInDTRM);
    const HierarchyRuns::HowRead how = runs_.Before(row ? row->kind : ChunkKind::Unread, c);
    reading_.navl = how.navl;
    reading_.markerLabel = how.markerLabel;
    if (row)
        ReadChunk(c, parent, *row, how.reader);
    else
        Skip(c, parent);
}

void Walk::SetKind() {
    const bool hasMeshes =
        !model_.meshes.MULT.empty() || !model_.meshes.GOBG.empty() || !model_.meshes.VARY.empty();
    model_.kind = sawBGMS_                                        ? HodKind::Background
                  : sawHVMD_ && !hasMeshes && !model_.lights.empty() ? HodKind::Lights
                  : sawHVMD_                                      ? HodKind::Ship
                                                                  : HodKind::Unknown;
}

void Walk::Finish() {
    if (model_.kind == HodKind::Background || model_.kind == HodKind::Lights)
        DebugPrint(ctx_, "File kind: ", HodKindText(model_.kind));

    outcome_.walked = walkedTo_;
    if (cancelled_) {
        outcome_.end = LoadEnd::Cancelled;
        outcome_.error = "cancelled at offset " + std::to_string(walkedTo_);
        outcome_.errorOffset = walkedTo_;
    } else if (cutChunk_) {
        outcome_.end = LoadEnd::CutShort;
        outcome_.bytesLeft = cutMissing_;
        outcome_.cutChunk = cutChunk_->Name();
        outcome_.errorOffset = cutChunk_->start;
        outcome_.error = "cut short: the file ends inside " + cutChunk_->Name() + " (at offset " +
                         std::to_string(cutChunk_->start) + "), " + std::to_string(cutMissing_) +
                         (cutMissing_ == 1 ? " byte is" : " bytes are") + " missing";
        outcome_.errorReader = cutReader_;
        outcome_.errorOffset = cutChunk_->start;
    } else if (!sawINFO_ && outcome_.bytesLeft > 0 && outcome_.bytesLeft < 12) {
        // The owner chunk is optional, but a file that ends inside the header
        // of a next chunk is cut short.
        outcome_.end = LoadEnd::CutShort;
        outcome_.error = "cut short: the file ends inside the header of the chunk at offset " +
                         std::to_string(walkedTo_);
        outcome_.bytesLeft = 0;
        outcome_.errorOffset = walkedTo_;
    } else if (outcome_.failedChunks > 0) {
        outcome_.end = LoadEnd::Failed;
        outcome_.error = firstError_;
        outcome_.errorReader = firstReader_;
        outcome_.errorOffset = firstOffset_;
        if (outcome_.failedChunks > 1)
            outcome_.error += " (and " + std::to_string(outcome_.failedChunks - 1) + " more)";
    } else if (outcome_.bytesLeft > 0) {
        outcome_.end = LoadEnd::LeftOver;
        outcome_.error = LeftOverReport();
        outcome_.errorOffset = walkedTo_;
    } else {
        // Backgrounds, their lights and some models end after their last
        // whole chunk with no FORM INFO: every byte is read.
        if (!sawINFO_) DebugPrint(ctx_, "No owner chunk: the file ends after ", lastTopLevel_, " with no FORM INFO");
        outcome_.end = LoadEnd::EndOfFile;
        outcome_.completed = true;
    }
    if (outcome_.end == LoadEnd::Failed)
        DebugPrintLine(ctx_, "Not read completely: " + outcome_.error);
    else if (!outcome_.completed)
        DebugPrintLine(ctx_, outcome_.error);

    // The walk's own ending: as above, with the readers' failures alone.
    LoadOutcome::Reading& read = outcome_.read;
    read = {outcome_.end, outcome_.completed, outcome_.error, outcome_.errorReader, outcome_.errorOffset,
            readFailures_};
    if (outcome_.end != LoadEnd::Failed) return;
    if (readFailures_ > 0) {
        read.error = firstReadError_ +
                     (readFailures_ > 1 ? " (and " + std::to_string(readFailures_ - 1) + " more)" : std::string());
        read.errorReader = firstReadReader_;
        read.errorOffset = firstReadOffset_;
    } else if (outcome_.bytesLeft > 0) {
        read.end = LoadEnd::LeftOver;
        read.error = LeftOverReport();
        read.errorReader.clear();
        read.errorOffset = walkedTo_;
    } else {
        read = {LoadEnd::EndOfFile, true, std::string(), std::string(), -1, 0};
    }
}

std::string Walk::LeftOverReport() const {
    return std::to_string(outcome_.bytesLeft) + (outcome_.bytesLeft == 1 ? " byte" : " bytes") +
           " left over after the last chunk, at offset " + std::to_string(walkedTo_);
}

}  // namespace

bool IsLoadRunning() { return tLoadRunning; }

std::string LoadOutcome::Summary() const {
    return "walked " + std::to_string(walked) + " of " + std::to_string(fileSize) + " bytes, " +
           (completed ? std::string("EOF") : error);
}

int LoadOutcome::ExitStatus() const {
    if (completed) return 0;
    return end == LoadEnd::LeftOver ? 3 : 1;
}

std::string RefusedOptions(const LoadOptions& options) {
    if (options.extractObjects || (options.extractGltf && !options.allLevels)) {
        try {
            ParseOptionNumber(options.lodText, "LoD to Extract", 0);
            if (options.extractObjects) ParseOptionNumber(options.startWithText, "Start With", 0);
        } catch (const HodError& e) {
            return e.what();
        }
    }
    return std::string();
}

LoadOutcome WalkHOD(const LoadRequest& request, const LoadOptions& options, LoadSink& sink, WalkPass* pass) {
    LoadOutcome outcome;
    if (tLoadRunning) {
        outcome.error = "a load is already running";
        return outcome;
    }
    // A number box that holds no number is refused before anything is read.
    outcome.error = RefusedOptions(options);
    if (!outcome.error.empty()) return outcome;
    RunningFlag running;
    WalkPass none;
    WalkPass& beside = pass ? *pass : none;
    outcome.started = true;

    // The window forgets the previous file.
    sink.ResetOutputs();

    HodStream stream{Bytes{}};
    DebugFile debugFile;
    LoadContext ctx(stream, request.hodPath, options, sink);
    ctx.logDecimalPoint = request.logDecimalPoint;
    ctx.written = &outcome.written;
    ctx.debugFile = &debugFile;
    bool logCleared = false;
    try {
        AsHodError([&] {
            stream = request.bytes ? HodStream(request.bytes) : HodStream::Open(request.hodPath);
            outcome.fileSize = stream.Size();
            outcome.model->fileBytes = stream.Buffer();
            ctx.outputDir = request.outputDir.empty() ? std::filesystem::path(request.hodPath).parent_path()
                                                      : request.outputDir;
            if (options.debugToFile) debugFile.Open(ctx.OutputPath(ctx.HodStem() + "_debug.txt"), &outcome.written);
            sink.ClearLog();
            logCleared = true;
            sink.SetStatusText(request.hodPath);
            sink.ResetProgress();

            beside.Begin(ctx, *outcome.model);
            Walk(ctx, *outcome.model, outcome, request.cancel, beside).Run();
            if (outcome.completed) DebugPrint(ctx, "EOF");
            debugFile.Close();
        });
    } catch (const HodError& e) {
        // The file could not be read, or the debug file not written.
        const int64_t offset = e.offset() >= 0 ? e.offset() : stream.Offset();
        outcome.completed = false;
        if (outcome.end == LoadEnd::NotStarted || outcome.end == LoadEnd::EndOfFile)
            outcome.end = logCleared ? LoadEnd::Failed : LoadEnd::NotOpened;
        outcome.error = ErrorReport(ctx.reader, offset, e.what());
        outcome.errorReader = ctx.reader;
        outcome.errorOffset = offset;
        if (logCleared) {
            try {
                DebugPrintLine(ctx, outcome.error);
            } catch (...) {
                // the debug file failed; the report still reaches the front end below
            }
        }
        try {
            debugFile.Close();
        } catch (...) {
        }
    }
    // A walk that ended before its chunks (not a HOD file, no file): its ending is the load's.
    if (outcome.read.end == LoadEnd::NotStarted)
        outcome.read = {outcome.end, outcome.completed, outcome.error, outcome.errorReader, outcome.errorOffset,
                        outcome.failedChunks};
    beside.End();
    if (outcome.walked < 0) outcome.walked = 0;
    return outcome;
}

}  // namespace tessary
