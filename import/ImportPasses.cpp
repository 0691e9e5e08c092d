/*
 * Turns plain arrays of positions, normals, indices and pixels into records of a HodModel, and
 * fills in the collision, bounding and owner records a model lacks. Geometry is packed into one
 * byte buffer, given to the model through Hold(), and then handed to the records as spans of that
 * buffer, so the model's madeBytes has to outlive them. Version numbers pass through SwapLong()
 * while counts and lengths are stored as they are. MakeMissingParts() works from the meshes at
 * level 0, so it has to run once these and the joints are in the model.
 */
#include "import/ImportPasses.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

#include "base/HodError.h"
#include "model/ChunkOrder.h"
#include "model/Placements.h"
#include "model/TextureEncode.h"
#include "readers/IndexGroups.h"
#include "writer/Edits.h"

namespace tessary {

namespace {

// The mesh's vertex format of the real files: position and normal with a
// fourth value of 1 each, then u and v (40 bytes).
constexpr int32_t kVertexFormat = 27;
// The version number the real files give meshes and their levels (stored high byte first).
constexpr int32_t kMeshVersion = 1400;

// Copies the float's bytes in the machine's own order and moves the caller's pointer on. Going
// through memcpy lets `p` stand at any address, which matters where a group with an odd number of
// indices leaves the next one off a 4-byte boundary.
void PutFloat(uint8_t*& p, float f) {
    std::memcpy(p, &f, 4);
    p += 4;
}

// Writes the low byte first whatever the machine's order: 0x0102 becomes 02 01.
void PutShort(uint8_t*& p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p += 2;
}

// Hands the finished bytes to the model and returns a view of them. Each buffer is its own shared
// allocation, so the view stays valid when madeBytes grows, and ends when the model and every
// other holder let go of it. The bytes are const from here on, so all writing has to be done
// before.
std::span<const uint8_t> Hold(HodModel& model, Bytes bytes) {
    auto held = std::make_shared<const Bytes>(std::move(bytes));
    model.madeBytes.push_back(held);
    return {held->data(), held->size()};
}

// Normals from the triangles where the group has none: each vertex's the
// sum of its triangles' (weighted by their area), made of unit length.
std::vector<Vec3> MadeNormals(const GroupArrays& g) {
    std::vector<Vec3> n(g.positions.size(), Vec3{0, 0, 0});
    // One or two indices left over after the last whole triangle are passed over. Each index has
    // to be below the number of positions, as nothing checks it here.
    for (size_t k = 0; k + 2 < g.indices.size(); k += 3) {
        const Vec3 &a = g.positions[g.indices[k]], &b = g.positions[g.indices[k + 1]], &c = g.positions[g.indices[k + 2]];
        const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        // The cross product of two edges: its length is twice the triangle's area, so summing it
        // without normalising gives the weighting by area.
        const float f[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
        for (size_t corner = 0; corner < 3; ++corner)
            for (size_t i = 0; i < 3; ++i) n[g.indices[k + corner]][i] += f[i];
    }
    // A vertex that no triangle uses, or whose triangles have no area or cancel out, has a sum of
    // length 0. It gets 0 1 0, which avoids a division by zero.
    for (Vec3& v : n) {
        const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (length > 0)
            for (float& c : v) c /= length;
        else
            v = {0, 1, 0};
    }
    return n;
}

// For a quaternion of unit length this is the inverse rotation.
Quaternion Conjugate(const Quaternion& q) { return {-q[0], -q[1], -q[2], q[3]}; }


// The version number the bounding records of the real files hold (stored high byte first).
constexpr int32_t kBoundsVersion = 1000;

// A table of distinct points and triangles over them, as TRIS and VNRM blocks hold them.
struct PointTable {
    std::vector<Vec3> points;
    std::vector<uint16_t> corners;
    std::map<std::array<float, 3>, uint16_t> numbers;
    // Appends one corner, giving its point a new number only when no point with equal coordinates
    // is in the table. Adding A, B, A leaves two points and the corners 0, 1, 0. False means the
    // table is full: the refused key then stays in `numbers` without a point behind it, so the
    // table has to be given up, as both users do.
    bool Add(const Vec3& p) {
        const auto [it, fresh] = numbers.try_emplace(p, static_cast<uint16_t>(points.size()));
        if (fresh) {
            if (points.size() >= kMostGroupVertices) return false;
            points.push_back(p);
        }
        corners.push_back(it->second);
        return true;
    }
};

// Packs the points (12 bytes each) and after them the corners (2 bytes each) into one buffer that
// both record views share. With 4 points and 6 corners that is 60 bytes, the corners starting at
// byte 48.
TriangleBlock Block(HodModel& model, const PointTable& t, const char* id) {
    Bytes bytes(t.points.size() * 12 + t.corners.size() * 2);
    uint8_t* p = bytes.data();
    for (const Vec3& v : t.points)
        for (float f : v) PutFloat(p, f);
    for (uint16_t c : t.corners) PutShort(p, c);
    const std::span<const uint8_t> held = Hold(model, std::move(bytes));
    TriangleBlock b;
    b.sNRML = "NRML";
    b.sTRISVNRM = id;
    b.nValue = SwapLong(kBoundsVersion);
    b.nNumVertices = static_cast<int32_t>(t.points.size());
    b.vertices = CoordRecords(held.subspan(0, t.points.size() * 12));
    b.nNumIndexes = static_cast<int32_t>(t.corners.size());
    b.triangles = Triangle16Records(held.subspan(t.points.size() * 12));
    return b;
}

// The first point sets both ends of the box and clears `first`; starting from zeros instead would
// pull the origin into every box. A caller that finds `first` still true afterwards has met no
// point.
void Grow(std::pair<Vec3, Vec3>& box, const Vec3& v, bool& first) {
    if (first) box = {v, v}, first = false;
    for (size_t i = 0; i < 3; ++i) box.first[i] = std::min(box.first[i], v[i]), box.second[i] = std::max(box.second[i], v[i]);
}


}  // namespace

// The centre is the middle of the box and the radius half its diagonal, so the sphere reaches the
// box's corners and may be larger than the points inside need. A box from 0 0 0 to 2 4 4 gives the
// centre 1 2 2 and the radius 3, the root of 1 + 4 + 4.
std::array<float, 4> SphereAround(const std::pair<Vec3, Vec3>& box) {
    const auto& [lo, hi] = box;
    const float c[3] = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
    const float d[3] = {hi[0] - c[0], hi[1] - c[1], hi[2] - c[2]};
    return {c[0], c[1], c[2], std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2])};
}

// Takes three corners per triangle with points repeated freely and stores each distinct point
// once: two triangles sharing an edge come in as 6 corners and leave as 4 points and 6 corners.
// Too many distinct points throw before anything is added to the model.
TriangleBlock MakeTriangleBlock(HodModel& model, const std::vector<Vec3>& corners, const char* id) {
    PointTable table;
    for (const Vec3& c : corners)
        if (!table.Add(c))
            throw HodError(std::string(id) + ": more than " + std::to_string(kMostGroupVertices) +
                           " distinct points, more than its 16-bit corners reach", -1);
    return Block(model, table, id);
}

// The angles in radians, for turns about x first, then y, then z. They are read from the rotation
// matrix of `q`, which has to be of unit length. For the quaternion 0 0 0.7071 0.7071, r00 is 0
// and r10 is 1, so z comes out as half of pi and the others as 0.
Vec3d AnglesXYZ(const Quaternion& q) {
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    const double r00 = 1 - 2 * (y * y + z * z), r10 = 2 * (x * y + z * w), r20 = 2 * (x * z - y * w);
    const double r21 = 2 * (y * z + x * w), r22 = 1 - 2 * (x * x + y * y);
    const double r01 = 2 * (x * y - z * w), r11 = 1 - 2 * (x * x + z * z);
    // Rounding can carry the sine slightly past 1, where asin would give NaN.
    const double sy = std::clamp(-r20, -1.0, 1.0);
    const double b = std::asin(sy);
    // With y at a quarter turn, x and z turn about the same axis and r21, r22, r10 and r00 all
    // approach 0, so atan2 would work on noise. The whole turn is given to z and x is set to 0.
    if (std::fabs(sy) > 1 - 1e-12) return {0, b, std::atan2(-r01, r11)};
    return {std::atan2(r21, r22), b, std::atan2(r10, r00)};
}

// Fills the first 56 bytes of the block, which has to be at least that large: `first` at byte 0,
// the position from byte 8, the rotation from byte 32.
void SetMarkerBlock(MarkerRecord& marker, double first, const Vec3d& position, const Vec3d& rotation) {
    const double values[7] = {first, position[0], position[1], position[2], rotation[0], rotation[1], rotation[2]};
    std::memcpy(marker.Block.data(), values, sizeof values);  // little-endian, as the file holds them
}

BMSHRecord MakeLevel(HodModel& model, int32_t lod, const std::vector<GroupArrays>& groups) {
    // The size is summed up front because the writes below go through a bare pointer without a
    // bounds check. This sum and the loop have to agree on 40 bytes per vertex and 2 per index. A
    // group of 4 vertices and 6 indices takes 172 bytes, and the next group starts at byte 172.
    size_t total = 0;
    for (const GroupArrays& g : groups) total += g.positions.size() * 40 + g.indices.size() * 2;
    Bytes bytes(total);
    uint8_t* p = bytes.data();
    struct Spans {
        size_t vertexAt, vertexBytes, indexAt, indexBytes;
    };
    std::vector<Spans> at;
    for (const GroupArrays& g : groups) {
        // The group's own normals count only when there is exactly one per position; otherwise the
        // whole set is made anew. Texture coordinates follow the same test below and fall back to
        // 0 0.
        const std::vector<Vec3> made = g.normals.size() == g.positions.size() ? std::vector<Vec3>() : MadeNormals(g);
        const std::vector<Vec3>& normals = made.empty() ? g.normals : made;
        Spans s{static_cast<size_t>(p - bytes.data()), g.positions.size() * 40, 0, 0};
        for (size_t i = 0; i < g.positions.size(); ++i) {
            for (float f : g.positions[i]) PutFloat(p, f);
            PutFloat(p, 1);
            for (float f : normals[i]) PutFloat(p, f);
            PutFloat(p, 1);
            const Vec2 uv = g.uvs.size() == g.positions.size() ? g.uvs[i] : Vec2{0, 0};
            PutFloat(p, uv[0]);
            PutFloat(p, uv[1]);
        }
        s.indexAt = static_cast<size_t>(p - bytes.data());
        s.indexBytes = g.indices.size() * 2;
        // The cast keeps only the low 16 bits, so a group's indices have to be below 65536 on
        // entry.
        for (uint32_t i : g.indices) PutShort(p, static_cast<uint16_t>(i));
        at.push_back(s);
    }
    const std::span<const uint8_t> held = Hold(model, std::move(bytes));

    BMSHRecord level;
    level.sNRML = "NRML";
    level.sBMSH = "BMSH";
    level.nBMSHLength = SwapLong(kMeshVersion);
    level.nLoD = lod;
    level.nTextureGroups = static_cast<int32_t>(groups.size());
    level.offset = -1;
    // A second pass, since the records need spans of the held buffer, which exists only once all
    // groups are written. The offsets noted in `at` run parallel to `groups`.
    for (size_t k = 0; k < groups.size(); ++k) {
        const GroupArrays& g = groups[k];
        TextureGroupRecord group;
        group.nTexture = group.nMaterial = g.material;
        group.nUnknown = kVertexFormat;
        group.nNumVertices = static_cast<int32_t>(g.positions.size());
        group.Vertices = MeshVertexRecords(held.subspan(at[k].vertexAt, at[k].vertexBytes), 40);
        IndexGroup list;
        list.nType = kTriangleList;
        list.nNumIndexes = static_cast<int32_t>(g.indices.size());
        list.indexBytes = held.subspan(at[k].indexAt, at[k].indexBytes);
        group.nIndexGroups = 1;
        group.indexGroups.push_back(list);
        // The highest index in use rather than a count: a group using vertices 0 to 3 gets 3. An
        // empty group gets 0 as well.
        uint32_t largest = 0;
        for (uint32_t i : g.indices) largest = std::max(largest, i);
        group.nMaxIndex = static_cast<int32_t>(largest);
        level.groups.push_back(std::move(group));
    }
    return level;
}

// Wraps the levels of one mesh, given in any order, into a record sorted by rising nLoD. Levels of
// equal number end up in no fixed order, since std::sort is not stable.
MULTRecord MakeMult(const std::string& name, const std::string& joint, std::vector<BMSHRecord> levels) {
    MULTRecord m;
    m.sNRML = "NRML";
    m.sMULT = "MULT";
    m.nMULTLength = SwapLong(kMeshVersion);
    m.sMULTName = name;
    m.nMULTNameLength = static_cast<int32_t>(name.size());
    m.sName = joint;
    m.nNameLength = static_cast<int32_t>(joint.size());
    std::sort(levels.begin(), levels.end(), [](const BMSHRecord& a, const BMSHRecord& b) { return a.nLoD < b.nLoD; });
    // Counted before the move below, which takes the contents out of `levels`.
    m.nNumBMSH = static_cast<int32_t>(levels.size());
    m.BMSH = std::move(levels);
    return m;
}

void EncodeInto(HodModel& model, LMIPRecord& texture, const TextureImage& pixels, const std::string& format) {
    const EncodedTexture encoded = EncodeTexture(pixels, format);
    // The model takes its share of the encoded bytes here, because `encoded` ends with this call
    // while the texture stays.
    model.madeBytes.push_back(encoded.bytes);
    SetTextureLevels(texture, encoded);
}

void SetJointTransform(HierJoint& joint, const Vec3d& t, const Quaternion& q, const Vec3d& s) {
    joint.Offset = {static_cast<float>(t[0]), static_cast<float>(t[1]), static_cast<float>(t[2])};
    // The joint's turn is made of Shear and then Rotation, so Shear's part is taken off from the
    // left and the rest goes into Rotation. Shear has to hold its final value before this call.
    // With Shear a turn of 0.5 about z and `q` one of 1.2 about z, Rotation becomes 0 0 0.7.
    const Quaternion own = Conjugate(QuaternionXYZ({joint.Shear.x, joint.Shear.y, joint.Shear.z})) * q;
    const Vec3d angles = AnglesXYZ(own);
    joint.Rotation = {static_cast<float>(angles[0]), static_cast<float>(angles[1]), static_cast<float>(angles[2])};
    // A scale of 0 0 0 stands for 1 1 1 (JointScale): kept while the scene's is 1.
    const bool zero = joint.Scale.x == 0 && joint.Scale.y == 0 && joint.Scale.z == 0;
    if (!(zero && s[0] == 1 && s[1] == 1 && s[2] == 1))
        joint.Scale = {static_cast<float>(s[0]), static_cast<float>(s[1]), static_cast<float>(s[2])};
}

// Each part is made only when the model has none of its kind at all: a single collision record
// already present means none is added for the other joints. Each part made is told in `log`.
void MakeMissingParts(HodModel& model, std::vector<std::string>& log) {
    StructureTables& st = model.structure;
    const std::vector<JointNode> joints = JointHierarchy(st.DTRM);
    if (st.COLD.empty()) {
        // The box around each joint's meshes at level 0, in the joint's space.
        std::map<std::string, std::pair<Vec3, Vec3>> boxes;
        for (const MeshGeometry& m : MeshesAtLevel(model, 0, joints))
            for (const MeshPrimitive& p : m.primitives)
                for (const Vec3& v : p.positions) {
                    // Meshes on the same joint share one box, keyed by the joint's name. A new
                    // entry starts with this point as both ends, so only later points need
                    // comparing. Joints without mesh points get no entry and so no record.
                    auto [it, fresh] = boxes.try_emplace(m.jointName, v, v);
                    for (size_t i = 0; i < 3 && !fresh; ++i) {
                        it->second.first[i] = std::min(it->second.first[i], v[i]);
                        it->second.second[i] = std::max(it->second.second[i], v[i]);
                    }
                }
        for (const auto& [joint, box] : boxes) {
            const auto& [lo, hi] = box;
            ColdRecord c;
            c.sFORM = "FORM";
            c.sCOLD = "COLD";
            c.sName = joint;
            c.nNameLength = static_cast<int32_t>(joint.size());
            c.offset = -1;
            c.BBOX.sBBOX = "BBOX";
            c.BBOX.Min = {lo[0], lo[1], lo[2]};
            c.BBOX.Max = {hi[0], hi[1], hi[2]};
            c.BSPH.sBBOX = "BSPH";
            const float centre[3] = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
            const float dx = hi[0] - centre[0], dy = hi[1] - centre[1], dz = hi[2] - centre[2];
            c.BSPH.sphere = {centre[0], centre[1], centre[2], std::sqrt(dx * dx + dy * dy + dz * dz)};
            // The box's eight corners and twelve triangles, facing out.
            Bytes bytes(8 * 12 + 12 * 6);
            uint8_t* p = bytes.data();
            // The bits of `k` choose the low or high end for x, y and z: corner 5 (binary 101) is
            // high x, low y, high z. The faces below rely on this numbering.
            for (int k = 0; k < 8; ++k) {
                PutFloat(p, (k & 1) ? hi[0] : lo[0]);
                PutFloat(p, (k & 2) ? hi[1] : lo[1]);
                PutFloat(p, (k & 4) ? hi[2] : lo[2]);
            }
            // Corners run counterclockwise seen from outside. In 0, 2, 1 the edges go along +y and
            // +x, and their cross product points to -z, away from the box.
            static const uint16_t kFaces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                                   {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
            for (const auto& f : kFaces)
                for (uint16_t i : f) PutShort(p, i);
            const std::span<const uint8_t> held = Hold(model, std::move(bytes));
            c.TRIS.sTRISVNRM = "TRIS";
            c.TRIS.nNumVertices = 8;
            c.TRIS.vertices = CoordRecords(held.subspan(0, 96));
            c.TRIS.nNumIndexes = 36;
            c.TRIS.triangles = Triangle16Records(held.subspan(96, 72));
            st.COLD.push_back(std::move(c));
            log.push_back("import: made a collision mesh, bounding box and sphere for joint " + joint +
                          " (the box around its meshes at level 0)");
        }
    }
    if (st.BSRM.empty()) {
        // A bounded mesh of each mesh at level 0: its distinct positions and
        // normals over its triangles, its box and sphere; its subdivision
        // (SSUB) empty.
        for (const MeshGeometry& m : MeshesAtLevel(model, 0, joints)) {
            // Positions and normals are numbered apart, so a cube with 24 vertices comes down to 8
            // positions and 6 normals. Every corner goes into both tables, which keeps their
            // corner lists equally long and in the same order.
            PointTable positions, normals;
            std::pair<Vec3, Vec3> box{};
            bool first = true, fits = true;
            for (const MeshPrimitive& p : m.primitives)
                for (uint32_t i : p.indices) {
                    // Once either table is full, `fits` stays false and the && keeps further
                    // corners out of both. A corner without a normal gets 0 1 0.
                    fits = fits && positions.Add(p.positions[i]) && normals.Add(i < p.normals.size() ? p.normals[i] : Vec3{0, 1, 0});
                    Grow(box, p.positions[i], first);
                }
            // A mesh without indexed corners, or with more distinct points or normals than a table
            // takes, gets no bounded mesh; the loop goes on with the next.
            if (first || !fits) continue;
            BsrmRecord b;
            b.sFORM = "FORM";
            b.sBSRM = "BSRM";
            b.sNRML = "NRML";
            b.sDESC = "DESC";
            b.nUnknown1 = SwapLong(kBoundsVersion);
            b.sName = m.name + "_mesh";
            b.nNameLength = static_cast<int32_t>(b.sName.size());
            b.sParent = m.jointName;
            b.nParentLength = static_cast<int32_t>(b.sParent.size());
            b.nUnknown2 = 1;
            b.offset = -1;
            b.BBOX.sNRML = "NRML";
            b.BBOX.sBBOX = "BBOX";
            b.BBOX.nBBOXLength = SwapLong(kBoundsVersion);
            b.BBOX.Min = {box.first[0], box.first[1], box.first[2]};
            b.BBOX.Max = {box.second[0], box.second[1], box.second[2]};
            b.BSPH.sNRML = "NRML";
            b.BSPH.sBBOX = "BSPH";
            b.BSPH.nBSPHLength = SwapLong(kBoundsVersion);
            b.BSPH.sphere = SphereAround(box);
            b.TRIS = Block(model, positions, "TRIS");
            b.VNRM = Block(model, normals, "VNRM");
            b.SSUB.sNRML = "NRML";
            b.SSUB.sSSUB = "SSUB";
            b.SSUB.nValue = SwapLong(kBoundsVersion);
            st.BSRM.push_back(std::move(b));
            log.push_back("import: made a bounded mesh (FORM BSRM) " + m.name + "_mesh on joint " + m.jointName +
                          " from the mesh at level 0, with its bounding box and sphere");
        }
    }
    if (st.DTRM.BNDV.empty() && !joints.empty()) {
        // The box around every mesh at level 0, in the space of the first joint.
        std::pair<Vec3, Vec3> box{};
        bool first = true;
        for (const MeshGeometry& m : MeshesAtLevel(model, 0, joints)) {
            const Matrix4& w = m.joint >= 0 ? joints[static_cast<size_t>(m.joint)].world : Matrix4{};
            for (const MeshPrimitive& p : m.primitives)
                for (const Vec3& v : p.positions) Grow(box, TransformPoint(w, v), first);
        }
        // Without a single mesh point there is no box to store, and the volume is left out.
        if (!first) {
            BndvEntry e;
            e.sId = "BNDV";
            e.sName = "Whole";
            // The length of "Whole", to be changed together with the name.
            e.nNameLength = 5;
            e.sParent = joints[0].name;
            e.nParentLength = static_cast<int32_t>(e.sParent.size());
            // As the real files hold it: the corners 1 and 7 of eight, the others 0.
            e.Coords.assign(8, Coord{});
            // Corners 1 and 7 counted from one are the entries 0 and 6, the box's lowest and
            // highest ends.
            e.Coords[0] = {box.first[0], box.first[1], box.first[2]};
            e.Coords[6] = {box.second[0], box.second[1], box.second[2]};
            e.nNumCoords = 8;
            e.offset = -1;
            st.DTRM.BNDV.push_back(std::move(e));
            log.push_back("import: made the bounding volume \"Whole\" (BNDV) on joint " + joints[0].name +
                          ": the box around the meshes at level 0");
        }
    }
    if (!st.hasINFO) {
        SetOwner(model, "Tessary");
        log.push_back("import: made the owner chunk (FORM INFO, owner \"Tessary\")");
    }
}

// Enters record `index` of its kind in the model's chunk order. It goes right behind the last
// chunk of that kind, under the same parent; when there is none, it is added under the entry of
// `form`. With kinds A, B, B, C a new B lands at position 3, before C. A model with an empty chunk
// order is left as it is.
void ListRecord(HodModel& model, ChunkKind kind, size_t index, ChunkKind form) {
    if (model.chunks.empty()) return;
    int last = -1;
    for (size_t i = 0; i < model.chunks.size(); ++i)
        if (model.chunks[i].kind == kind) last = static_cast<int>(i);
    if (last >= 0)
        InsertChunk(model, static_cast<size_t>(last) + 1, kind, index, model.chunks[static_cast<size_t>(last)].parent);
    else
        AddChunk(model, kind, index, FormEntry(model, form));
}

}  // namespace tessary
