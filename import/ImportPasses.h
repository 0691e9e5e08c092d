#pragma once

// The passes of the import over the model: records made from plain arrays
// (a mesh level from triangles, a texture from pixels), the parts a ship
// file always has made from what the scene gives (bounding volumes, a
// collision mesh, the owner), and the chunk list kept in step with the
// records added or taken out.

#include <array>
#include <cstdint>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "model/Geometry.h"
#include "model/ChunkKind.h"
#include "model/HodModel.h"
#include "model/Placements.h"
#include "model/TextureImage.h"

namespace tessary {

// One texture group to be: a material's triangles over their vertices, in
// the space of the mesh's joint.
struct GroupArrays {
    int32_t material = 0;
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;  // one per position, or none (made from the triangles)
    std::vector<Vec2> uvs;      // one per position, or none (0 0)
    std::vector<uint32_t> indices;
};

// The most vertices a texture group's 16-bit indices reach.
constexpr size_t kMostGroupVertices = 65536;

// A level of detail of a MULT mesh from its groups: vertices of the 40-byte
// format (x y z 1, normal 1, u v), one triangle list per group. The bytes go
// into model.madeBytes.
BMSHRecord MakeLevel(HodModel& model, int32_t lod, const std::vector<GroupArrays>& groups);

// A new MULT record: its names and levels.
MULTRecord MakeMult(const std::string& name, const std::string& joint, std::vector<BMSHRecord> levels);

// A texture record of the pixels, encoded anew (EncodeTexture) in `format`
// (empty: by its alpha); its bytes go into model.madeBytes.
void EncodeInto(HodModel& model, LMIPRecord& texture, const TextureImage& pixels, const std::string& format);

// The joint transform of a record from a translation, rotation and scale,
// the joint's orientation (its fourth triple) kept: the rotation is what
// is left of `rotation` after it.
void SetJointTransform(HierJoint& joint, const Vec3d& translation, const Quaternion& rotation, const Vec3d& scale);

// A TRIS or VNRM block over the corners (three per triangle): each distinct
// point once, the triangles over them; its bytes go into model.madeBytes.
// Throws HodError past the points 16-bit corners reach.
TriangleBlock MakeTriangleBlock(HodModel& model, const std::vector<Vec3>& corners, const char* id);

// The sphere around a box (min, max): its centre and the half diagonal.
std::array<float, 4> SphereAround(const std::pair<Vec3, Vec3>& box);

// The angles about X, then Y, then Z (R = Rz * Ry * Rx) of a rotation.
Vec3d AnglesXYZ(const Quaternion& q);

// A marker's 56-byte block of seven doubles: the first value, its position
// and its rotation about X, Y, Z.
void SetMarkerBlock(MarkerRecord& marker, double first, const Vec3d& position, const Vec3d& rotation);

// Makes what a ship file always has and the model lacks, each named in
// `log`: a collision mesh (FORM COLD with its box, sphere and triangles: the
// box around the joint's meshes at level 0) for every joint with meshes, a
// bounded mesh (FORM BSRM) of each mesh at level 0, the bounding volume
// "Whole" (BNDV) around them all, and the owner chunk.
void MakeMissingParts(HodModel& model, std::vector<std::string>& log);

// An entry in the model's order of chunks for record `index` of `kind`,
// added to a model read from a file: after the last entry of its kind, or
// at the end of its form `form` when it has none. A model without an order
// (made from nothing) is written in the order real files hold, and gets none.
void ListRecord(HodModel& model, ChunkKind kind, size_t index, ChunkKind form);

}  // namespace tessary
