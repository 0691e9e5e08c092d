#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/HodStream.h"
#include "base/LoadInterfaces.h"

namespace tessary {

class DebugFile;

// Everything one load works with: the HOD stream, the HOD path, the options
// and the front end's sink. What the readers read goes into their records.
struct LoadContext {
    LoadContext(HodStream& stream, std::string path, const LoadOptions& opts, LoadSink& out)
        : stream(stream), hodPath(std::move(path)), options(opts), sink(out) {}

    HodStream& stream;
    const std::string hodPath;
    // Where export files go: the HOD file's folder unless the front end names another.
    std::filesystem::path outputDir;
    const LoadOptions& options;
    LoadSink& sink;
    DebugFile* debugFile = nullptr;
    // The files the load has put in place, in the order they were written.
    std::vector<std::filesystem::path>* written = nullptr;
    // The log's decimal separator for floats; export files always use ".".
    std::string logDecimalPoint = ".";

    // The reader that runs now, named in error reports.
    const char* reader = "LoadHOD";
    std::string lineBuffer;

    // The HOD file's name without its folder and without its last 4 characters:
    // the stem that export file names are built from.
    std::string HodStem() const;
    // outputDir / fileName, where fileName has been made safe by the caller.
    std::filesystem::path OutputPath(std::string_view fileName) const;

    // A stem for files of one thing (a texture, a mesh), distinct within the
    // load: `stem` itself when `stem + extension` is free for each of
    // `extensions`, else the first of stem_2, stem_3, ... that is. Those names
    // are then taken. Names compare without regard to ASCII case, so that no
    // two of them are one file on a system that folds case either.
    std::string TakeStem(std::string_view stem, std::initializer_list<std::string_view> extensions);

    // True when `path` is in `written`: a look-up in a set that follows the
    // list, so that asking once per mesh costs no more than the list's length.
    bool HasWritten(const std::filesystem::path& path);

private:
    std::unordered_set<std::string> takenNames_;
    std::unordered_set<std::filesystem::path::string_type> writtenIndex_;
    size_t indexed_ = 0;
};

// Names the running reader for error reports. On an error the name stays, so
// the driver can say in which reader the load failed.
class ReaderScope {
public:
    ReaderScope(LoadContext& ctx, const char* name)
        : ctx_(ctx), previous_(ctx.reader), uncaught_(std::uncaught_exceptions()) {
        ctx.reader = name;
    }
    ~ReaderScope() {
        if (std::uncaught_exceptions() == uncaught_) ctx_.reader = previous_;
    }
    ReaderScope(const ReaderScope&) = delete;
    ReaderScope& operator=(const ReaderScope&) = delete;

private:
    LoadContext& ctx_;
    const char* previous_;
    int uncaught_;
};

}  // namespace tessary
