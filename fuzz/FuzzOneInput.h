#pragma once

// What the two fuzz targets share: one load of the input from memory, with
// the given options, into a private temporary folder that is emptied after
// each run (everything written must land inside it).

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "load/LoadHOD.h"

namespace tessary::fuzz {

// A sink that drops the log and every event.
struct QuietSink : LoadSink {};

inline const std::filesystem::path& WorkDir() {
    static const std::filesystem::path dir = [] {
        std::string templ = (std::filesystem::temp_directory_path() / "tessary-fuzz-XXXXXX").string();
        return std::filesystem::path(::mkdtemp(templ.data()));
    }();
    return dir;
}

inline LoadOutcome LoadFromMemory(const uint8_t* data, size_t size, const LoadOptions& options) {
    QuietSink sink;
    LoadRequest request;
    request.hodPath = (WorkDir() / "input.hod").string();
    request.bytes = std::make_shared<const Bytes>(data, data + size);
    LoadOutcome outcome = LoadHOD(request, options, sink);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(WorkDir(), ec))
        std::filesystem::remove_all(entry.path(), ec);
    return outcome;
}

}  // namespace tessary::fuzz
