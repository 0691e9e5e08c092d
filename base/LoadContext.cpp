/*
 * Derives export file names from the HOD path and tracks names in use. TakeStem reserves names in
 * a case-folded set, while HasWritten looks paths up in an index that it first brings up to date
 * from the written list.
 */
#include "base/LoadContext.h"

namespace tessary {

std::string LoadContext::HodStem() const {
    std::string name = std::filesystem::path(hodPath).filename().string();
    name.resize(name.size() >= 4 ? name.size() - 4 : 0);
    return name;
}

std::filesystem::path LoadContext::OutputPath(std::string_view fileName) const {
    return outputDir / std::filesystem::path(std::string(fileName));
}

namespace {

std::string Folded(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

std::string LoadContext::TakeStem(std::string_view stem, std::initializer_list<std::string_view> extensions) {
    const std::string folded = Folded(stem);
    std::string suffix;
    // A suffix must be free for all extensions together: if hull.dds is taken, "Hull" with .dds
    // and .png becomes Hull_2 for both.
    for (int n = 2;; ++n) {
        bool free = true;
        for (std::string_view ext : extensions)
            if (takenNames_.count(folded + suffix + Folded(ext))) {
                free = false;
                break;
            }
        if (free) break;
        suffix = "_" + std::to_string(n);
    }
    for (std::string_view ext : extensions) takenNames_.insert(folded + suffix + Folded(ext));
    return std::string(stem) + suffix;
}

bool LoadContext::HasWritten(const std::filesystem::path& path) {
    if (!written) return false;
    // Only entries added since the last call are indexed, so the list must grow only at its end.
    for (; indexed_ < written->size(); ++indexed_) writtenIndex_.insert((*written)[indexed_].native());
    return writtenIndex_.count(path.native()) > 0;
}

}  // namespace tessary
