#include "cli/Batch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <thread>

#include "base/HodError.h"
#include "base/OutputFile.h"
#include "base/Text.h"
#include "base/WorkPool.h"
#include "cli/JsonReport.h"
#include "edit/ModelJson.h"
#include "import/GltfImport.h"
#include "load/LoadHOD.h"
#include "views/ModelLists.h"
#include "writer/Edits.h"
#include "writer/SaveHOD.h"

namespace tessary::cli {

namespace {

namespace fs = std::filesystem;

// A log handed over in blocks of about this size, so the file being printed
// streams while it loads.
constexpr size_t kBlock = 1 << 16;

// What one file gives the printing thread. Guarded by the batch's mutex.
struct Slot {
    std::string pending;  // log text not printed yet
    bool done = false;
    std::string summary;  // "FILE: walked N of M bytes, EOF"
    int status = 1;
    nlohmann::ordered_json report;  // with --json
};

class Batch;

// Text from the file (Windows-1252) as UTF-8, its unprintable bytes escaped
// for a terminal.
std::string Shown(std::string_view bytes, bool escape) {
    return escape ? Cp1252ToUtf8(EscapeUnprintable(bytes)) : Cp1252ToUtf8(bytes);
}

// Keeps a load's log as UTF-8 text and hands it to its slot in blocks.
class CollectingSink : public LoadSink {
public:
    CollectingSink(Batch& batch, size_t index, bool keepLog, bool escape)
        : batch_(batch), index_(index), keepLog_(keepLog), escape_(escape) {}

    void LogLine(std::string_view line) override {
        if (!keepLog_) return;
        text += Shown(line, escape_);
        text += '\n';
    }
    void SetProgress(int64_t walked, int64_t) override { this->walked = walked; }
    void ProcessEvents() override;

    std::string text;
    int64_t walked = 0;

private:
    Batch& batch_;
    size_t index_;
    bool keepLog_;
    bool escape_;
};

// The tree the window shows, as an outline.
void AppendTree(std::string& out, const std::vector<HierarchyNode>& nodes, bool escape) {
    for (const OutlineLine& line : TreeOutline(nodes)) {
        out.append(static_cast<size_t>(line.depth) * 2, ' ');
        out += Shown(line.node->node.text, escape);
        out += '\n';
    }
}

void AppendLists(std::string& out, const ModelLists& lists, bool escape) {
    const auto shown = [escape](std::string_view bytes) { return Shown(bytes, escape); };
    const auto row = [&](std::initializer_list<std::string> cells) {
        bool first = true;
        for (const std::string& c : cells) {
            if (!first) out += '\t';
            out += c;
            first = false;
        }
        out += '\n';
    };
    row({"Name", "Type", "Format", "Size"});
    for (const auto& r : lists.textures) row({shown(r.name), shown(r.type), r.format, r.size});
    row({"Name", "LoD", "Type"});
    for (const auto& r : lists.meshes) row({shown(r.name), r.lod, shown(r.type)});
    // Light files list their lights too.
    if (lists.lights.empty()) return;
    row({"Name", "Kind", "Position", "Colour"});
    for (const auto& r : lists.lights) row({shown(r.name), r.kind, r.position, r.colour});
}

// The name a file has in a JSON document of the model: its path below the
// folder given, with "/" between its parts on every system.
std::string DocumentName(const InputFile& file) {
    const std::u8string name = file.below.generic_u8string();
    return std::string(name.begin(), name.end());
}

// The part of the --apply-json document for `file`: the whole document (when
// it names a "file", only for that file), or, for a document of several
// files ({"files": [...]}), the entry whose "file" names it (none: the file
// takes no edits). Throws EditError for a document
// of several files that holds more than its files.
const nlohmann::json* EditsFor(const nlohmann::json& edits, const InputFile& file) {
    // A document that names its file is that file's alone.
    if (edits.is_object() && !edits.contains("files") && edits.contains("file"))
        return edits["file"] == DocumentName(file) ? &edits : nullptr;
    if (!edits.is_object() || !edits.contains("files")) return &edits;
    for (const auto& [key, value] : edits.items())
        if (key != "files" && key != "format")
            throw JsonEditError("/" + key, "a document of several files holds its files' documents under \"files\" alone.");
    const nlohmann::json& files = edits["files"];
    if (!files.is_array()) throw JsonEditError("/files", "takes a list of the files' documents.");
    const std::string name = DocumentName(file);
    for (const nlohmann::json& entry : files)
        if (entry.is_object() && entry.contains("file") && entry["file"] == name) return &entry;
    return nullptr;
}

// --write-hod for one loaded file: its model as a HOD file in its output
// folder, up to what the load read, with the values of --apply-json's
// document when there is one; the lines that say so. False when the file
// written leaves out something of the model, or none is written.
bool WriteHod(const std::string& shown, LoadOutcome& outcome, const InputFile& file, const CliOptions& options,
              std::string& lines) {
    if (outcome.end == LoadEnd::NotOpened || outcome.end == LoadEnd::NotHod) {
        lines += shown + ": no HOD file written: nothing was read\n";
        return false;
    }
    if (options.edits) {
        try {
            if (const nlohmann::json* document = EditsFor(*options.edits, file))
                ApplyEdit(*outcome.model, EditFromJson(*outcome.model, *document, options.editsPath.parent_path()));
            else
                lines += shown + ": " + EscapeControlsUtf8(PathText(options.editsPath)) + " holds no document for \"" +
                         EscapeControlsUtf8(DocumentName(file)) + "\"; written as read\n";
        } catch (const EditError& e) {
            lines += shown + ": no HOD file written: " + EscapeControlsUtf8(PathText(options.editsPath)) + ", at " +
                     EscapeControlsUtf8(e.what()) + "\n";
            return false;
        }
    }
    try {
        if (options.owner) SetOwner(*outcome.model, *options.owner);
        const SavedHod saved = SaveHOD(*outcome.model, file.outputDir / file.path.filename(), &outcome.written);
        const bool whole = outcome.end == LoadEnd::EndOfFile || outcome.end == LoadEnd::LeftOver;
        lines += shown + ": written as " + EscapeControlsUtf8(PathText(saved.path)) + ", " +
                 std::to_string(saved.size) + " bytes" + (whole ? "" : ", up to what was read") + "\n";
        for (const std::string& note : saved.notes) lines += shown + ": " + EscapeControlsUtf8(note) + "\n";
        return saved.notes.empty();
    } catch (const HodError& e) {
        lines += shown + ": no HOD file written: " + EscapeControlsUtf8(e.what()) + "\n";
        return false;
    }
}

std::string MegaBytes(int64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1e6);
    return text;
}

class Batch {
public:
    Batch(const CliOptions& options, const Inputs& inputs, const BatchOutput& io)
        : options_(options), files_(inputs.files), io_(io), slots_(files_.size()), started_(files_.size()) {
        for (const InputFile& f : files_) totalBytes_ += f.size;
        const unsigned wanted = options.jobs ? options.jobs : CoreCount();
        jobs_ = static_cast<unsigned>(std::min<size_t>(wanted, std::max<size_t>(files_.size(), 1)));
        // Files may run this far ahead of the one being printed; their logs wait in memory.
        window_ = std::max<size_t>(4 * static_cast<size_t>(jobs_), 8);
    }

    BatchTotals Run();

    // From a load's thread: the log so far, handed over when a block is full.
    void HandOver(size_t index, std::string& text) {
        if (text.size() < kBlock) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            slots_[index].pending += text;
        }
        text.clear();
        printer_.notify_one();
    }

private:
    void Work();
    void LoadOne(size_t index);
    // With mutex_ held and a file of the window not started: the largest one (the first of equals).
    size_t NextToLoad() const {
        size_t best = firstUnstarted_;
        const size_t end = std::min(files_.size(), printed_ + window_);
        for (size_t i = firstUnstarted_ + 1; i < end; ++i)
            if (!started_[i] && files_[i].size > files_[best].size) best = i;
        return best;
    }
    void Finish(size_t index, std::string text, Slot result);
    void Write(std::FILE* stream, const std::string& text) {
        if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stream);
    }
    void DrawProgress();
    void ClearProgress();

    const CliOptions& options_;
    const std::vector<InputFile>& files_;
    const BatchOutput& io_;
    unsigned jobs_ = 1;
    size_t window_ = 8;
    int64_t totalBytes_ = 0;

    std::mutex mutex_;
    std::condition_variable printer_;  // the printing thread waits for its file
    std::condition_variable workers_;  // load threads wait for the window to move on
    std::vector<Slot> slots_;
    // The files whose loads have started. The largest file of the window
    // starts first: a batch ends sooner when its longest loads do not start last.
    std::vector<bool> started_;
    size_t firstUnstarted_ = 0;
    size_t printed_ = 0;
    size_t doneCount_ = 0;
    size_t failedCount_ = 0;
    int64_t doneBytes_ = 0;

    size_t progressWidth_ = 0;  // the progress line's length on the terminal, 0 when none
};

void CollectingSink::ProcessEvents() { batch_.HandOver(index_, text); }

BatchTotals Batch::Run() {
    BatchTotals totals;
    totals.files = files_.size();
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < jobs_; ++t) threads.emplace_back([this] { Work(); });

    std::vector<nlohmann::ordered_json> reports;
    for (size_t i = 0; i < files_.size(); ++i) {
        Slot finished;
        for (;;) {
            std::string text;
            bool done = false;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                printer_.wait_for(lock, std::chrono::milliseconds(200),
                                  [&] { return slots_[i].done || !slots_[i].pending.empty(); });
                text.swap(slots_[i].pending);
                done = slots_[i].done;
                if (done) finished = std::move(slots_[i]);
            }
            Write(io_.out, text);
            if (done) break;
            DrawProgress();
        }
        std::fflush(io_.out);
        ClearProgress();
        Write(io_.err, finished.summary + "\n");
        std::fflush(io_.err);
        (finished.status == 0 ? totals.eof : finished.status == 3 ? totals.leftOver : totals.failed)++;
        if (options_.json || (options_.toJson && !finished.report.is_null())) reports.push_back(std::move(finished.report));
        {
            std::lock_guard<std::mutex> lock(mutex_);
            slots_[i] = Slot();
            ++printed_;
        }
        workers_.notify_all();
        DrawProgress();
    }
    for (std::thread& t : threads) t.join();
    ClearProgress();

    totals.status = totals.failed > 0 ? 1 : totals.leftOver > 0 ? 3 : 0;
    if (options_.json) {
        Write(io_.out, JsonText(BatchReport(std::move(reports), totals.status)));
        std::fflush(io_.out);
    }
    if (options_.toJson && !reports.empty()) {
        // One file: its document; several: theirs under "files".
        nlohmann::ordered_json all;
        if (files_.size() == 1) {
            all = std::move(reports.front());
        } else {
            all["format"] = "tessary-hod-models";
            all["files"] = std::move(reports);
        }
        Write(io_.out, JsonText(all));
        std::fflush(io_.out);
    }
    return totals;
}

void Batch::Work() {
    for (;;) {
        size_t index;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Every file before firstUnstarted_ has started; none is left once it is at the end.
            workers_.wait(lock, [&] { return firstUnstarted_ < printed_ + window_ || firstUnstarted_ >= files_.size(); });
            if (firstUnstarted_ >= files_.size()) return;
            index = NextToLoad();
            started_[index] = true;
            while (firstUnstarted_ < files_.size() && started_[firstUnstarted_]) ++firstUnstarted_;
        }
        // The pool's workers take up this file's tasks, and the others'
        // once fewer files than cores are left.
        const WorkPlace place;
        LoadOne(index);
    }
}

void Batch::LoadOne(size_t index) {
    const InputFile& file = files_[index];
    const std::string path = PathText(file.path);  // exact, for the JSON report
    const std::string shown = EscapeControlsUtf8(path);  // one line on a terminal
    const bool keepLog = !options_.quiet && !options_.json && !options_.toJson;
    Slot result;
    std::string text;
    try {
        // The file's output folder is made by the first file written into it.
        CollectingSink sink(*this, index, keepLog, io_.terminalOut);
        LoadRequest request;
        request.hodPath = file.path.string();
        request.outputDir = file.outputDir;
        LoadOutcome outcome = LoadHOD(request, options_.load, sink);
        text = std::move(sink.text);
        if (keepLog && (options_.load.showHierarchy || options_.lists)) {
            const ModelLists lists = ListsOf(*outcome.model, options_.load.showHierarchy);
            if (options_.load.showHierarchy) AppendTree(text, lists.tree, io_.terminalOut);
            if (options_.lists) AppendLists(text, lists, io_.terminalOut);
        }
        result.status = outcome.started ? outcome.ExitStatus() : 1;
        result.summary = shown + ": " + EscapeControlsUtf8(outcome.started ? outcome.Summary() : outcome.error);
        if (options_.writeHod && outcome.started) {
            std::string lines;
            if (!WriteHod(shown, outcome, file, options_, lines)) result.status = 1;
            if (!lines.empty()) lines.pop_back();
            result.summary += "\n" + lines;
        }
        if (options_.json) result.report = FileReport(path, outcome);
        // The model before --apply-json's values, as read.
        if (options_.toJson && outcome.started && outcome.end != LoadEnd::NotOpened && outcome.end != LoadEnd::NotHod)
            result.report = ModelToJson(*outcome.model, DocumentName(file));
    } catch (const std::exception& e) {
        // Out of memory, or a name the system cannot convert: this file
        // fails, the others go on.
        result.status = 1;
        result.summary = shown + ": " + EscapeControlsUtf8(e.what());
        if (options_.json) result.report = FileNotLoaded(path, file.size, e.what());
    }
    Finish(index, std::move(text), std::move(result));
}

void Batch::Finish(size_t index, std::string text, Slot result) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Slot& slot = slots_[index];
        slot.pending += text;
        slot.done = true;
        slot.summary = std::move(result.summary);
        slot.status = result.status;
        slot.report = std::move(result.report);
        ++doneCount_;
        if (result.status == 1) ++failedCount_;
        doneBytes_ += files_[index].size;
    }
    printer_.notify_one();
}

void Batch::DrawProgress() {
    if (!io_.progress) return;
    std::string line;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        line = "tessary-cli: " + std::to_string(doneCount_) + " of " + std::to_string(files_.size()) + " files, " +
               MegaBytes(doneBytes_) + " of " + MegaBytes(totalBytes_) + " MB, " + std::to_string(failedCount_) +
               " failed";
    }
    const size_t width = line.size();
    if (width < progressWidth_) line.append(progressWidth_ - width, ' ');
    Write(io_.err, "\r" + line);
    std::fflush(io_.err);
    progressWidth_ = width;
}

void Batch::ClearProgress() {
    if (progressWidth_ == 0) return;
    Write(io_.err, "\r" + std::string(progressWidth_, ' ') + "\r");
    progressWidth_ = 0;
}

}  // namespace

BatchTotals RunBatch(const CliOptions& options, const Inputs& inputs, const BatchOutput& io) {
    return Batch(options, inputs, io).Run();
}

// --import-gltf: the scene as one HOD file in the output folder; the log
// says what was taken from where, and every problem of the scene is listed
// (nothing is written then).
int RunImport(const CliOptions& options, const BatchOutput& io) {
    ImportRequest request;
    request.gltfPath = options.importGltf;
    request.basePath = options.base;
    const std::string name = PathText(options.importGltf);
    try {
        std::error_code ec;
        fs::create_directories(options.outputDir, ec);
        ImportResult result;
        const SavedHod saved = ImportGltfToHod(request, options.outputDir, &result);
        if (!options.quiet)
            for (const std::string& line : result.log) std::fprintf(io.out, "%s\n", line.c_str());
        for (const std::string& note : saved.notes) std::fprintf(io.err, "%s: %s\n", name.c_str(), note.c_str());
        std::fprintf(io.err, "%s: wrote %s (%lld bytes)\n", EscapeControlsUtf8(name).c_str(),
                     EscapeControlsUtf8(PathText(saved.path)).c_str(), static_cast<long long>(saved.size));
        return 0;
    } catch (const ImportError& e) {
        for (const std::string& problem : e.problems())
            std::fprintf(io.err, "%s: %s\n", EscapeControlsUtf8(name).c_str(), EscapeControlsUtf8(problem).c_str());
        std::fprintf(io.err, "%s: not imported, nothing written\n", EscapeControlsUtf8(name).c_str());
    } catch (const std::exception& e) {
        std::fprintf(io.err, "%s: %s; nothing written\n", EscapeControlsUtf8(name).c_str(), EscapeControlsUtf8(e.what()).c_str());
    }
    return 1;
}

int RunCommandLine(const std::vector<std::string>& args, const BatchOutput& io) {
    ParsedArguments parsed = ParseArguments(args);
    if (!parsed.error.empty()) {
        std::fprintf(io.err, "tessary-cli: %s\n\n%s", parsed.error.c_str(), UsageText().c_str());
        return 2;
    }
    const CliOptions& options = parsed.options;
    if (options.help) {
        std::fputs(UsageText().c_str(), io.out);
        return 0;
    }
    if (!options.importGltf.empty()) return RunImport(options, io);
    Inputs inputs = CollectInputs(options.inputs);
    for (const std::string& problem : inputs.problems) std::fprintf(io.err, "%s\n", EscapeControlsUtf8(problem).c_str());
    if (inputs.files.empty()) {
        std::fprintf(io.err, "tessary-cli: no HOD file to read\n");
        return 1;
    }
    AssignOutputFolders(inputs.files, options.outputDir);
    if (options.writeHod) {
        // A user's file is never written over in place, nor is the tree read
        // the tree written.
        for (const InputFile& file : inputs.files) {
            std::error_code ec;
            const fs::path folder = file.path.parent_path();
            if (fs::equivalent(file.outputDir, folder.empty() ? fs::path(".") : folder, ec)) {
                std::fprintf(io.err, "tessary-cli: --write-hod: the output folder is the folder of %s\n\n%s",
                             PathText(file.path).c_str(), UsageText().c_str());
                return 2;
            }
        }
        for (const std::string& input : options.inputs) {
            std::error_code ec;
            if (!fs::is_directory(input, ec)) continue;
            for (fs::path p = fs::weakly_canonical(fs::absolute(options.outputDir, ec), ec); !p.empty(); p = p.parent_path()) {
                std::error_code same;
                if (fs::equivalent(p, input, same)) {
                    std::fprintf(io.err,
                                 "tessary-cli: --write-hod: the output folder %s lies inside the folder read, %s\n\n%s",
                                 PathText(options.outputDir).c_str(), input.c_str(), UsageText().c_str());
                    return 2;
                }
                if (p == p.parent_path()) break;
            }
        }
    }
    if (!options.outputDir.empty()) {
        std::error_code ec;
        if (!fs::is_directory(options.outputDir, ec) && !fs::create_directories(options.outputDir, ec) && ec) {
            std::fprintf(io.err, "tessary-cli: cannot create the output folder %s: %s\n",
                         PathText(options.outputDir).c_str(), ec.message().c_str());
            return 1;
        }
    }
    // For the run: no output over a file it reads, no link entered below its output folders.
    struct Rules {
        explicit Rules(const Inputs& inputs, const fs::path& outputDir) {
            std::vector<fs::path> files, roots;
            for (const InputFile& f : inputs.files) {
                files.push_back(f.path);
                roots.push_back(!outputDir.empty() ? outputDir : f.base.empty() ? fs::path(".") : f.base);
            }
            OutputRules::SetInputs(files);
            OutputRules::SetRoots(roots);
        }
        ~Rules() { OutputRules::Clear(); }
    } rules(inputs, options.outputDir);
    const BatchTotals totals = RunBatch(options, inputs, io);
    if (totals.files > 1)
        std::fprintf(io.err, "%zu files: %zu read to EOF, %zu with bytes left over, %zu failed\n", totals.files,
                     totals.eof, totals.leftOver, totals.failed);
    std::fflush(io.err);
    return inputs.folderFailed && totals.status != 1 ? 1 : totals.status;
}

}  // namespace tessary::cli
