/*
 * Turns a model's records into joint matrices and into plain vertex and triangle arrays. A caller
 * gets the joints from JointHierarchy and hands them to MeshesAtLevel, which ties each mesh to a
 * joint by name and fills its primitives from texture groups or VARY faces. Vertices are copied as
 * stored: no joint matrix is applied to them here. Triangles from either source, and those of the
 * other tables, pass through KeepTriangle, so one test decides what is left out and counted. The
 * functions share no state beyond what is passed in and returned.
 */
#include "model/Geometry.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>

#include "readers/IndexGroups.h"

namespace tessary {

// For a column vector the product applies `b` first and `a` second. The identity that `r` starts
// as does not matter, since all sixteen values are written.
Matrix4 operator*(const Matrix4& a, const Matrix4& b) {
    Matrix4 r;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += a(row, k) * b(k, col);
            r(row, col) = sum;
        }
    return r;
}

// Only the last column has to be set, because a new Matrix4 is the identity. Scaling and
// RotationXYZ build on the same default.
Matrix4 Translation(const Vec3& t) {
    Matrix4 r;
    r(0, 3) = t[0];
    r(1, 3) = t[1];
    r(2, 3) = t[2];
    return r;
}

Matrix4 Scaling(const Vec3& s) {
    Matrix4 r;
    r(0, 0) = s[0];
    r(1, 1) = s[1];
    r(2, 2) = s[2];
    return r;
}

// The rightmost factor acts first, hence z * y * x. A quarter turn about X has cx 0 and sx 1 and
// takes (0, 1, 0) to (0, 0, 1).
Matrix4 RotationXYZ(const Vec3& angles) {
    const float cx = std::cos(angles[0]), sx = std::sin(angles[0]);
    const float cy = std::cos(angles[1]), sy = std::sin(angles[1]);
    const float cz = std::cos(angles[2]), sz = std::sin(angles[2]);
    Matrix4 x, y, z;
    x(1, 1) = cx, x(1, 2) = -sx, x(2, 1) = sx, x(2, 2) = cx;
    y(0, 0) = cy, y(0, 2) = sy, y(2, 0) = -sy, y(2, 2) = cy;
    z(0, 0) = cz, z(0, 1) = -sz, z(1, 0) = sz, z(1, 1) = cz;
    return z * y * x;
}

// The bottom row is not read and nothing is divided by w. That suits products of translations,
// rotations and scales, whose bottom row stays 0, 0, 0, 1.
Vec3 TransformPoint(const Matrix4& m, const Vec3& p) {
    Vec3 r{};
    for (int row = 0; row < 3; ++row) r[row] = m(row, 0) * p[0] + m(row, 1) * p[1] + m(row, 2) * p[2] + m(row, 3);
    return r;
}

// The translation column is left out, as a direction has no place. The result is not normalised: a
// scale in the matrix changes its length.
Vec3 TransformDirection(const Matrix4& m, const Vec3& d) {
    Vec3 r{};
    for (int row = 0; row < 3; ++row) r[row] = m(row, 0) * d[0] + m(row, 1) * d[1] + m(row, 2) * d[2];
    return r;
}

// All three axes must be exactly 0 for the exception. A scale of {0, 1, 1} is used as it stands
// and flattens X.
Vec3 JointScale(const HierJoint& j) {
    if (j.Scale.x == 0 && j.Scale.y == 0 && j.Scale.z == 0) return {1, 1, 1};
    return {j.Scale.x, j.Scale.y, j.Scale.z};
}

// A point is scaled first and offset last, so the joint's own scale and rotations do not alter its
// offset, while those of its parents do.
Matrix4 JointLocalTransform(const HierJoint& j) {
    auto v = [](const Coord& c) { return Vec3{c.x, c.y, c.z}; };
    return Translation(v(j.Offset)) * RotationXYZ(v(j.Shear)) * RotationXYZ(v(j.Rotation)) * Scaling(JointScale(j));
}

std::vector<JointNode> JointHierarchy(const DtrmRecord& dtrm) {
    std::vector<JointNode> joints(dtrm.HIER.size());
    std::unordered_map<std::string, int> byName;
    for (size_t i = 0; i < dtrm.HIER.size(); ++i) {
        joints[i].name = dtrm.HIER[i].sName;
        joints[i].local = JointLocalTransform(dtrm.HIER[i]);
        // emplace keeps the first joint of a repeated name, the one FindJoint gives too.
        byName.emplace(dtrm.HIER[i].sName, static_cast<int>(i));
    }
    // A pass of its own, because a parent may stand after its child in the table. A joint that
    // names itself as its parent stays at the top.
    for (size_t i = 0; i < joints.size(); ++i) {
        const auto it = byName.find(dtrm.HIER[i].sParent);
        if (!dtrm.HIER[i].sParent.empty() && it != byName.end() && it->second != static_cast<int>(i))
            joints[i].parent = it->second;
    }
    // Composed from the top down; a chain that comes back to a joint is cut
    // there, and the joint goes to the top.
    std::vector<int> state(joints.size(), 0);  // 0 not done, 1 in the chain, 2 done
    for (size_t start = 0; start < joints.size(); ++start) {
        std::vector<int> chain;
        // Climbs until the top or a joint already reached, marking on the way. A joint enters one
        // chain only, so the work grows with the number of joints, and a deep hierarchy needs no
        // recursion.
        for (int j = static_cast<int>(start); j >= 0 && state[static_cast<size_t>(j)] == 0; j = joints[static_cast<size_t>(j)].parent) {
            state[static_cast<size_t>(j)] = 1;
            chain.push_back(j);
        }
        if (!chain.empty()) {
            // Earlier chains are all at state 2 by now, so a 1 here can only mean this chain has
            // met itself. With joint 0 under 1 and 1 under 0, the chain is 0, 1; joint 1 loses its
            // parent and joint 0 stays under it.
            const int last = joints[static_cast<size_t>(chain.back())].parent;
            if (last >= 0 && state[static_cast<size_t>(last)] == 1) joints[static_cast<size_t>(chain.back())].parent = -1;
        }
        // Runs backwards, from the topmost joint down, so a parent's world matrix is ready before
        // its child multiplies by it.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            JointNode& node = joints[static_cast<size_t>(*it)];
            node.world = node.parent >= 0 ? joints[static_cast<size_t>(node.parent)].world * node.local : node.local;
            state[static_cast<size_t>(*it)] = 2;
        }
    }
    return joints;
}

int FindJoint(const std::vector<JointNode>& joints, std::string_view name) {
    for (size_t i = 0; i < joints.size(); ++i)
        if (joints[i].name == name) return static_cast<int>(i);
    return -1;
}

namespace {

// One pass for each rank, so a better match late in the list beats a weaker one before it: with
// "$diffuseA" first and "$diffuseOff" second, the second is taken.
int LayerTexture(const std::vector<std::pair<std::string, int>>& layers, std::string_view kind) {
    for (const auto& [layer, texture] : layers)
        if (layer == kind) return texture;
    for (const auto& [layer, texture] : layers)
        if (layer.starts_with(kind) && layer.ends_with("Off")) return texture;
    for (const auto& [layer, texture] : layers)
        if (layer.starts_with(kind)) return texture;
    return -1;
}

}  // namespace

MaterialTextures TexturesOfMaterial(const MaterialTables& tables, size_t textureCount, int32_t material) {
    MaterialTextures t;
    const auto& materials = tables.materials;
    if (material < 0 || static_cast<size_t>(material) >= materials.size()) return t;
    const STATRecord& m = materials[static_cast<size_t>(material)];
    t.name = m.sName;
    for (const STATLayer& layer : m.layers) {
        // Unusable layers are dropped before the choice is made, so they cannot win it. With 5
        // textures, a "$diffuse" that names number 7 is passed over and a usable "$diffuseOff" can
        // take its place.
        if (!layer.hasTexture || layer.nTextureIndex < 0 || static_cast<size_t>(layer.nTextureIndex) >= textureCount)
            continue;
        t.layers.emplace_back(layer.sName, layer.nTextureIndex);
    }
    t.diffuse = LayerTexture(t.layers, "$diffuse");
    t.glow = LayerTexture(t.layers, "$glow");
    return t;
}

MaterialTextures TexturesOfMaterial(const HodModel& model, int32_t material) {
    return TexturesOfMaterial(model.materials, model.textures.LMIP.size(), material);
}

size_t MeshGeometry::TriangleCount() const {
    size_t n = 0;
    for (const MeshPrimitive& p : primitives) n += p.indices.size() / 3;
    return n;
}

// The set sorts the numbers and removes repeats. VARY records carry no level that is read here;
// they add 0, the one level at which MeshesAtLevel gives them.
std::vector<int32_t> LevelsOfDetail(const HodModel& model) {
    std::set<int32_t> levels;
    for (const MULTRecord& mult : model.meshes.MULT)
        for (const BMSHRecord& level : mult.BMSH) levels.insert(level.nLoD);
    for (const GOBGRecord& gobg : model.meshes.GOBG) levels.insert(gobg.nLoD);
    if (!model.meshes.VARY.empty()) levels.insert(0);
    return {levels.begin(), levels.end()};
}

// `dropped` is added to, not reset, so one counter can run over several groups. Positions are not
// looked at here; DropNonFinite does that afterwards.
std::vector<uint32_t> TriangleIndices(const TextureGroupRecord& group, size_t vertexCount, size_t& dropped) {
    std::vector<uint32_t> indices;
    // Used only to reserve room. A strip of 5 indices counts 3 triangles, so 9 indices; the max
    // with 2 keeps a group of 0 or 1 index from wrapping below zero in unsigned arithmetic.
    size_t count = 0;  // a list's n indices make n / 3 triangles, a strip's or fan's n - 2
    for (const IndexGroup& g : group.indexGroups)
        if (IsTriangleGroup(g.nType))
            count += g.nType == kTriangleList ? g.IndexCount() : 3 * (std::max<size_t>(g.IndexCount(), 2) - 2);
    indices.reserve(count);
    for (const IndexGroup& g : group.indexGroups) {
        if (!IsTriangleGroup(g.nType)) continue;
        ForEachTriangle(g, [&](int16_t a, int16_t b, int16_t c) {
            const std::array<uint32_t, 3> corners{VertexNumber(a), VertexNumber(b), VertexNumber(c)};
            if (!KeepTriangle(corners, vertexCount)) {
                ++dropped;
                // Leaves only the lambda: the walk goes on with the next triangle.
                return;
            }
            indices.insert(indices.end(), corners.begin(), corners.end());
        });
    }
    return indices;
}

// Tests corner numbers alone, since no positions are passed. As in TriangleIndices, `dropped` is
// added to and not reset.
std::vector<uint32_t> TableTriangleIndices(const Triangle16Records& triangles, size_t vertexCount, size_t& dropped) {
    std::vector<uint32_t> indices;
    indices.reserve(3 * triangles.size());
    for (const Triangle16 t : triangles) {
        const std::array<uint32_t, 3> c = Corners(t);
        if (!KeepTriangle(c, vertexCount)) {
            ++dropped;
            continue;
        }
        indices.insert(indices.end(), c.begin(), c.end());
    }
    return indices;
}

namespace {

bool Finite(const Vec3& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

}  // namespace

// An empty `positions` means that only the corner numbers are tested. When positions are given but
// are fewer than `vertexCount`, a corner past their end fails as well instead of being read.
bool KeepTriangle(const std::array<uint32_t, 3>& corners, size_t vertexCount, std::span<const Vec3> positions) {
    for (const uint32_t c : corners) {
        if (c >= vertexCount) return false;
        if (!positions.empty() && (c >= positions.size() || !Finite(positions[c]))) return false;
    }
    return true;
}

// Closes up the index list in place. Vertices are not removed, so the remaining indices stay valid
// and a position that is not finite may still be in the array, unused by any triangle left.
void DropNonFinite(MeshPrimitive& p) {
    std::vector<uint32_t>& kept = p.indices;
    size_t to = 0;
    // `to` never passes `k`, so no index is overwritten before it is read. With three triangles
    // and the middle one bad, the third moves to places 3 to 5 and the list ends at 6. One or two
    // indices left over at the end are cut off by the resize without being counted.
    for (size_t k = 0; k + 2 < kept.size(); k += 3) {
        if (!KeepTriangle({kept[k], kept[k + 1], kept[k + 2]}, p.positions.size(), p.positions)) {
            ++p.droppedTriangles;
            continue;
        }
        kept[to++] = kept[k], kept[to++] = kept[k + 1], kept[to++] = kept[k + 2];
    }
    kept.resize(to);
}

namespace {

MeshPrimitive FromTextureGroup(const TextureGroupRecord& group) {
    MeshPrimitive p;
    p.material = group.nMaterial;
    const MeshVertexRecords& v = group.Vertices;
    p.positions.reserve(v.size());
    p.normals.reserve(v.size());
    p.uvs.reserve(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        const MeshVertex x = v[i];
        p.positions.push_back({x.x, x.y, x.z});
        p.normals.push_back({x.nx, x.ny, x.nz});
        p.uvs.push_back({x.u, x.v});
    }
    // Corner numbers past the vertices are dropped first, then triangles over bad positions. The
    // second step sees only what the first kept, so no triangle is counted twice.
    p.indices = TriangleIndices(group, v.size(), p.droppedTriangles);
    DropNonFinite(p);
    return p;
}

// A VARY mesh: one vertex per wedge, its position through the wedge's
// vertex number; one primitive per material its faces use.
std::vector<MeshPrimitive> FromVary(const VARYRecord& vary) {
    std::vector<MeshPrimitive> parts;
    std::unordered_map<int32_t, size_t> byMaterial;
    MeshPrimitive shared;
    for (const VaryWedge& w : vary.Wedges) {
        // A wedge without a valid vertex still gets a slot, filled with NAN. Leaving it out would
        // shift the wedges after it, whose numbers the faces use as indices; DropNonFinite later
        // removes the triangles that touch it.
        const bool known = w.nVertex >= 0 && static_cast<size_t>(w.nVertex) < vary.Vertices.size();
        const auto& pos = known ? vary.Vertices[static_cast<size_t>(w.nVertex)]
                                : std::array<float, 3>{NAN, NAN, NAN};
        shared.positions.push_back({pos[0], pos[1], pos[2]});
        shared.normals.push_back({w.Normal[0], w.Normal[1], w.Normal[2]});
        shared.uvs.push_back({w.UV[0], w.UV[1]});
    }
    const size_t wedges = vary.Wedges.size();
    for (const VaryFace& f : vary.Faces) {
        // The size before the push is the index the new part will get, so parts come in the order
        // their materials first appear. An index is kept, not a pointer, because the vector may
        // move its elements as it grows.
        auto [it, added] = byMaterial.emplace(f.nMaterial, parts.size());
        if (added) {
            parts.push_back({});
            parts.back().material = f.nMaterial;
        }
        MeshPrimitive& p = parts[it->second];
        // A negative wedge number is past every wedge as an unsigned one.
        const std::array<uint32_t, 3> corners{static_cast<uint32_t>(f.nWedge1), static_cast<uint32_t>(f.nWedge2),
                                              static_cast<uint32_t>(f.nWedge3)};
        // The part exists by now, so a material whose faces are all dropped still gives a
        // primitive, with no indices and its count of drops.
        if (!KeepTriangle(corners, wedges)) {
            ++p.droppedTriangles;
            continue;
        }
        p.indices.insert(p.indices.end(), corners.begin(), corners.end());
    }
    // Each part gets a full copy of the wedge arrays, so wedge numbers serve as indices without
    // renumbering, at the cost of one copy per material. The positions have to be in place before
    // DropNonFinite tests against them.
    for (MeshPrimitive& p : parts) {
        p.positions = shared.positions;
        p.normals = shared.normals;
        p.uvs = shared.uvs;
        DropNonFinite(p);
    }
    return parts;
}

}  // namespace

std::vector<MeshGeometry> MeshesAtLevel(const HodModel& model, int32_t lod, const std::vector<JointNode>& joints) {
    std::vector<MeshGeometry> meshes;
    // The first joint of each name, found once: a model of thousands of
    // meshes and joints costs one look-up per mesh.
    std::unordered_map<std::string_view, int> jointOf;
    // The keys are views of the names in `joints`, which must stay unchanged while the map is in
    // use. As in FindJoint, the first of a repeated name wins.
    for (size_t i = 0; i < joints.size(); ++i) jointOf.emplace(joints[i].name, static_cast<int>(i));
    // The reference returned points into `meshes` and holds only until the next call of `add`, so
    // each mesh is filled before another is begun. A joint name that is not found gives -1, and
    // the mesh is still listed.
    auto add = [&](std::string name, std::string joint, const char* kind, size_t record) -> MeshGeometry& {
        MeshGeometry& m = meshes.emplace_back();
        m.name = std::move(name);
        const auto found = jointOf.find(joint);
        m.joint = found == jointOf.end() ? -1 : found->second;
        m.jointName = std::move(joint);
        m.kind = kind;
        m.record = record;
        m.lod = lod;
        return m;
    };
    const auto& mults = model.meshes.MULT;
    for (size_t r = 0; r < mults.size(); ++r)
        for (size_t k = 0; k < mults[r].BMSH.size(); ++k) {
            const BMSHRecord& level = mults[r].BMSH[k];
            // The stored level number is compared, not the position in BMSH. With levels numbered
            // 0 and 2, asking for 2 gives `level` 1. Two entries with the same number give two
            // meshes.
            if (level.nLoD != lod) continue;
            MeshGeometry& m = add(mults[r].sMULTName, mults[r].sName, "MULT", r);
            m.level = k;
            for (const TextureGroupRecord& g : level.groups) m.primitives.push_back(FromTextureGroup(g));
        }
    const auto& gobgs = model.meshes.GOBG;
    for (size_t r = 0; r < gobgs.size(); ++r) {
        if (gobgs[r].nLoD != lod) continue;
        MeshGeometry& m = add(gobgs[r].sGOBGName, gobgs[r].sName, "GOBG", r);
        for (const TextureGroupRecord& g : gobgs[r].groups) m.primitives.push_back(FromTextureGroup(g));
    }
    if (lod == 0)
        for (size_t r = 0; r < model.meshes.VARY.size(); ++r) {
            const VARYRecord& vary = model.meshes.VARY[r];
            add(vary.sName, vary.sParent, "VARY", r).primitives = FromVary(vary);
        }
    return meshes;
}

}  // namespace tessary
