#include "import/TriangleMatch.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "import/SceneValues.h"

namespace tessary {

namespace {

// The key of a triangle: its positions alone (an editor turns texture
// coordinates over and back, and keeps normals near only), on a grid coarser
// than the differences an editor's float conversions leave, whose steps do
// not fall on the round decimal values that models are made of.
std::array<int64_t, 9> Key(const std::array<float, 24>& v) {
    constexpr double kGrid = 1.0371e-3;
    std::array<int64_t, 9> k{};
    for (size_t c = 0; c < 3; ++c)
        for (size_t i = 0; i < 3; ++i) k[c * 3 + i] = std::llround(v[c * 8 + i] / kGrid);
    return k;
}

struct KeyHash {
    size_t operator()(const std::pair<std::string, std::array<int64_t, 9>>& k) const {
        size_t h = std::hash<std::string>{}(k.first);
        for (int64_t x : k.second) h = (h ^ static_cast<size_t>(x)) * 0x100000001b3ull;
        return h;
    }
};

}  // namespace

MatchTriangle MakeTriangle(const std::array<Corner, 3>& c, std::string material) {
    size_t first = 0;
    for (size_t k = 1; k < 3; ++k)
        if (c[k] < c[first]) first = k;
    MatchTriangle t;
    for (size_t k = 0; k < 3; ++k) std::copy(c[(first + k) % 3].begin(), c[(first + k) % 3].end(), t.v.begin() + 8 * k);
    t.material = std::move(material);
    t.key = Key(t.v);
    return t;
}

namespace {

// The triangles as the export and an editor keep them: normals of unit
// length, none of no area, each set of corners once
// (Blender keeps a triangle of the same corners once).
std::vector<MatchTriangle> AsKept(std::vector<MatchTriangle> t) {
    std::vector<MatchTriangle> out;
    for (MatchTriangle& x : t) {
        // Of no area (corners at one place or on one line): an editor gives
        // such a triangle normals of its own.
        const double u[3] = {double(x.v[8]) - x.v[0], double(x.v[9]) - x.v[1], double(x.v[10]) - x.v[2]};
        const double w[3] = {double(x.v[16]) - x.v[0], double(x.v[17]) - x.v[1], double(x.v[18]) - x.v[2]};
        const double c[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
        const double area = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        const double sides = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]) * std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
        if (!(area > 1e-6 * sides)) continue;
        for (size_t c = 0; c < 3; ++c) {
            float* n = x.v.data() + 8 * c + 3;
            const double length = std::sqrt(double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2]);
            if (std::isfinite(length) && length > 1e-12)
                for (size_t k = 0; k < 3; ++k) n[k] = static_cast<float>(n[k] / length);
        }
        out.push_back(std::move(x));
    }
    auto order = [](const MatchTriangle& x, const MatchTriangle& y) {
        if (x.key != y.key) return x.key < y.key;
        if (x.material != y.material) return x.material < y.material;
        return x.v < y.v;
    };
    std::sort(out.begin(), out.end(), order);
    out.erase(std::unique(out.begin(), out.end(),
                          [](const MatchTriangle& x, const MatchTriangle& y) { return x.material == y.material && x.v == y.v; }),
              out.end());
    return out;
}

bool Zero(const float* normal) { return normal[0] == 0 && normal[1] == 0 && normal[2] == 0; }

}  // namespace

bool SameTriangles(std::vector<MatchTriangle> a, std::vector<MatchTriangle> b) {
    a = AsKept(std::move(a));
    b = AsKept(std::move(b));
    if (a.size() != b.size()) return false;
    // Each triangle of one side matched with one of the other among those of
    // its place on the grid.
    std::unordered_map<std::pair<std::string, std::array<int64_t, 9>>, std::vector<size_t>, KeyHash> buckets;
    buckets.reserve(b.size());
    for (size_t i = 0; i < b.size(); ++i) buckets[{b[i].material, b[i].key}].push_back(i);
    std::vector<bool> used(b.size(), false);
    size_t otherNormals = 0;
    for (const MatchTriangle& t : a) {
        const auto it = buckets.find({t.material, t.key});
        if (it == buckets.end()) return false;
        // Of the triangles at the same places, the one whose normals are nearest.
        size_t best = b.size();
        double bestNormals = 0;
        for (size_t i : it->second) {
            if (used[i]) continue;
            bool same = true;
            double normals = 0;
            for (size_t k = 0; k < 24 && same; ++k) {
                if (k % 8 >= 3 && k % 8 < 6) {
                    // The export gives a normal of length 0 its triangle's.
                    if (!Zero(t.v.data() + k / 8 * 8 + 3) && !Zero(b[i].v.data() + k / 8 * 8 + 3))
                        normals = std::max(normals, double(std::fabs(t.v[k] - b[i].v[k])));
                    continue;
                }
                same = Near(t.v[k], b[i].v[k], 1e-4);
            }
            if (same && (best == b.size() || normals < bestNormals)) best = i, bestNormals = normals;
        }
        if (best == b.size()) return false;
        used[best] = true;
        if (bestNormals > 1e-2) ++otherNormals;
    }
    // Blender keeps a normal to about 1e-3, and gives a corner in a fan with a
    // triangle of no area a normal of its own: a few such corners are no change.
    return otherNormals <= std::max<size_t>(2, a.size() / 100);
}

}  // namespace tessary
