#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/LoadContext.h"
#include "base/LoadInterfaces.h"
#include "model/ChunkKind.h"
#include "model/HodModel.h"

namespace tessary {

struct LoadOutcome;

struct LoadRequest {
    std::string hodPath;
    // The file's bytes when they are already in memory; otherwise the file at
    // hodPath is read. hodPath names the outputs either way.
    SharedBytes bytes;
    // Where export files and the debug file go; empty means the HOD file's folder.
    std::filesystem::path outputDir;
    // The log's decimal separator for floats (the user's locale in the window).
    std::string logDecimalPoint = ".";
    // When given and set (from another thread), the walk stops before its next
    // chunk; what was written so far stays whole.
    const std::atomic<bool>* cancel = nullptr;
    // A load of the same file made before: when given, LoadHOD reads nothing
    // and runs the exports over that load's model (the window's "Extract").
    std::shared_ptr<const LoadOutcome> readBefore;
};

// How a walk ended.
enum class LoadEnd {
    NotStarted,  // another load was running, or an option text is not a number
    NotOpened,   // the file could not be read
    NotHod,      // the file does not begin with FORM VERS
    CutShort,    // the file ends inside a chunk, or before its FORM INFO
    Failed,      // a reader could not read its chunk (the walk went on after it)
    Cancelled,   // stopped on request
    LeftOver,    // read to the end of its last chunk, with bytes after it
    EndOfFile,   // every chunk read, to the last byte: "EOF"
};

struct LoadOutcome {
    bool started = false;    // false when another load was running or an option was refused
    bool completed = false;  // every chunk read to the last byte of the file: "EOF"
    LoadEnd end = LoadEnd::NotStarted;
    // What ended the walk instead of "EOF": the report after "walked N of M bytes, ".
    std::string error;
    // Where the report places the error: the reader it names (empty when it
    // names none: not a HOD file, bytes left over, the file ending between
    // chunks) and the offset (-1 when the walk ended at EOF or never started).
    // Cut short: the reader of the chunk the file cuts, and that chunk's offset.
    std::string errorReader;
    int64_t errorOffset = -1;
    // CutShort: the innermost chunk the file ends inside ("FORM INFO"); empty
    // when it ends between chunks or inside a chunk's header.
    std::string cutChunk;
    int failedChunks = 0;   // chunks whose reader ended with an error
    int64_t walked = 0;     // offset where the walk stopped
    int64_t fileSize = 0;
    int64_t bytesLeft = 0;  // LeftOver: bytes after the last chunk; CutShort: bytes missing (0: not known)
    std::shared_ptr<HodModel> model = std::make_shared<HodModel>();
    // How the walk itself ended, without the failures of the exports beside
    // it: what the exports over the model (readBefore) start from.
    struct Reading {
        LoadEnd end = LoadEnd::NotStarted;
        bool completed = false;
        std::string error, errorReader;
        int64_t errorOffset = -1;
        int failedChunks = 0;
    } read;
    // The files the load put in place (exports and the debug file), in order.
    std::vector<std::filesystem::path> written;

    // "walked N of M bytes, EOF" or "walked N of M bytes, " + the report.
    std::string Summary() const;
    // The command line's exit status: 0 for "EOF", 3 for bytes left over, 1 otherwise.
    int ExitStatus() const;
};

// What runs beside the walk, chunk by chunk as it reads: the exports
// (load/LoadHOD.h). Each call that throws HodError is logged as a failure of
// the load and the walk goes on.
class WalkPass {
public:
    virtual ~WalkPass() = default;
    // The walk begins: the context it logs and writes through, the model it fills.
    virtual void Begin(LoadContext&, const HodModel&) {}
    // Before a chunk of `kind` is read into its table (which may move the
    // records already in it).
    virtual void BeforeRead(ChunkKind) {}
    // Entry `entry` of the model's order was read whole into its record.
    virtual void AfterRead(size_t /*entry*/) {}
    // The textures [from, to) (0-based) are listed: first the call for them
    // all, then one for each.
    virtual void PrepareTextures(size_t /*from*/, size_t /*to*/) {}
    virtual void Texture(size_t /*number*/) {}
    // Every chunk is read (not when the load was cancelled).
    virtual void Finish() {}
    // The walk's end, also after a cancel or a failure: nothing may run on.
    virtual void End() {}
};

// Walks one HOD file: resets the front end's outputs, opens the HOD file and,
// when "Debug to File" is on, the debug file, walks the file's chunks by their
// lengths, each read by its reader (the table of chunk kinds) into the model,
// `pass` (when given) run beside it, and closes both files. A chunk whose
// reader fails is logged and the walk goes on at its end. The log's last line
// says how the walk ended: "EOF" when every chunk was read to the last byte
// of the file. A call made while a walk runs on the same thread starts nothing.
LoadOutcome WalkHOD(const LoadRequest& request, const LoadOptions& options, LoadSink& sink, WalkPass* pass = nullptr);

bool IsLoadRunning();

// Why the options cannot start a load: a number box that holds no number
// ("LoD to Extract", "Start With", where the exports use them); empty when
// they can. Nothing is read or written then.
std::string RefusedOptions(const LoadOptions& options);

}  // namespace tessary
