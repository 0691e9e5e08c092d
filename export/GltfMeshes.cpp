/*
 * Puts the model's geometry into the glTF document: the meshes of a level, glow and background
 * meshes, collision meshes and bounded parts. Each kind of record is turned into Parts, the common
 * form of vertices and indices, while its other fields become the extras of a node; AddMesh then
 * joins the parts to that node. AddMeshes gets its nodes from a callback, so one walk serves
 * different layouts of the tree: AddLaterLevel passes PlacedChild, which puts the nodes under the
 * level's own node and gives them the joint's world transform.
 */
#include "export/GltfBuild.h"

#include <cmath>

#include "base/Text.h"
#include "export/GltfBackground.h"
#include "readers/ReadBackground.h"

namespace tessary::gltf {

namespace {

// Moves the arrays out instead of copying them, so the primitive has no geometry left afterwards
// and must not be read again.
Part FromPrimitive(MeshPrimitive&& p) {
    Part part;
    part.positions = std::move(p.positions);
    part.normals = std::move(p.normals);
    part.uvs = std::move(p.uvs);
    part.indices = std::move(p.indices);
    part.dropped = p.droppedTriangles;
    part.material = p.material;
    return part;
}

// The triangles of a triangle table, as vertex numbers (Corners).
std::vector<uint32_t> Triangles(const Triangle16Records& triangles) {
    std::vector<uint32_t> indices;
    indices.reserve(triangles.size() * 3);
    for (const Triangle16 t : triangles) {
        const std::array<uint32_t, 3> c = Corners(t);
        indices.insert(indices.end(), c.begin(), c.end());
    }
    return indices;
}

// The three vertex arrays run in parallel: entry i of each belongs to vertex i, and the indices
// count on that order. The material stays at the default of Part.
Part FromMeshVertices(const MeshVertexRecords& vertices, const Triangle16Records& triangles) {
    Part part;
    for (size_t i = 0; i < vertices.size(); ++i) {
        const MeshVertex v = vertices[i];
        part.positions.push_back({v.x, v.y, v.z});
        part.normals.push_back({v.nx, v.ny, v.nz});
        part.uvs.push_back({v.u, v.v});
    }
    part.indices = Triangles(triangles);
    return part;
}

// These blocks give positions and triangles alone, so the normals and texture coordinates of the
// part stay empty.
Part FromTriangleBlock(const TriangleBlock& block) {
    Part part;
    for (const Coord c : block.vertices) part.positions.push_back({c.x, c.y, c.z});
    part.indices = Triangles(block.triangles);
    return part;
}


// A background mesh's texture group (BackgroundGroupPart), its colours as
// LinearOverBlack gives them; its material is the one of all background
// meshes, set when its mesh is added.
Part FromBackgroundGroup(const TextureGroupRecord& group) {
    BackgroundPart b = BackgroundGroupPart(group);
    Part part;
    part.positions = std::move(b.positions);
    part.normals = std::move(b.normals);
    part.uvs = std::move(b.uvs);
    part.colours.reserve(b.colours.size());
    for (const auto& c : b.colours) part.colours.push_back(LinearOverBlack(c));
    part.indices = std::move(b.indices);
    part.dropped = b.dropped;
    return part;
}

// `kind` decides which table `record` is an index of, and for MULT `level` picks the BMSH within
// it. The geometry must therefore come from this same model, or the indices point at other
// records.
Value::Object MeshExtras(const HodModel& model, const MeshGeometry& m) {
    auto groups = [](const std::vector<TextureGroupRecord>& gs) {
        return ArrayOf(gs, [](const TextureGroupRecord& g) {
            // The key nTexture carries the group's nMaterial, which is a material's number. The
            // index groups give their types here; their indices are in the mesh.
            return Value(Value::Object{{"nTexture", Int(g.nMaterial)},
                                       {"nUnknown", Int(g.nUnknown)},
                                       {"nNumVertices", Int(g.nNumVertices)},
                                       {"nIndexGroups", Int(g.nIndexGroups)},
                                       {"indexGroupTypes", ArrayOf(g.indexGroups, [](const IndexGroup& i) {
                                            return Int(i.nType);
                                        })}});
        });
    };
    if (m.kind == "MULT") {
        const MULTRecord& r = model.meshes.MULT[m.record];
        const BMSHRecord& level = r.BMSH[m.level];
        return {{"hod", Value(std::string("MULT"))}, {"sMULTName", Text(r.sMULTName)},
                {"sName", Text(r.sName)},           {"nOrdinal", Int(r.nOrdinal)},
                {"nNumBMSH", Int(r.nNumBMSH)},      {"nLoD", Int(level.nLoD)},
                {"groups", groups(level.groups)}};
    }
    if (m.kind == "GOBG") {
        const GOBGRecord& r = model.meshes.GOBG[m.record];
        return {{"hod", Value(std::string("GOBG"))}, {"sGOBGName", Text(r.sGOBGName)},
                {"sName", Text(r.sName)},           {"sLevelId", Text(r.sLevelId)},
                {"sLevelType", Text(r.sLevelType)}, {"nLevelValue", Int(r.nLevelValue)},
                {"nLoD", Int(r.nLoD)},              {"groups", groups(r.groups)}};
    }
    // Any other kind is taken for VARY, so a new kind needs its own branch above. The bytes of
    // `rest` go in as Base64 text, because JSON strings cannot hold raw bytes.
    const VARYRecord& r = model.meshes.VARY[m.record];
    return {{"hod", Value(std::string("VARY"))},    {"sName", Text(r.sName)},
            {"sParent", Text(r.sParent)},          {"nNumVertices", Int(r.nNumVertices)},
            {"nNumWedges", Int(r.nNumWedges)},     {"nNumFaces", Int(r.nNumFaces)},
            {"nNumCollapses", Int(r.nNumCollapses)}, {"nNumSetUVS", Int(r.nNumSetUVS)},
            {"rest", Value(Base64(r.rest))}};
}

Value BoxValue(const BoundingBox& b) {
    return Value(Value::Object{{"Min", Vec(b.Min)}, {"Max", Vec(b.Max)}});
}
Value SphereValue(const BoundingSphere& s) { return ArrayOf(s.sphere, [](float f) { return Num(f); }); }

}  // namespace

// Nodes of a later level do not hang under their joints, so each has to carry the joint's place
// itself.
void Builder::AddLaterLevel(int levelNode, int32_t lod) {
    AddMeshes(lod, [&](int joint, std::string name, Value::Object extras) {
        return PlacedChild(levelNode, joint, std::move(name), std::move(extras));
    });
}

// The joint's world transform as translation, rotation and scale: exact
// unless the joints above it scale unevenly and turn (a shear, which glTF's
// nodes cannot hold), where the rotation is the nearest one.
int Builder::PlacedChild(int parent, int joint, std::string name, Value::Object extras) {
    // Under the level's node the tree no longer shows which joint the mesh belongs to, so the
    // extras name it.
    if (joint >= 0) extras["joint"] = Text(joints_[static_cast<size_t>(joint)].name);
    const int node = Child(parent, std::move(name), std::move(extras));
    // Without a joint the node gets no transform of its own and stands where its parent does.
    if (joint < 0) return node;
    const Matrix4& w = joints_[static_cast<size_t>(joint)].world;
    std::array<Vec3d, 3> axes;
    Vec3d scale;
    for (int c = 0; c < 3; ++c) {
        // Column c of the matrix is where the joint's axis c ends up, and its length is the scale
        // along that axis: a column (0, 2, 0) gives 2.
        axes[static_cast<size_t>(c)] = {w(0, c), w(1, c), w(2, c)};
        const Vec3d& a = axes[static_cast<size_t>(c)];
        scale[static_cast<size_t>(c)] = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    }
    const auto cross = [](const Vec3d& a, const Vec3d& b) {
        return Vec3d{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    const auto dot = [](const Vec3d& a, const Vec3d& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    // A negative triple product means that the axes are mirrored, which no rotation can express.
    // The mirror goes into the x scale: axes (-1, 0, 0), (0, 1, 0), (0, 0, 1) give the scale (-1,
    // 1, 1), and dividing x by -1 below leaves no rotation.
    if (dot(cross(axes[0], axes[1]), axes[2]) < 0) scale[0] = -scale[0];
    Quaternion q{0, 0, 0, 1};
    // An axis of no length has no direction to divide out, so the rotation then stays the
    // identity. fabs is needed for x alone, the one scale that can be negative.
    if (std::fabs(scale[0]) > 1e-12 && scale[1] > 1e-12 && scale[2] > 1e-12) {
        // Orthonormal axes (Gram-Schmidt: the same axes where there is no shear).
        Vec3d x = axes[0], y = axes[1];
        for (double& v : x) v /= scale[0];
        // Takes from y its share along x: x = (1, 0, 0) and y = (1, 1, 0) give d = 1 and y = (0,
        // 1, 0). The scale keeps the length measured before.
        const double d = dot(x, y);
        for (int k = 0; k < 3; ++k) y[static_cast<size_t>(k)] -= d * x[static_cast<size_t>(k)];
        const double ly = std::sqrt(dot(y, y));
        // If y lay along x, almost nothing is left of it and the rotation stays the identity.
        if (ly > 1e-12) {
            for (double& v : y) v /= ly;
            // Made from x and y rather than from the third column, so the three are at right
            // angles and right-handed, as the conversion to a quaternion needs.
            const Vec3d z = cross(x, y);
            // The rotation matrix's columns x, y, z as a quaternion.
            const double trace = x[0] + y[1] + z[2];
            // The four cases divide by the quaternion's w, x, y or z, picked so that the divisor
            // is well away from 0. A quarter turn about z has trace 1 and gives (0, 0, 0.707,
            // 0.707).
            if (trace > 0) {
                const double r = std::sqrt(1 + trace) * 2;
                q = {(y[2] - z[1]) / r, (z[0] - x[2]) / r, (x[1] - y[0]) / r, r / 4};
            } else if (x[0] > y[1] && x[0] > z[2]) {
                const double r = std::sqrt(1 + x[0] - y[1] - z[2]) * 2;
                q = {r / 4, (y[0] + x[1]) / r, (z[0] + x[2]) / r, (y[2] - z[1]) / r};
            } else if (y[1] > z[2]) {
                const double r = std::sqrt(1 + y[1] - x[0] - z[2]) * 2;
                q = {(y[0] + x[1]) / r, r / 4, (z[1] + y[2]) / r, (z[0] - x[2]) / r};
            } else {
                // A half turn about z ends here: its trace is -1 and z[2] is the largest, so r = 4
                // and q = (0, 0, 1, 0). Dividing by w, which is 0, would fail.
                const double r = std::sqrt(1 + z[2] - x[0] - y[1]) * 2;
                q = {(z[0] + x[2]) / r, (z[1] + y[2]) / r, r / 4, (x[1] - y[0]) / r};
            }
        }
    }
    // Column 3 of the matrix is the translation.
    Place(node, {w(0, 3), w(1, 3), w(2, 3)}, q, scale, "joint " + joints_[static_cast<size_t>(joint)].name);
    return node;
}

// Adds what belongs to level `lod`: ordinary meshes, then glow meshes, then background meshes.
// joints_ must be filled before, since the joint numbers handed to nodeAt are indices into it,
// with -1 for none.
void Builder::AddMeshes(int32_t lod, const std::function<int(int, std::string, Value::Object)>& nodeAt) {
    std::vector<MeshGeometry> meshes = MeshesAtLevel(model_, lod, joints_);
    // The meshes' parts prepared side by side, then added in their order.
    std::vector<Value::Object> extras;
    std::vector<std::vector<Part>> parts(meshes.size());
    std::vector<std::string> wheres;
    for (size_t i = 0; i < meshes.size(); ++i) {
        MeshGeometry& m = meshes[i];
        extras.push_back(MeshExtras(model_, m));
        wheres.push_back(m.kind + " mesh " + m.name + " (level " + std::to_string(lod) + ")");
        // Empties the primitives of `m`; from here on its name and joint are what is still used.
        for (MeshPrimitive& p : m.primitives) parts[i].push_back(FromPrimitive(std::move(p)));
    }
    // Runs after the loop because it takes the parts of all meshes at once. parts and wheres must
    // match meshes index by index.
    PrepareParts(parts, wheres);
    for (size_t i = 0; i < meshes.size(); ++i) {
        const std::string name = Cp1252ToUtf8(meshes[i].name);
        const int node = nodeAt(meshes[i].joint, name, std::move(extras[i]));
        AddMesh(node, name, parts[i], wheres[i]);
    }
    for (const GlowRecord& g : model_.structure.GLOW) {
        // The level comes from GlowLevel, not directly from nLoD, which is written to the extras
        // as it stands.
        if (GlowLevel(g) != lod) continue;
        const std::string name = Cp1252ToUtf8(g.sName);
        // The key nUnknown2 carries the field nLevel; a reader of the extras has to look for it
        // under the key.
        const int node = nodeAt(FindJoint(joints_, g.sParent), name,
                                {{"hod", Value(std::string("GLOW"))},
                                 {"sName", Text(g.sName)},
                                 {"sParent", Text(g.sParent)},
                                 {"nUnknown1", Int(g.nUnknown1)},
                                 {"nUnknown2", Int(g.nLevel)},
                                 {"nUnknown3", Int(g.nUnknown3)},
                                 {"nLoD", Int(g.nLoD)},
                                 {"nTextureGroups", Int(g.nTextureGroups)},
                                 {"nTexture", Int(g.nTexture)},
                                 {"nUnknown", Int(g.nUnknown)},
                                 {"nNumVertices", Int(g.nNumVertices)},
                                 {"nIndexGroups", Int(g.nIndexGroups)},
                                 {"nType", Int(g.nType)},
                                 {"nUnknown4", Int(g.nUnknown4)},
                                 {"nNumIndexes", Int(g.nNumIndexes)}});
        std::vector<Part> parts{FromMeshVertices(g.vertices, g.triangles)};
        AddMesh(node, name, parts, "glow mesh " + g.sName);
    }
    for (size_t k = 0; k < model_.backgroundMeshes.size(); ++k) {
        const BMSHRecord& b = model_.backgroundMeshes[k];
        if (b.nLoD != lod) continue;
        // Counts through all background meshes, not just those of this level: if the second is the
        // first one at this level, it is still "Background 2".
        const std::string name = "Background " + std::to_string(k + 1);
        // Background meshes belong to no joint, hence the -1.
        const int node = nodeAt(-1, name,
                                {{"hod", Value(std::string("BMSH"))},
                                 {"nLoD", Int(b.nLoD)},
                                 {"groups", ArrayOf(b.groups, [](const TextureGroupRecord& g) {
                                      return Value(Value::Object{{"nTexture", Int(g.nMaterial)},
                                                                 {"nUnknown", Int(g.nUnknown)},
                                                                 {"nNumVertices", Int(g.nNumVertices)}});
                                  })}});
        std::vector<Part> parts;
        for (const TextureGroupRecord& g : b.groups) parts.push_back(FromBackgroundGroup(g));
        // back() is this mesh only when AddMesh has just added one, so its result is tested first;
        // otherwise the material would go to an earlier mesh, or to an empty list.
        if (AddMesh(node, name, parts, "background mesh " + std::to_string(k + 1)))
            for (tinygltf::Primitive& p : gltf_.meshes.back().primitives) p.material = BackgroundMaterial(gltf_);
    }
}

// `under` gives the parent node for a name. A COLD record is looked up by its own name, a BSRM
// record by its sParent. There is no level here, so all records are added in one call.
void Builder::AddCollision(const std::function<int(std::string_view)>& under) {
    for (const ColdRecord& c : model_.structure.COLD) {
        const std::string name = Cp1252ToUtf8(c.sName) + " collision";
        const int node = Child(under(c.sName), name,
                               {{"hod", Value(std::string("COLD"))},
                                {"sName", Text(c.sName)},
                                {"BBOX", BoxValue(c.BBOX)},
                                {"BSPH", SphereValue(c.BSPH)},
                                {"nValue", Int(c.TRIS.nValue)}});
        std::vector<Part> parts{FromTriangleBlock(c.TRIS)};
        AddMesh(node, name, parts, "collision mesh " + c.sName);
    }
    for (const BsrmRecord& b : model_.structure.BSRM) {
        const std::string name = Cp1252ToUtf8(b.sName) + " bounds";
        // The normals and indexes are copied out of the record tables into plain vectors, which
        // Bulk takes as whole arrays.
        std::vector<Vec3> normals;
        for (const Coord c : b.VNRM.vertices) normals.push_back({c.x, c.y, c.z});
        std::vector<int16_t> indexes;
        for (const int16_t i : b.SSUB.indexes) indexes.push_back(i);
        // The type constants given to Bulk must match the elements of the vectors: float triples,
        // uint32_t and int16_t. Changing a vector's type means changing its constant too. The VNRM
        // block is kept as data in the extras and does not supply the mesh's normals.
        const int node = Child(under(b.sParent), name,
                               {{"hod", Value(std::string("BSRM"))},
                                {"sName", Text(b.sName)},
                                {"sParent", Text(b.sParent)},
                                {"nUnknown1", Int(b.nUnknown1)},
                                {"nUnknown2", Int(b.nUnknown2)},
                                {"BBOX", BoxValue(b.BBOX)},
                                {"BSPH", SphereValue(b.BSPH)},
                                {"TRIS.nValue", Int(b.TRIS.nValue)},
                                {"VNRM.nValue", Int(b.VNRM.nValue)},
                                {"VNRM.vertices", Bulk(normals, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3)},
                                {"VNRM.triangles", Bulk(Triangles(b.VNRM.triangles), TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT,
                                                        TINYGLTF_TYPE_SCALAR)},
                                {"SSUB.nValue", Int(b.SSUB.nValue)},
                                {"SSUB.nFlags", ArrayOf(b.SSUB.nFlags, [](int32_t f) { return Int(f); })},
                                {"SSUB.indexes", Bulk(indexes, TINYGLTF_COMPONENT_TYPE_SHORT, TINYGLTF_TYPE_SCALAR)}});
        // The visible mesh is made from TRIS alone; VNRM and SSUB do not reach it.
        std::vector<Part> parts{FromTriangleBlock(b.TRIS)};
        AddMesh(node, name, parts, "bounded part " + b.sName);
    }
}

// The lights of a background: a directional light shines from its position

}  // namespace tessary::gltf
