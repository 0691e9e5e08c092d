#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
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

// The meshes of a glTF file (.glb, or .gltf with its files) that a level can
// take, as a user picks one: each node that holds a mesh, in the file's
// order, by its name ("Hull", or "Hull (mesh Hull_mesh)" when its mesh is
// named otherwise), then each mesh that no node holds, by its name; one
// choice when every node holds the same mesh. Throws
// EditError when the file is not glTF, cannot be read or holds no mesh.
std::vector<std::string> GltfMeshNames(const std::filesystem::path& path);

// The mesh `choice` (its place in GltfMeshNames) of a glTF file, its
// triangle primitives as one: positions and normals as the mesh holds them
// (the node's transform is left out, as a mesh exported under its joint
// stands in its joint's space already), normals made from the triangles
// where it has none, texture coordinates as glTF counts them (v from the top
// row, as the HOD files). Throws EditError naming the file and the mesh when
// it has no triangles, more vertices than 16-bit indexes reach (65,536) or
// data that cannot be read.
MeshData ReadGltfMesh(const std::filesystem::path& path, size_t choice = 0);

// A mesh level's texture groups replaced by one holding the mesh: the first
// group's texture, vertex format and index-group type are kept. At most
// 65,536 vertices (the indexes are 16 bits); every number must be one.
ModelEdit ReplaceMeshLevel(const HodModel& model, size_t mesh, size_t level, const MeshData& data);

}  // namespace tessary
