#pragma once

// The import's reading of the values the export puts into extras, and its
// rules for when a value of the scene is the same as the base's.

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "export/GltfLibrary.h"
#include "readers/StructureRecords.h"

namespace tessary {

// How near two values of the scene and the base must be to count as the same.
constexpr double kSame = 1e-5;

// The value of `key` in an object of extras; null when there is none.
const tinygltf::Value* Extra(const tinygltf::Value* extras, const char* key);
// A text of the extras; empty when it is missing or no text.
std::string ExtraText(const tinygltf::Value* extras, const char* key);
std::optional<double> ExtraNumber(const tinygltf::Value* extras, const char* key);
// An array of three numbers.
std::optional<Coord> CoordOf(const tinygltf::Value* v);

// A number of the extras as a field of type T: nothing where it is missing,
// no number, or out of T's range (an integer field takes whole numbers only).
template <typename T>
std::optional<T> NumberAs(const tinygltf::Value& v) {
    if (!v.IsNumber()) return std::nullopt;
    const double d = v.GetNumberAsDouble();
    if (!std::isfinite(d)) return std::nullopt;
    if constexpr (std::numeric_limits<T>::is_integer) {
        if (d != std::floor(d) || d < static_cast<double>(std::numeric_limits<T>::min()) ||
            d > static_cast<double>(std::numeric_limits<T>::max()))
            return std::nullopt;
    } else if (std::fabs(d) > static_cast<double>(std::numeric_limits<T>::max())) {
        return std::nullopt;
    }
    return static_cast<T>(d);
}
template <typename T>
std::optional<T> ExtraAs(const tinygltf::Value* extras, const char* key) {
    const tinygltf::Value* v = Extra(extras, key);
    return v ? NumberAs<T>(*v) : std::nullopt;
}

// Within `tolerance` of the larger of 1 and the values' sizes.
bool Near(double a, double b, double tolerance = kSame);

// Blender gives a second object of a name ".001", ".002", ...: the name without it.
std::string WithoutCopySuffix(const std::string& name);

}  // namespace tessary
