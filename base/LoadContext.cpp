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

bool LoadContext::HasWritten(const std::filesystem::path& path) {
    if (!written) return false;
    for (; indexed_ < written->size(); ++indexed_) writtenIndex_.insert((*written)[indexed_].native());
    return writtenIndex_.count(path.native()) > 0;
}

}  // namespace tessary
