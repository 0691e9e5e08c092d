#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/HodModel.h"

namespace tessary {

// What the model's records give to a viewer or an exporter: the joints'
// transforms and the meshes as plain arrays. Plain data, computed on request.

using Vec3 = std::array<float, 3>;
using Vec2 = std::array<float, 2>;

// A 4 x 4 matrix, column-major (m[column * 4 + row]), for column vectors:
// p' = M * p. OpenGL and glTF store matrices the same way.
struct Matrix4 {
    std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float& operator()(int row, int column) { return m[static_cast<size_t>(column * 4 + row)]; }
    float operator()(int row, int column) const { return m[static_cast<size_t>(column * 4 + row)]; }
};

Matrix4 operator*(const Matrix4& a, const Matrix4& b);
Matrix4 Translation(const Vec3& t);
Matrix4 Scaling(const Vec3& s);
// Rotation by the angles (radians) about X, then Y, then Z: Rz * Ry * Rx.
Matrix4 RotationXYZ(const Vec3& angles);
Vec3 TransformPoint(const Matrix4& m, const Vec3& p);
Vec3 TransformDirection(const Matrix4& m, const Vec3& d);

// A joint's transform relative to its parent, from its record: the offset,
// the joint's orientation (the record's fourth triple, "Shear?"), its
// rotation, its scale: T * R(orientation) * R(rotation) * S, each rotation
// about X, then Y, then Z. A scale of 0 on all three axes counts as 1.
Matrix4 JointLocalTransform(const HierJoint& joint);

// The scale a joint applies: its record's, except that a scale of 0 on all
// three axes (in real files, on joints whose byte data are 0 too, with
// children placed at offsets from them) scales nothing.
Vec3 JointScale(const HierJoint& joint);

struct JointNode {
    std::string name;
    int parent = -1;  // index of the parent joint, -1 for a joint at the top
    Matrix4 local;
    Matrix4 world;  // local composed with every parent's, up to the top
};

// The joints of the hierarchy in file order, each with its parent found by
// name and its world transform. A parent that is missing, or a chain of
// parents that comes back to a joint, puts the joint at the top.
std::vector<JointNode> JointHierarchy(const DtrmRecord& dtrm);

// The index of the first joint with this name, -1 when there is none.
int FindJoint(const std::vector<JointNode>& joints, std::string_view name);

// The textures a material names, by their layers: the texture numbers
// (0-based, into the LMIP table) of its diffuse and glow layers, -1 where it
// has none, and every layer's name with its number. The one rule for which
// layer is which, for the previews, the glTF and the OBJ export: of the
// layers that name a texture, the one named exactly "$diffuse" ("$glow"),
// else the first whose name begins so and ends in "Off" (a thruster's resting
// state, "$diffuseOff"), else the first whose name begins so (an asteroid's
// "$diffuseA").
struct MaterialTextures {
    std::string name;
    int diffuse = -1;
    int glow = -1;
    std::vector<std::pair<std::string, int>> layers;
};
MaterialTextures TexturesOfMaterial(const HodModel& model, int32_t material);
MaterialTextures TexturesOfMaterial(const MaterialTables& materials, size_t textureCount, int32_t material);

// One texture group of a mesh as arrays: a vertex's position, normal and
// texture coordinates (as stored, origin at the top left), and triangles as
// indices into them. Triangles whose indices lie past the vertices, or that
// use a position that is not finite, are left out and counted.
struct MeshPrimitive {
    int32_t material = 0;  // the texture group's texture number as stored: the material it uses
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;
    std::vector<Vec2> uvs;
    std::vector<uint32_t> indices;  // three per triangle
    size_t droppedTriangles = 0;
};

// A mesh at one level of detail, hanging from a joint.
struct MeshGeometry {
    std::string name;       // the mesh's own name
    std::string jointName;  // the joint it hangs from
    int joint = -1;         // that joint's index in JointHierarchy, -1 when it has none
    std::string kind;       // "MULT", "GOBG" or "VARY"
    size_t record = 0;      // its record's index in the model's table of its kind
    size_t level = 0;       // MULT: the index of its level in the record's BMSH
    int32_t lod = 0;
    std::vector<MeshPrimitive> primitives;
    size_t TriangleCount() const;
};

// The levels of detail the model's MULT and GOBG meshes have, ascending.
std::vector<int32_t> LevelsOfDetail(const HodModel& model);

// Every mesh of the model at level `lod`: each MULT mesh's level of that
// number, each GOBG mesh of it, and the VARY meshes at level 0. `joints`
// (from JointHierarchy) places each mesh under its joint.
std::vector<MeshGeometry> MeshesAtLevel(const HodModel& model, int32_t lod, const std::vector<JointNode>& joints);

// The one rule for a triangle, which every view and export of the meshes
// keeps: each corner names one of `vertexCount` vertices and, where the
// positions are given (one per vertex), stands at a position that is a
// number. A triangle that breaks it is left out and counted.
bool KeepTriangle(const std::array<uint32_t, 3>& corners, size_t vertexCount, std::span<const Vec3> positions = {});

// The triangles of one texture group's index groups, as indices into its
// vertices; those past `vertexCount` are left out and counted in `dropped`.
std::vector<uint32_t> TriangleIndices(const TextureGroupRecord& group, size_t vertexCount, size_t& dropped);

// The triangles of a GLOW, COLD or BSRM table (a glow mesh's, TRIS, VNRM) as
// indices into its vertices; those with a corner past `vertexCount` are left
// out and counted in `dropped`, as their reader logged.
std::vector<uint32_t> TableTriangleIndices(const Triangle16Records& triangles, size_t vertexCount, size_t& dropped);

// Leaves out of `p.indices` the triangles over a position that is not
// finite, counting them in `p.droppedTriangles`.
void DropNonFinite(MeshPrimitive& p);

}  // namespace tessary
