#include "model/Placements.h"

#include <cmath>
#include <cstring>

namespace tessary {

namespace {

Vec3 FromCoord(const Coord& c) { return {c.x, c.y, c.z}; }

bool Finite(const Vec3& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

double DoubleAt(const uint8_t* p) {
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | p[i];
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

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
template <typename Triangles>
void AddTriangles(MeshPrimitive& p, const Triangles& triangles) {
    const size_t count = p.positions.size();
    p.indices.reserve(triangles.size() * 3);
    for (const Triangle16 t : triangles) {
        const uint32_t corners[3] = {static_cast<uint16_t>(t.a), static_cast<uint16_t>(t.b), static_cast<uint16_t>(t.c)};
        bool good = true;
        for (uint32_t c : corners) good = good && c < count && Finite(p.positions[c]);
        if (!good) {
            ++p.droppedTriangles;
            continue;
        }
        p.indices.insert(p.indices.end(), std::begin(corners), std::end(corners));
    }
}

}  // namespace

MarkerPlacement MarkerPlace(const MarkerRecord& marker) {
    double d[7];
    for (int i = 0; i < 7; ++i) d[i] = DoubleAt(marker.Block.data() + 8 * i);
    MarkerPlacement m;
    m.lead = d[0];
    m.position = {static_cast<float>(d[1]), static_cast<float>(d[2]), static_cast<float>(d[3])};
    m.rotation = {static_cast<float>(d[4]), static_cast<float>(d[5]), static_cast<float>(d[6])};
    return m;
}

std::vector<JointPoints> MarkerPoints(const HodModel& model, const std::vector<JointNode>& joints) {
    std::vector<JointPoints> all;
    for (const MarkerRecord& marker : model.structure.MRKR) {
        JointPoints p = Under(marker.sName, marker.sParent, joints);
        p.points.push_back(MarkerPlace(marker).position);
        all.push_back(std::move(p));
    }
    return all;
}

std::vector<JointPoints> NavLightPoints(const HodModel& model, const std::vector<JointNode>& joints) {
    std::vector<JointPoints> all;
    for (const NavlRecord& list : model.structure.NAVL)
        for (const NavLight& light : list.lights) {
            JointPoints p = Under(light.sName, light.sName, joints);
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
        for (const Coord& c : burn.Coords) p.points.push_back(FromCoord(c));
        all.push_back(std::move(p));
    }
    return all;
}

std::vector<JointPoints> EngineShapePoints(const HodModel& model, const std::vector<JointNode>& joints) {
    std::vector<JointPoints> all;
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
        MeshGeometry m = MeshUnder(glow.sName, glow.sParent, "GLOW", glow.nLoD, joints);
        MeshPrimitive& p = m.primitives.emplace_back();
        p.material = glow.nTexture;
        p.positions.reserve(glow.vertices.size());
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
        MeshGeometry m = MeshUnder(cold.sName, cold.sName, "COLD", 0, joints);
        MeshPrimitive& p = m.primitives.emplace_back();
        p.positions.reserve(cold.TRIS.vertices.size());
        for (const Coord c : cold.TRIS.vertices) p.positions.push_back(FromCoord(c));
        p.normals.assign(p.positions.size(), Vec3{0, 0, 0});
        p.uvs.assign(p.positions.size(), Vec2{0, 0});
        AddTriangles(p, cold.TRIS.triangles);
        all.push_back(std::move(m));
    }
    return all;
}

}  // namespace tessary
