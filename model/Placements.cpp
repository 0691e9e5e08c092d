#include "model/Placements.h"

#include <cmath>
#include <cstring>

namespace tessary {

Quaternion operator*(const Quaternion& a, const Quaternion& b) {
    return {a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1],
            a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
            a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3],
            a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
}

Quaternion QuaternionXYZ(const Vec3d& angles) {
    const Quaternion x{std::sin(angles[0] / 2), 0, 0, std::cos(angles[0] / 2)};
    const Quaternion y{0, std::sin(angles[1] / 2), 0, std::cos(angles[1] / 2)};
    const Quaternion z{0, 0, std::sin(angles[2] / 2), std::cos(angles[2] / 2)};
    return z * y * x;
}

namespace {

double DoubleAt(const uint8_t* p) {
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | p[i];
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

uint32_t FloatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

}  // namespace

MarkerPlace MarkerPlaceOf(const MarkerRecord& marker) {
    MarkerPlace place;
    const uint8_t* p = marker.Block.data();
    place.first = DoubleAt(p);
    for (size_t k = 0; k < 3; ++k) {
        place.position[k] = DoubleAt(p + 8 * (1 + k));
        place.rotation[k] = DoubleAt(p + 8 * (4 + k));
    }
    return place;
}

BurnPoints EngineBurnPoints(const BurnEntry& burn) {
    std::vector<float> flat;
    flat.reserve(burn.Coords.size() * 3 + 1);
    for (const Coord& c : burn.Coords) flat.insert(flat.end(), {c.x, c.y, c.z});
    flat.push_back(burn.nUnknown1);
    BurnPoints burnPoints;
    if (burn.Coords.empty()) return burnPoints;
    burnPoints.value = FloatBits(flat[0]);
    for (size_t at = 1; at + 2 < flat.size(); at += 3) burnPoints.points.push_back({flat[at], flat[at + 1], flat[at + 2]});
    return burnPoints;
}

}  // namespace tessary
