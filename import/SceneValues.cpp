/*
 * Reads typed values out of glTF extras and compares them. The keyed readers go through Extra, so
 * null extras, a missing key or a wrong type gives null, an empty text or nothing.
 */
#include "import/SceneValues.h"

#include <algorithm>
#include <cmath>

namespace tessary {

using tinygltf::Value;

const Value* Extra(const Value* extras, const char* key) {
    if (!extras || !extras->IsObject() || !extras->Has(key)) return nullptr;
    return &extras->Get(key);
}

std::string ExtraText(const Value* extras, const char* key) {
    const Value* v = Extra(extras, key);
    return v && v->IsString() ? v->Get<std::string>() : std::string();
}

std::optional<double> ExtraNumber(const Value* extras, const char* key) {
    const Value* v = Extra(extras, key);
    if (!v || !v->IsNumber()) return std::nullopt;
    return v->GetNumberAsDouble();
}

std::optional<Coord> CoordOf(const Value* v) {
    if (!v || !v->IsArray() || v->ArrayLen() != 3) return std::nullopt;
    float c[3];
    for (int i = 0; i < 3; ++i) {
        if (!v->Get(i).IsNumber()) return std::nullopt;
        c[i] = static_cast<float>(v->Get(i).GetNumberAsDouble());
    }
    return Coord{c[0], c[1], c[2]};
}

bool Near(double a, double b, double tolerance) {
    // The tolerance is absolute up to size 1 and relative above: at 1e-5, 1000 and 1000.005 match
    // (limit about 0.01), 0 and 0.00002 do not.
    return std::fabs(a - b) <= tolerance * std::max(1.0, std::max(std::fabs(a), std::fabs(b)));
}

std::string WithoutCopySuffix(const std::string& name) {
    const size_t dot = name.rfind('.');
    // A dot and three digits: "a.001" gives "a", "a.01" stays, and "a.001.002" loses only its last
    // part.
    if (dot == std::string::npos || name.size() - dot != 4) return name;
    for (size_t i = dot + 1; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return name;
    return name.substr(0, dot);
}

}  // namespace tessary
