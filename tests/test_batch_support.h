#pragma once

// The command line run in the test's own process (on every system, no shell):
// its two streams go to files in a TempDir and are read back.

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Batch.h"
#include "tests/TestSupport.h"

namespace tessary::test {

struct BatchRun {
    int status = -1;
    std::string out;
    std::string err;
};

inline BatchRun RunTool(const std::vector<std::string>& args, const TempDir& dir, bool progress = false) {
    const std::filesystem::path outPath = dir / "stdout.txt", errPath = dir / "stderr.txt";
    std::FILE* out = std::fopen(outPath.string().c_str(), "wb");
    std::FILE* err = std::fopen(errPath.string().c_str(), "wb");
    BatchRun r;
    if (out && err) r.status = cli::RunCommandLine(args, {out, err, progress});
    if (out) std::fclose(out);
    if (err) std::fclose(err);
    r.out = ReadFile(outPath);
    r.err = ReadFile(errPath);
    return r;
}

inline std::vector<std::string> TextLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Every file below `root`: its path below it ('/' between folders) and its bytes.
inline std::map<std::string, std::string> FilesBelow(const std::filesystem::path& root) {
    std::map<std::string, std::string> files;
    if (!std::filesystem::is_directory(root)) return files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (e.is_regular_file()) files[e.path().lexically_relative(root).generic_string()] = ReadFile(e.path());
    return files;
}

}  // namespace tessary::test
