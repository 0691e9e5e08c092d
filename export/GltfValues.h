#pragma once

// The values the glTF export puts into extras, and the texts it checks: one
// place for the forms that the export writes and the import reads back.

#include <cstdint>
#include <optional>
#include <vector>
#include <span>
#include <string>
#include <string_view>

#include "export/GltfLibrary.h"
#include "readers/StructureRecords.h"

namespace tessary::gltf {

using tinygltf::Value;

// The double nearest the float's shortest decimal form, so that the JSON
// shows 0.1 for 0.1f and reads back as the same float.
double Shortest(float f);

Value Num(float f);
Value Num(double d);
Value Int(int64_t i);
// Texts of the file are Windows-1252; glTF's are UTF-8.
Value Text(std::string_view bytes);
Value Vec(const Coord& c);

template <typename Range, typename Make>
Value ArrayOf(const Range& range, Make make) {
    Value::Array a;
    for (const auto& x : range) a.push_back(make(x));
    return Value(std::move(a));
}

std::string Base64(std::span<const uint8_t> bytes);
// The bytes of Base64 text; nothing for text that is not Base64.
std::optional<std::vector<uint8_t>> FromBase64(std::string_view text);

// The most chunks no reader knows that the file's extras list one by one.
constexpr size_t kMostUnreadListed = 1000;

// A chunk kept as it stands: its header (the length as the file gives it,
// big-endian) and, when asked, its bytes.
Value ChunkValue(const RawChunk& c, bool withBytes);

// The 64-bit FNV-1a hash of the bytes as 16 hexadecimal digits: how the
// export marks the HOD file it carries, so that an import can tell it from
// a buffer view that took its place in an editor.
std::string Fnv1a64(std::span<const uint8_t> bytes);

// Strict UTF-8, as the JSON writer wants it: no overlong forms, no surrogates.
bool IsUtf8(std::string_view s);

}  // namespace tessary::gltf
