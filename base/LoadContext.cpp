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

}  // namespace tessary
