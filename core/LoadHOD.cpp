/*
 * Runs the load of one HOD file and turns its end, good or bad, into a LoadOutcome. LoadHOD turns
 * away a second load, resets the front end, opens the file and lets ReadTopLevel call the readers
 * on one shared LoadContext. An error from any reader ends the sequence, and the stream's last
 * position gives the walked count.
 */
#include "core/LoadHOD.h"

#include <new>

#include "core/DebugLog.h"
#include "core/HodError.h"
#include "core/LoadContext.h"
#include "core/TopLevel.h"
#include "structure/ReadBSRM.h"
#include "structure/ReadCOLD.h"
#include "structure/ReadDTRM.h"
#include "structure/ReadGLOW.h"
#include "structure/ReadINFO.h"
#include "structure/ReadMRKR.h"
#include "structure/ReadNAVL.h"

namespace tessary {

namespace {

// True for the whole of a load, so a call that comes back in through sink.ProcessEvents is turned
// away.
bool gLoadRunning = false;

class RunningFlag {
public:
    RunningFlag() { gLoadRunning = true; }
    ~RunningFlag() { gLoadRunning = false; }
};

std::string ErrorReport(const char* reader, int64_t offset, const std::string& what) {
    return std::string(reader) + " failed at offset " + std::to_string(offset) + ": " + what;
}

void ReadTopLevel(LoadContext& ctx) {
    auto step = [&ctx](void (*reader)(LoadContext&)) {
        reader(ctx);
        ctx.sink.ProcessEvents();
    };
    step(ReadVERS);
    step(ReadNAME);
    step(ReadHVMD);
    step(ReadDTRM);
    // ReadGLOW has to start 4 bytes before the place where ReadDTRM stops.
    ctx.fileNo.StepBack(4);
    step(ReadGLOW);
    step(ReadNAVL);
    step(ReadMRKR);
    step(ReadCOLD);
    step(ReadBSRM);
    step(ReadINFO);
}

}  // namespace

bool IsLoadRunning() { return gLoadRunning; }

std::string LoadOutcome::Summary() const {
    return "walked " + std::to_string(walked) + " of " + std::to_string(fileSize) + " bytes, " +
           (completed ? std::string("EOF") : error);
}

LoadOutcome LoadHOD(const LoadRequest& request, const LoadOptions& options, LoadSink& sink) {
    LoadOutcome outcome;
    if (gLoadRunning) {
        outcome.error = "a load is already running";
        return outcome;
    }
    // Made only after the test above: a refused call that built one would clear the running load's
    // flag on its return.
    RunningFlag running;
    outcome.started = true;

    // Step 1: the window forgets the previous file.
    sink.ResetOutputs();

    HodStream stream{Bytes{}};
    DebugFile debugFile;
    LoadContext ctx(stream, request.hodPath, options, sink, *outcome.tables);
    ctx.logDecimalPoint = request.logDecimalPoint;
    ctx.debugFile = &debugFile;
    // While this is false, an error from opening the HOD file or the debug file goes only into the
    // outcome, and the previous log stays as it was.
    bool logCleared = false;

    // Two levels, because a throw from one handler is not caught by the handlers beside it: the
    // inner try makes a HodError of other exceptions, the outer one reports it.
    try {
        try {
            stream = HodStream::Open(request.hodPath);
            outcome.fileSize = stream.Size();
            outcome.tables->textures.fileBytes = stream.Buffer();
            ctx.outputDir = request.outputDir.empty()
                                ? std::filesystem::path(request.hodPath).parent_path()
                                : request.outputDir;
            if (options.DebugToFile()) debugFile.Open(ctx.OutputPath(ctx.HodStem() + "_debug.txt"));
            sink.ClearLog();
            logCleared = true;
            sink.SetStatusText(request.hodPath);
            sink.ResetProgress();

            ReadTopLevel(ctx);

            DebugPrint(ctx, "EOF");
            outcome.completed = true;
            // Closed inside the try, so an error thrown here takes back the `completed` just set.
            debugFile.Close();
        } catch (const std::bad_alloc&) {
            throw HodError("out of memory", -1);
        } catch (const HodError&) {
            throw;
        } catch (const std::exception& e) {
            throw HodError(e.what(), -1);
        }
    } catch (const HodError& e) {
        // A negative offset means the error names no place; the stream's position stands in.
        const int64_t offset = e.offset() >= 0 ? e.offset() : stream.Offset();
        outcome.completed = false;
        outcome.error = ErrorReport(ctx.reader, offset, e.what());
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

    const int64_t stopped = stream.Offset();
    // Kept within 0 and the file's size: position 104 in a file of 100 bytes counts as 100.
    outcome.walked = stopped < outcome.fileSize ? stopped : outcome.fileSize;
    if (outcome.walked < 0) outcome.walked = 0;
    return outcome;
}

}  // namespace tessary
