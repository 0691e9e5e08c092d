/*
 * Gathers the model's structure into named points and meshes, each marked with the joint it hangs
 * from. Joints are found by name in the `joints` passed in, so a result's index holds only for
 * that same list. Coordinates stay in the joint's space, as no world transform is applied here.
 * MarkerPlaceOf and BurnPointsOf first take the raw records apart, and the point builders work
 * from their results.
 */
#include "model/Placements.h"

#include <cmath>
#include <cstring>

namespace tessary {

// The Hamilton product with w at index 3. Order matters: a * b turns by b first, then by a.
Quaternion operator*(const Quaternion& a, const Quaternion& b) {
    return {a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1],
            a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
            a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3],
            a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
}

// Each factor uses half its angle: a quarter turn about X alone gives about 0.7071 for both x and
// w. In the product the rightmost factor acts first, hence z * y * x for X, then Y, then Z.
Quaternion QuaternionXYZ(const Vec3d& angles) {
    const Quaternion x{std::sin(angles[0] / 2), 0, 0, std::cos(angles[0] / 2)};
    const Quaternion y{0, std::sin(angles[1] / 2), 0, std::cos(angles[1] / 2)};
    const Quaternion z{0, 0, std::sin(angles[2] / 2), std::cos(angles[2] / 2)};
    return z * y * x;
}

namespace {

uint32_t FloatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

Vec3 FromCoord(const Coord& c) { return {c.x, c.y, c.z}; }

double DoubleAt(const uint8_t* p) {
    uint64_t bits = 0;
    // Starts at the highest byte and shifts it up as the others follow, so p[7] ends on top
    // whatever the machine's byte order. Eight bytes must be readable at `p`.
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | p[i];
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// Starts an entry without points. The joint's name is kept beside the index, so it isn't lost when
// no joint is found.
JointPoints Under(std::string name, const std::string& joint, const std::vector<JointNode>& joints) {
    JointPoints p;
    p.name = std::move(name);
    p.jointName = joint;
    p.joint = FindJoint(joints, joint);
    return p;
}

MeshGeometry MeshUnder(std::string name, const std::string& joint, const char* kind, int32_t lod,
                       const std::vector<JointNode>& joints) {
    MeshGeometry m;
    m.name = std::move(name);
    m.jointName = joint;
    m.joint = FindJoint(joints, joint);
    m.kind = kind;
    m.lod = lod;
    return m;
}

// Triangles of 0-based indices into `p.positions`; those past the vertices or
// over a position that is not finite are counted and left out.
void AddTriangles(MeshPrimitive& p, const Triangle16Records& triangles) {
    // The positions must be complete before this call, because their number is the limit for valid
    // indices.
    p.indices = TableTriangleIndices(triangles, p.positions.size(), p.droppedTriangles);
    DropNonFinite(p);
}

}  // namespace

MarkerPlace MarkerPlaceOf(const MarkerRecord& marker) {
    MarkerPlace place;
    const uint8_t* p = marker.Block.data();
    place.first = DoubleAt(p);
    for (size_t k = 0; k < 3; ++k) {
        // The position is read from bytes 8, 16 and 24 and the rotation from 32, 40 and 48, so the
        // last read ends at byte 56.
        place.position[k] = DoubleAt(p + 8 * (1 + k));
        place.rotation[k] = DoubleAt(p + 8 * (4 + k));
    }
    return place;
}

BurnPoints BurnPointsOf(const BurnEntry& burn) {
    std::vector<float> flat;
    flat.reserve(burn.Coords.size() * 3 + 1);
    for (const Coord& c : burn.Coords) flat.insert(flat.end(), {c.x, c.y, c.z});
    // Adding nUnknown1 restores the order of the file. For two points, Coords holds (value, x1,
    // y1) and (z1, x2, y2), and this float is z2. The seven floats then split into the value and
    // two points, starting at 1 and 4.
    flat.push_back(burn.nUnknown1);
    BurnPoints burnPoints;
    // Without coordinates, the list holds just nUnknown1, which would be taken for the value, so
    // the empty default is returned.
    if (burn.Coords.empty()) return burnPoints;
    // The value is an integer that was read as a float, so its bits are taken, not its number.
    burnPoints.value = FloatBits(flat[0]);
    for (size_t at = 1; at + 2 < flat.size(); at += 3) burnPoints.points.push_back({flat[at], flat[at + 1], flat[at + 2]});
    return burnPoints;
}

std::vector<JointPoints> MarkerPoints(const HodModel& model, const std::vector<JointNode>& joints) {
    std::vector<JointPoints> all;
    for (const MarkerRecord& marker : model.structure.MRKR) {
        JointPoints p = Under(marker.sName, marker.sParent, joints);
        const Vec3d at = MarkerPlaceOf(marker).position;
        p.points.push_back({static_cast<float>(at[0]), static_cast<float>(at[1]), static_cast<float>(at[2])});
        all.push_back(std::move(p));
    }
    return all;
}

std::vector<JointPoints> NavLightPoints(const HodModel& model, const std::vector<JointNode>& joints) {
    std::vector<JointPoints> all;
    for (const NavlRecord& list : model.structure.NAVL)
        for (const NavLight& light : list.lights) {
            JointPoints p = Under(light.sName, light.sName, joints);
            // The joint is the light's only source of a place. Markers, paths and burns bring
            // their own coordinates and are kept without a joint.
            if (p.joint < 0) continue;
            p.points.push_back({0, 0, 0});
            all.push_back(std::move(p));
        }
    return all;
}

std::vector<JointPoints> DockPathPoints(const HodModel& model, const std::vector<JointNode>& joints) {
    std::vector<JointPoints> all;
    for (const DockRecord& dock : model.structure.DOCK)
        for (const DockPath& path : dock.paths) {
            JointPoints p = Under(path.sName, path.sAttach, joints);
            for (const PathPoint& point : path.points) p.points.push_back(FromCoord(point.Position));
            all.push_back(std::move(p));
        }
    return all;
}

std::vector<JointPoints> EngineBurnPoints(const HodModel& model, const std::vector<JointNode>& joints) {
    std::vector<JointPoints> all;
    for (const BurnEntry& burn : model.structure.DTRM.BURN) {
        JointPoints p = Under(burn.sName, burn.sParent, joints);
        for (const Coord& c : BurnPointsOf(burn).points) p.points.push_back(FromCoord(c));
        all.push_back(std::move(p));
    }
    return all;
}

std::vector<JointPoints> EngineShapePoints(const HodModel& model, const std::vector<JointNode>& joints) {
    std::vector<JointPoints> all;
    // Each group becomes an entry of its own, so a shape with three groups gives three entries
    // with the same name and joint.
    for (const DetailEntry& shape : model.structure.DTRM.ETSH)
        for (const std::vector<Coord>& group : shape.groups) {
            JointPoints p = Under(shape.sName, shape.sParent, joints);
            for (const Coord& c : group) p.points.push_back(FromCoord(c));
            all.push_back(std::move(p));
        }
    return all;
}

std::vector<MeshGeometry> GlowMeshes(const HodModel& model, const std::vector<JointNode>& joints) {
    std::vector<MeshGeometry> all;
    for (const GlowRecord& glow : model.structure.GLOW) {
        MeshGeometry m = MeshUnder(glow.sName, glow.sParent, "GLOW", GlowLevel(glow), joints);
        MeshPrimitive& p = m.primitives.emplace_back();
        p.material = glow.nTexture;
        p.positions.reserve(glow.vertices.size());
        // Fills the three lists in step, so one index finds a vertex's position, normal and
        // texture coordinates.
        for (size_t i = 0; i < glow.vertices.size(); ++i) {
            const MeshVertex v = glow.vertices[i];
            p.positions.push_back({v.x, v.y, v.z});
            p.normals.push_back({v.nx, v.ny, v.nz});
            p.uvs.push_back({v.u, v.v});
        }
        AddTriangles(p, glow.triangles);
        all.push_back(std::move(m));
    }
    return all;
}

std::vector<MeshGeometry> CollisionMeshes(const HodModel& model, const std::vector<JointNode>& joints) {
    std::vector<MeshGeometry> all;
    for (const ColdRecord& cold : model.structure.COLD) {
        // A collision form is attached by its own name, which serves as both the mesh's name and
        // the joint's.
        MeshGeometry m = MeshUnder(cold.sName, cold.sName, "COLD", 0, joints);
        MeshPrimitive& p = m.primitives.emplace_back();
        p.positions.reserve(cold.TRIS.vertices.size());
        for (const Coord c : cold.TRIS.vertices) p.positions.push_back(FromCoord(c));
        // Only positions are taken from the collision vertices; zeros keep the normals and texture
        // coordinates as long as the positions.
        p.normals.assign(p.positions.size(), Vec3{0, 0, 0});
        p.uvs.assign(p.positions.size(), Vec2{0, 0});
        AddTriangles(p, cold.TRIS.triangles);
        all.push_back(std::move(m));
    }
    return all;
}

}  // namespace tessary
