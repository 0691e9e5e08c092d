/*
 * Turns a model into a file on disk in three stages: encode it in memory, load those bytes again
 * with WalkHOD, and write the file only if the load accepts them. SaveHOD runs the stages and
 * RefusedBy judges the outcome of the load. The check and the output share one constant buffer, so
 * the bytes that were checked are the bytes that get written.
 */
#include "writer/SaveHOD.h"

#include <memory>
#include <string_view>

#include "base/HodError.h"
#include "base/OutputFile.h"
#include "writer/HodWriter.h"

namespace tessary {

std::optional<std::string> RefusedBy(const LoadOutcome& readBack) {
    // These outcomes return before the model is touched, because the code below dereferences it.
    if (!readBack.started || readBack.end == LoadEnd::NotOpened || readBack.end == LoadEnd::NotHod)
        return readBack.error;
    const int64_t size = readBack.model->fileBytes ? static_cast<int64_t>(readBack.model->fileBytes->size()) : 0;
    for (const ChunkEntry& e : readBack.model->chunks) {
        if (e.failed) return e.chunk.Name() + " at offset " + std::to_string(e.chunk.start) + " does not read";
        // A chunk that ends at 120 in a file of 100 bytes is refused even when its entry is not
        // marked failed.
        if (e.chunk.end > size)
            return e.chunk.Name() + " at offset " + std::to_string(e.chunk.start) + " runs past the end of the file";
    }
    // A form whose bytes do not all begin chunks fails without a failed entry.
    if (readBack.failedChunks > 0) return readBack.error;
    return std::nullopt;
}

SavedHod SaveHOD(const HodModel& model, const std::filesystem::path& target,
                 std::vector<std::filesystem::path>* written) {
    WrittenHod hod = WriteHOD(model);
    if (hod.bytes.empty()) throw HodError(hod.notes.empty() ? "the model holds nothing to write" : hod.notes.back(), -1);
    // The size is taken here because the next statement moves the bytes away.
    SavedHod saved{target, static_cast<int64_t>(hod.bytes.size()), std::move(hod.notes)};
    const auto bytes = std::make_shared<const Bytes>(std::move(hod.bytes));

    LoadRequest request;
    request.hodPath = target.string();
    request.bytes = bytes;
    LoadSink quiet;
    const LoadOutcome readBack = WalkHOD(request, LoadOptions{}, quiet);
    if (const std::optional<std::string> why = RefusedBy(readBack))
        throw HodError("the HOD file written for " + target.filename().string() + " does not read back: " + *why, -1);

    OutputFile out(target, written);
    out.Write(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    out.Commit();
    return saved;
}

}  // namespace tessary
