#pragma once

// The files a run loads: the files given, and every .hod file below each
// folder given; and the folder each file's exports go to.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tessary::cli {

struct InputFile {
    std::filesystem::path path;    // as given, or the folder given / its path below it
    std::filesystem::path below;   // its path below the folder given; a file given: its name
    std::filesystem::path base;    // the folder given; a file given: its folder
    int64_t size = 0;              // its size when it was found (0 when unknown)
    std::filesystem::path outputDir;  // where its exports go; empty: beside it
};

struct Inputs {
    std::vector<InputFile> files;
    // Folders that could not be read completely, and folders with no HOD file:
    // one line each, for standard error.
    std::vector<std::string> problems;
    bool folderFailed = false;  // a folder could not be read completely
};

// A path as the command line prints it: its UTF-8 text, native separators.
std::string PathText(const std::filesystem::path& path);

// True for "x.hod", "X.HOD", "x.Hod".
bool HasHodExtension(const std::filesystem::path& path);

// The files of `args`, in the order given; a folder's files in the order of
// their paths below it (compared byte by byte, the same on every system).
Inputs CollectInputs(const std::vector<std::string>& args);

// Sets each file's outputDir. One file: `outputDir` as given (empty: beside
// the file). Several: OUTPUT/<its path below its folder, less the extension>,
// where OUTPUT is `outputDir`, or else the folder it was found in (a file
// given: its folder). Two files whose folders would be the same (letter case
// aside, as Windows sees names) get "-2", "-3", ... after the later ones.
void AssignOutputFolders(std::vector<InputFile>& files, const std::filesystem::path& outputDir);

}  // namespace tessary::cli
