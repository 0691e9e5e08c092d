/*
 * Turns the command line's arguments into the list of files to load and gives each one an output
 * folder. CollectInputs walks the folders and takes other arguments as files, noting for each its
 * path below its starting point. AssignOutputFolders needs the complete list, because it builds
 * folder names from those relative paths and settles clashes among them.
 */
#include "cli/Inputs.h"

#include "base/Text.h"

#include <algorithm>
#include <set>
#include <system_error>

namespace tessary::cli {

namespace fs = std::filesystem;

namespace {

// Compares folders by text alone, without asking the file system: "Out/x/../Ship/" gives
// "out/ship". Only A to Z are folded.
std::string FoldedKey(const fs::path& p) {
    const std::u8string generic = p.lexically_normal().generic_u8string();
    std::string key(generic.begin(), generic.end());
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    while (key.size() > 1 && key.back() == '/') key.pop_back();
    return key;
}

int64_t SizeOf(const fs::path& p) {
    std::error_code ec;
    const auto size = fs::file_size(p, ec);
    return ec ? 0 : static_cast<int64_t>(size);
}

void CollectFolder(const fs::path& folder, Inputs& inputs) {
    std::vector<InputFile> found;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    const fs::recursive_directory_iterator end;
    while (!ec && it != end) {
        // Kept apart from ec, so an entry whose type cannot be told is passed over and the walk
        // goes on.
        std::error_code entryError;
        if (it->is_regular_file(entryError) && HasHodExtension(it->path())) {
            InputFile f;
            f.path = it->path();
            f.below = f.path.lexically_relative(folder);
            f.base = folder;
            f.size = SizeOf(f.path);
            found.push_back(std::move(f));
        }
        // An error here ends the loop; the files found so far are still loaded and the folder is
        // reported as incomplete.
        it.increment(ec);
    }
    if (ec) {
        inputs.problems.push_back(PathText(folder) + ": cannot read the folder completely: " + ec.message());
        inputs.folderFailed = true;
    }
    if (found.empty() && !ec) inputs.problems.push_back(PathText(folder) + ": no .hod file in this folder");
    // Directory iterators promise no order, so sorting makes runs repeatable.
    std::sort(found.begin(), found.end(),
              [](const InputFile& a, const InputFile& b) { return a.below.compare(b.below) < 0; });
    inputs.files.insert(inputs.files.end(), std::make_move_iterator(found.begin()),
                        std::make_move_iterator(found.end()));
}

}  // namespace

std::string PathText(const fs::path& path) { return tessary::PathText(path); }

// A file named just ".hod" is not taken: std::filesystem sees that as a stem with no extension.
bool HasHodExtension(const fs::path& path) {
    const std::string ext = PathText(path.extension());
    if (ext.size() != 4 || ext[0] != '.') return false;
    std::string lower = ext;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower == ".hod";
}

Inputs CollectInputs(const std::vector<std::string>& args) {
    Inputs inputs;
    for (const std::string& arg : args) {
        const fs::path given(arg);
        std::error_code ec;
        if (fs::is_directory(given, ec)) {
            CollectFolder(given, inputs);
            continue;
        }
        // Anything else is a file; the load says when it cannot be opened.
        InputFile f;
        f.path = given;
        f.below = given.filename();
        f.base = given.parent_path();
        f.size = SizeOf(given);
        inputs.files.push_back(std::move(f));
    }
    return inputs;
}

void AssignOutputFolders(std::vector<InputFile>& files, const fs::path& outputDir) {
    if (files.size() == 1) {
        files[0].outputDir = outputDir;
        return;
    }
    std::set<std::string> taken;
    for (InputFile& f : files) {
        const fs::path root = outputDir.empty() ? f.base : outputDir;
        fs::path below = f.below;
        below.replace_extension();
        // A last part of ".." would climb out of the root, and an empty one would be the root
        // itself.
        if (below.empty() || below.filename() == "." || below.filename() == "..") below = "hod";
        const fs::path first = root / below;
        fs::path chosen = first;
        // Each try starts again from the first choice, so a third clash gives "ship-3", not
        // "ship-2-3". Suffixed names are checked too, as a file may really be called "ship-2.hod".
        for (int n = 2; !taken.insert(FoldedKey(chosen)).second; ++n) {
            chosen = first;
            chosen += "-" + std::to_string(n);
        }
        f.outputDir = chosen;
    }
}

}  // namespace tessary::cli
