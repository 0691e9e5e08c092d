#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "readers/StructureRecords.h"

namespace tessary {

// Where the points of the structure stand, as the real files hold them,
// for a viewer or an exporter: markers, engine burns, glow levels.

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
BurnPoints EngineBurnPoints(const BurnEntry& burn);

// The level of detail of a glow mesh: its nUnknown2 (in real files 0, 1 and 2
// where their names end in nothing, "_LOD1" and "_LOD2"; their nLoD is 0).
inline int32_t GlowLevel(const GlowRecord& glow) { return glow.nUnknown2; }

}  // namespace tessary
