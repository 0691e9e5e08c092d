#pragma once

#include <string>
#include <vector>

namespace tessary {

// The material table and the texture-name list that ReadSTAT fills.
struct MaterialTables {
    // Texture names by texture number, 0-based; entry 0 exists from the start.
    std::vector<std::string> textureNames{std::string()};
};

}  // namespace tessary
