#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/Geometry.h"

namespace tessary {

// Where the model's structure stands: markers, navigation lights, dock paths,
// engine burns and shapes as points, glow and collision forms as meshes, each
// in the space of the joint it hangs from; and what their records hold as the
// real files lay it out. Plain data, computed on request.

using Vec3d = std::array<double, 3>;

// A rotation as a unit quaternion x, y, z, w.
using Quaternion = std::array<double, 4>;

// The rotation by the angles (radians) about X, then Y, then Z, as a joint's
// rotations turn (Rz * Ry * Rx).
Quaternion QuaternionXYZ(const Vec3d& angles);
Quaternion operator*(const Quaternion& a, const Quaternion& b);

// A marker's place. The 56 bytes after the names of its HEAD chunk are seven
// little-endian doubles: a first value (0 in every real file), the position
// x, y, z in its parent joint's space, and the rotation about X, Y, Z in
// radians.
struct MarkerPlace {
    double first = 0;
    Vec3d position{};
    Vec3d rotation{};
};
MarkerPlace MarkerPlaceOf(const MarkerRecord& marker);

// The points of an engine burn. After its point count a BURN chunk holds one
// 32-bit value (1 in every real file) and then the points, x y z each; the
// reader takes its coordinates from that value on, so they stand one float
// off, and its nUnknown1 is the last point's z. Taken apart again here.
struct BurnPoints {
    uint32_t value = 0;
    std::vector<Coord> points;
};
BurnPoints BurnPointsOf(const BurnEntry& burn);

// The level of detail of a glow mesh: its nLevel (in real files 0, 1 and 2
// where their names end in nothing, "_LOD1" and "_LOD2"; their nLoD is 0).
inline int32_t GlowLevel(const GlowRecord& glow) { return glow.nLevel; }

// Named points under a joint: one for a marker or a navigation light, a
// dock path's points in order, an engine burn's points, one engine shape.
struct JointPoints {
    std::string name;
    std::string jointName;  // the joint whose space the points are in
    int joint = -1;         // its index in JointHierarchy; -1: the model's own space
    std::vector<Vec3> points;
};

// Each marker at its position.
std::vector<JointPoints> MarkerPoints(const HodModel& model, const std::vector<JointNode>& joints);

// Each navigation light at the origin of the joint that has its name (the
// light record's own three numbers are not a position: they read like 5, 0,
// 0.3). A light without such a joint is left out.
std::vector<JointPoints> NavLightPoints(const HodModel& model, const std::vector<JointNode>& joints);

// Each dock path's points, in the space of the joint it is attached to; a
// path attached to a name that is no joint ("World" in the real files) is in
// the model's space.
std::vector<JointPoints> DockPathPoints(const HodModel& model, const std::vector<JointNode>& joints);

// Each engine burn's points (BurnPointsOf), then each group of each engine
// shape (ETSH), under their parent joints.
std::vector<JointPoints> EngineBurnPoints(const HodModel& model, const std::vector<JointNode>& joints);
std::vector<JointPoints> EngineShapePoints(const HodModel& model, const std::vector<JointNode>& joints);

// The glow forms (GLOW, under their parent joints, at their GlowLevel) and the
// collision forms (COLD, under the joint of their name) as meshes of one
// primitive each, of kind "GLOW" and "COLD"; triangles past the vertices or
// over a position that is not finite are left out and counted.
std::vector<MeshGeometry> GlowMeshes(const HodModel& model, const std::vector<JointNode>& joints);
std::vector<MeshGeometry> CollisionMeshes(const HodModel& model, const std::vector<JointNode>& joints);

}  // namespace tessary
