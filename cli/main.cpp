// tessary-cli: the load of the window without the window, for batch work and tests.

#include <cstdio>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#define TESSARY_ISATTY(f) _isatty(_fileno(f))
#else
#include <unistd.h>
#define TESSARY_ISATTY(f) isatty(fileno(f))
#endif

#include "base/OutputFile.h"
#include "cli/Batch.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    tessary::HandleSignalsForOutputs();
    tessary::cli::BatchOutput io;
    // The progress line only on a terminal, and not over a log that goes to the same one.
    const bool quietOut = [&] {
        for (const std::string& a : args)
            if (a == "--quiet" || a == "--json") return true;
        return false;
    }();
    io.progress = TESSARY_ISATTY(stderr) && (quietOut || !TESSARY_ISATTY(stdout));
    io.terminalOut = TESSARY_ISATTY(stdout);
    return tessary::cli::RunCommandLine(args, io);
}
