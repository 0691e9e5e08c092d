#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "core/HodTables.h"
#include "core/LoadInterfaces.h"

namespace tessary {

struct LoadRequest {
    std::string hodPath;
    // Where export files and the debug file go; empty means the HOD file's folder.
    std::filesystem::path outputDir;
    // The log's decimal separator for floats (the user's locale in the window).
    std::string logDecimalPoint = ".";
};

struct LoadOutcome {
    bool started = false;    // false when another load was running
    bool completed = false;  // the load ran to its end and logged "EOF"
    std::string error;       // what failed, in which reader, at which offset
    int64_t walked = 0;      // offset where the last reader stopped
    int64_t fileSize = 0;
    std::shared_ptr<HodTables> tables = std::make_shared<HodTables>();

    // "walked N of M bytes, EOF" or "walked N of M bytes, " + the error.
    std::string Summary() const;
};

// Reads one HOD file: resets the front end's outputs, opens the HOD file and,
// when "Debug to File" is on, the debug file, calls the top-level readers in
// their fixed order and closes both files. An error ends the load at once:
// the remaining readers are not called, "EOF" is not logged, both files are
// closed, and the error is logged as the last line and returned.
// A call made while a load runs starts nothing.
LoadOutcome LoadHOD(const LoadRequest& request, const LoadOptions& options, LoadSink& sink);

bool IsLoadRunning();

}  // namespace tessary
