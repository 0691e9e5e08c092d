#pragma once

// A run of the command line over many files: loads on several threads, each
// file's log whole and in the order of the files, its summary line after it,
// a progress line on a terminal, the JSON document at the end.

#include <cstdio>
#include <string>
#include <vector>

#include "cli/Inputs.h"
#include "cli/Options.h"

namespace tessary::cli {

struct BatchOutput {
    std::FILE* out = stdout;  // the logs, or the JSON document
    std::FILE* err = stderr;  // summary lines, the count line, the progress line
    bool progress = false;    // draw the progress line on `err` (a terminal)
    bool terminalOut = false; // `out` is a terminal: the log's unprintable bytes go as escapes ("\x1B")
};

struct BatchTotals {
    size_t files = 0, eof = 0, leftOver = 0, failed = 0;
    int status = 0;  // 0, 3 or 1, as the exit status
};

// Loads `inputs.files` (output folders assigned) with `options`.
BatchTotals RunBatch(const CliOptions& options, const Inputs& inputs, const BatchOutput& io);

// The whole program after its name: parses the arguments, collects the files,
// runs them, and returns the exit status (2 for a usage error).
int RunCommandLine(const std::vector<std::string>& args, const BatchOutput& io);

}  // namespace tessary::cli
