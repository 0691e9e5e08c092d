#pragma once

// Whether the triangles of the scene are those of the base: the rule that
// keeps a mesh's bytes when an editor only split, reordered and turned its
// vertices and kept its normals to about 1e-3.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tessary {

// A triangle for the comparison with the base: its three corners' position,
// normal and texture coordinates, starting at its smallest corner (its
// turn kept), and the name of its material.
struct MatchTriangle {
    std::array<float, 24> v{};
    std::string material;
    std::array<int64_t, 9> key{};  // its positions on a grid
};

// A corner: x y z, normal x y z, u v.
using Corner = std::array<float, 8>;

MatchTriangle MakeTriangle(const std::array<Corner, 3>& c, std::string material);

// The same triangles, in any order: positions and texture coordinates within
// 1e-4, a few corners of other normals allowed; triangles of no area and
// second copies left out of both.
bool SameTriangles(std::vector<MatchTriangle> a, std::vector<MatchTriangle> b);

}  // namespace tessary
