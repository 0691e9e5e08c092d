#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "edit/ModelEdit.h"

namespace tessary {

// A mesh for one level of a joint's mesh: vertices (each a position, a
// normal and texture coordinates, v counted from the top row as the HOD
// files count it) and triangles over them.
struct MeshData {
    std::vector<std::array<float, 3>> positions, normals;
    std::vector<std::array<float, 2>> uvs;
    std::vector<std::array<uint32_t, 3>> triangles;
};

// The mesh of a Wavefront OBJ text, as the OBJ export writes one (v is
// taken as 1 - v, as OBJ counts it from the bottom row; a face of more than
// three corners is a fan of triangles). Throws EditError naming the line of
// a value or corner that cannot be taken.
MeshData ParseObjMesh(std::string_view text, const std::string& name);
MeshData ReadObjMesh(const std::filesystem::path& path);

// A mesh level's texture groups replaced by one holding the mesh: the first
// group's texture, vertex format and index-group type are kept. At most
// 65,536 vertices (the indexes are 16 bits); every number must be one.
ModelEdit ReplaceMeshLevel(const HodModel& model, size_t mesh, size_t level, const MeshData& data);

}  // namespace tessary
