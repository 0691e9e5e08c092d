#include "export/GltfExport.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <future>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <streambuf>

#include "base/DebugLog.h"
#include "base/HodError.h"
#include "base/NumberFormat.h"
#include "base/OutputFile.h"
#include "base/Text.h"
#include "base/Version.h"
#include "export/GltfBackground.h"
#include "export/GltfLibrary.h"
#include "export/PngFile.h"
#include "model/Geometry.h"
#include "model/Placements.h"
#include "model/TextureImage.h"
#include "readers/ReadBackground.h"
#include "readers/TextureNames.h"

namespace tessary {

namespace {

using tinygltf::Value;

constexpr int kArrayBuffer = 34962;         // a bufferView of vertex attributes
constexpr int kElementArrayBuffer = 34963;  // a bufferView of indices

// ---- Values for extras

// The double nearest the float's shortest decimal form, so that the JSON
// shows 0.1 for 0.1f and reads back as the same float.
double Shortest(float f) {
    if (!std::isfinite(f)) return f;
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, f).ptr;
    double d = f;
    std::from_chars(text, end, d);
    return d;
}

Value Num(float f) { return Value(Shortest(f)); }
Value Num(double d) { return Value(d); }
Value Int(int64_t i) {
    if (i >= std::numeric_limits<int>::min() && i <= std::numeric_limits<int>::max()) return Value(static_cast<int>(i));
    return Value(static_cast<double>(i));
}
// Texts of the file are Windows-1252; glTF's are UTF-8.
Value Text(std::string_view bytes) { return Value(Cp1252ToUtf8(bytes)); }
Value Vec(const Coord& c) { return Value(Value::Array{Num(c.x), Num(c.y), Num(c.z)}); }

template <typename Range, typename Make>
Value ArrayOf(const Range& range, Make make) {
    Value::Array a;
    for (const auto& x : range) a.push_back(make(x));
    return Value(std::move(a));
}

std::string Base64(std::span<const uint8_t> bytes) {
    static const char* const kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const uint32_t b0 = bytes[i], b1 = i + 1 < bytes.size() ? bytes[i + 1] : 0,
                       b2 = i + 2 < bytes.size() ? bytes[i + 2] : 0;
        const uint32_t n = (b0 << 16) | (b1 << 8) | b2;
        out += kDigits[(n >> 18) & 63];
        out += kDigits[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
    }
    return out;
}

// The most chunks no reader knows that the file's extras list one by one.
constexpr size_t kMostUnreadListed = 1000;

// A chunk kept as it stands: its header (the length as the file gives it,
// big-endian) and, when asked, its bytes.
Value ChunkValue(const RawChunk& c, bool withBytes) {
    Value::Object o{{"sId", Text(c.sId)}, {"nLength", Int(SwapLong(c.nLength))}, {"offset", Int(c.offset)},
                    {"size", Int(static_cast<int64_t>(c.bytes.size()))}};
    if (!c.sType.empty()) o["sType"] = Text(c.sType);
    if (withBytes) o["bytes"] = Value(Base64(c.bytes));
    return Value(std::move(o));
}

// Strict UTF-8, as the JSON writer wants it: no overlong forms, no surrogates.
bool IsUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        uint32_t code = n == 1 ? c : c & (0x7F >> n);
        for (size_t k = 1; k < n; ++k) {
            const auto next = static_cast<unsigned char>(s[i + k]);
            if ((next >> 6) != 2) return false;
            code = (code << 6) | (next & 0x3F);
        }
        const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += n;
    }
    return true;
}

bool Finite(const Vec3& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// ---- Geometry handed to the buffer

// One primitive's arrays before they are packed: positions, and normals,
// texture coordinates and colours where there is one per position.
struct Part {
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;
    std::vector<Vec2> uvs;
    std::vector<std::array<float, 4>> colours;  // R G B A, linear
    std::vector<uint32_t> indices;
    size_t dropped = 0;      // triangles already left out
    int32_t material = -1;   // the HOD material, -1 for none
};

Part FromPrimitive(MeshPrimitive&& p) {
    Part part;
    part.positions = std::move(p.positions);
    part.normals = std::move(p.normals);
    part.uvs = std::move(p.uvs);
    part.indices = std::move(p.indices);
    part.dropped = p.droppedTriangles;
    part.material = p.material;
    return part;
}

// The triangles of a triangle table, as vertex numbers (Corners).
std::vector<uint32_t> Triangles(const Triangle16Records& triangles) {
    std::vector<uint32_t> indices;
    indices.reserve(triangles.size() * 3);
    for (const Triangle16 t : triangles) {
        const std::array<uint32_t, 3> c = Corners(t);
        indices.insert(indices.end(), c.begin(), c.end());
    }
    return indices;
}

Part FromMeshVertices(const MeshVertexRecords& vertices, const Triangle16Records& triangles) {
    Part part;
    for (size_t i = 0; i < vertices.size(); ++i) {
        const MeshVertex v = vertices[i];
        part.positions.push_back({v.x, v.y, v.z});
        part.normals.push_back({v.nx, v.ny, v.nz});
        part.uvs.push_back({v.u, v.v});
    }
    part.indices = Triangles(triangles);
    return part;
}

Part FromTriangleBlock(const TriangleBlock& block) {
    Part part;
    for (const Coord c : block.vertices) part.positions.push_back({c.x, c.y, c.z});
    part.indices = Triangles(block.triangles);
    return part;
}


// A background mesh's texture group (BackgroundGroupPart), its colours as
// LinearOverBlack gives them; its material is the one of all background
// meshes, set when its mesh is added.
Part FromBackgroundGroup(const TextureGroupRecord& group) {
    BackgroundPart b = BackgroundGroupPart(group);
    Part part;
    part.positions = std::move(b.positions);
    part.normals = std::move(b.normals);
    part.uvs = std::move(b.uvs);
    part.colours.reserve(b.colours.size());
    for (const auto& c : b.colours) part.colours.push_back(LinearOverBlack(c));
    part.indices = std::move(b.indices);
    part.dropped = b.dropped;
    return part;
}

// A std::ostream's buffer that hands its bytes to an OutputFile.
class OutputFileBuffer : public std::streambuf {
public:
    explicit OutputFileBuffer(OutputFile& file) : file_(file) {}

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        file_.Write(std::string_view(s, static_cast<size_t>(n)));
        return n;
    }
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        file_.Write(std::string_view(&ch, 1));
        return c;
    }

private:
    OutputFile& file_;
};

// ---- The model, node by node

class Builder {
public:
    Builder(const HodModel& model, GltfReport& report, TextureCache& cache)
        : model_(model), report_(report), cache_(cache) {
        gltf_.buffers.emplace_back();
        gltf_.asset.version = "2.0";
        gltf_.asset.generator = std::string(kProgramName) + " " + std::to_string(kVersionMajor) + "." +
                                std::to_string(kVersionMinor) + "." + std::to_string(kVersionRevision);
    }

    void Build(const GltfOptions& options);
    tinygltf::Model TakeGltf() { return std::move(gltf_); }

private:
    int NewNode(std::string name, Value::Object extras);
    void Link(int parent, int child) { gltf_.nodes[static_cast<size_t>(parent)].children.push_back(child); }
    int Child(int parent, std::string name, Value::Object extras) {
        const int n = NewNode(std::move(name), std::move(extras));
        Link(parent, n);
        return n;
    }
    void Place(int node, Vec3d translation, Quaternion rotation, Vec3d scale, std::string_view what);
    void Translate(int node, const Coord& c, std::string_view what) {
        Place(node, {c.x, c.y, c.z}, {0, 0, 0, 1}, {1, 1, 1}, what);
    }
    void Note(std::string note) { report_.notes.push_back(std::move(note)); }

    int View(const void* data, size_t bytes, int target);
    int AddAccessor(int view, int componentType, size_t count, int type);
    // Bulk values that glTF has no place for, in the binary buffer: an
    // object naming their accessor for the extras (an empty array for none).
    template <typename T>
    Value Bulk(const std::vector<T>& values, int componentType, int type);
    std::optional<tinygltf::Primitive> AddPrimitive(Part& part, const std::string& where);
    // A mesh from the parts on `node`; false when no part has a triangle.
    bool AddMesh(int node, const std::string& name, std::vector<Part>& parts, const std::string& where);
    int MaterialFor(int32_t hodMaterial);
    // The decoded first level of a texture, once; nothing (and a note) when
    // it cannot be decoded.
    const std::optional<TextureImage>& Decoded(int lmip, const std::string& materialName);
    // The first texture with the same pixels as texture `lmip` (decoded).
    int SamePixels(int lmip);
    int AddImage(std::string_view png, const std::string& name, Value::Object extras);
    int TextureFor(int lmip, const std::string& materialName);
    int EmissionFor(int diffuse, int glow, const std::string& materialName);
    // The large emission images of the materials started on threads of
    // their own, for EmissionFor() to take.
    void StartEmissions();

    void AddLevel(int levelNode, std::optional<int32_t> lod, bool withStructure);
    // A level after the first: its meshes under its own node, each placed
    // where its joint stands (the joints are the first level's).
    void AddLaterLevel(int levelNode, int32_t lod);
    // A mesh node placed at joint `joint`'s world transform (none: -1).
    int PlacedChild(int parent, int joint, std::string name, Value::Object extras);
    // The meshes, glow meshes and background meshes of level `lod`, each on
    // the node nodeAt(its joint or -1, its name, its extras) makes.
    void AddMeshes(int32_t lod, const std::function<int(int, std::string, Value::Object)>& nodeAt);
    void AddJoints(int levelNode, std::vector<int>& jointNodes);
    void AddNavLights(int levelNode, const std::vector<int>& jointNodes);
    void AddDockPaths(const std::function<int(std::string_view)>& under);
    void AddEngineShapes(const std::function<int(std::string_view)>& under);
    void AddCollision(const std::function<int(std::string_view)>& under);
    void AddBackgroundLights(int top);
    Value::Object FileExtras() const;

    const HodModel& model_;
    GltfReport& report_;
    tinygltf::Model gltf_;
    std::vector<Value::Object> extras_;  // of each node, set when the build ends
    std::vector<JointNode> joints_;
    TextureCache& cache_;
    std::map<int32_t, int> materials_;
    std::set<std::pair<int, std::string>> noted_;   // textures that cannot be decoded, noted once per material
    std::map<int, int> samePixels_;                 // texture -> the first one with its pixels
    std::multimap<uint64_t, int> pixelHashes_;      // of the textures first with their pixels
    std::map<int, int> textures_;
    std::map<std::pair<int, int>, int> emissions_;  // by the first textures with the pixels of each
    std::map<std::pair<int, int>, std::future<std::string>> emissionPngs_;  // by diffuse (or -1) and glow texture
};

int Builder::NewNode(std::string name, Value::Object extras) {
    tinygltf::Node node;
    node.name = std::move(name);
    gltf_.nodes.push_back(std::move(node));
    extras_.push_back(std::move(extras));
    return static_cast<int>(gltf_.nodes.size() - 1);
}

void Builder::Place(int node, Vec3d t, Quaternion q, Vec3d s, std::string_view what) {
    bool repaired = false;
    for (double& v : t)
        if (!std::isfinite(v)) v = 0, repaired = true;
    for (double& v : s)
        if (!std::isfinite(v)) v = 1, repaired = true;
    const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (!std::isfinite(length) || length < 1e-12) {
        if (!std::isfinite(length)) repaired = true;
        q = {0, 0, 0, 1};
    } else {
        for (double& v : q) v /= length;
    }
    if (repaired)
        Note("glTF: " + std::string(what) + ": transform values that are not numbers were taken as 0 (scale 1)");
    tinygltf::Node& n = gltf_.nodes[static_cast<size_t>(node)];
    if (t != Vec3d{0, 0, 0}) n.translation = {t[0], t[1], t[2]};
    if (q != Quaternion{0, 0, 0, 1}) n.rotation = {q[0], q[1], q[2], q[3]};
    if (s != Vec3d{1, 1, 1}) n.scale = {s[0], s[1], s[2]};
}

int Builder::View(const void* data, size_t bytes, int target) {
    std::vector<unsigned char>& bin = gltf_.buffers[0].data;
    while (bin.size() % 4) bin.push_back(0);
    tinygltf::BufferView view;
    view.buffer = 0;
    view.byteOffset = bin.size();
    view.byteLength = bytes;
    view.target = target;
    const auto* p = static_cast<const unsigned char*>(data);
    bin.insert(bin.end(), p, p + bytes);
    gltf_.bufferViews.push_back(std::move(view));
    return static_cast<int>(gltf_.bufferViews.size() - 1);
}

int Builder::AddAccessor(int view, int componentType, size_t count, int type) {
    return AddGltfAccessor(gltf_, view, componentType, count, type);
}

template <typename T>
Value Builder::Bulk(const std::vector<T>& values, int componentType, int type) {
    if (values.empty()) return Value(Value::Array{});
    const int view = View(values.data(), values.size() * sizeof(T), 0);
    return Value(Value::Object{{"accessor", Int(AddAccessor(view, componentType, values.size(), type))}});
}

std::optional<tinygltf::Primitive> Builder::AddPrimitive(Part& part, const std::string& where) {
    const size_t n = part.positions.size();
    // Triangles past the vertices or over a position that is not a number go.
    std::vector<uint32_t>& kept = part.indices;
    size_t dropped = 0, to = 0;
    for (size_t k = 0; k + 2 < kept.size(); k += 3) {
        const uint32_t a = kept[k], b = kept[k + 1], c = kept[k + 2];
        if (a >= n || b >= n || c >= n || !Finite(part.positions[a]) || !Finite(part.positions[b]) ||
            !Finite(part.positions[c])) {
            ++dropped;
            continue;
        }
        kept[to++] = a, kept[to++] = b, kept[to++] = c;
    }
    kept.resize(to);
    part.dropped += dropped;
    if (part.dropped > 0)
        Note("glTF: " + where + ": " + std::to_string(part.dropped) +
             (part.dropped == 1 ? " triangle" : " triangles") +
             " left out (corners past the vertices or positions that are not numbers)");
    if (kept.empty()) return std::nullopt;

    // Only the vertices the triangles use, in their order.
    std::vector<uint32_t> map(n, UINT32_MAX);
    for (uint32_t i : kept) map[i] = 0;
    uint32_t count = 0;
    for (uint32_t& m : map)
        if (m == 0) m = count++;
    for (uint32_t& i : kept) i = map[i];

    const bool hasNormals = part.normals.size() == n;
    const bool hasUvs = part.uvs.size() == n;
    const bool hasColours = part.colours.size() == n;
    std::vector<Vec3> positions, normals;
    std::vector<Vec2> uvs;
    std::vector<std::array<float, 4>> colours;
    if (count == n) {
        // Every vertex used, in place: the arrays as they are.
        positions = std::move(part.positions);
        if (hasNormals) normals = std::move(part.normals);
        if (hasUvs) uvs = std::move(part.uvs);
        if (hasColours) colours = std::move(part.colours);
    } else {
        positions.resize(count);
        normals.resize(hasNormals ? count : 0);
        uvs.resize(hasUvs ? count : 0);
        colours.resize(hasColours ? count : 0);
        for (size_t i = 0; i < n; ++i) {
            if (map[i] == UINT32_MAX) continue;
            positions[map[i]] = part.positions[i];
            if (hasNormals) normals[map[i]] = part.normals[i];
            if (hasUvs) uvs[map[i]] = part.uvs[i];
            if (hasColours) colours[map[i]] = part.colours[i];
        }
    }

    if (hasNormals) {
        // Normals of unit length; one of length 0 or not a number takes the
        // normal of a triangle it belongs to.
        std::vector<bool> bad(count, false);
        size_t repaired = 0;
        for (size_t i = 0; i < count; ++i) {
            Vec3& v = normals[i];
            const float square = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
            if (std::fabs(square - 1.0f) < 1e-6f) continue;  // of unit length already, as in the real files
            const double length = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
            if (!std::isfinite(length) || length < 1e-12) {
                bad[i] = true;
                ++repaired;
                continue;
            }
            for (float& c : v) c = static_cast<float>(c / length);
        }
        if (repaired > 0) {
            for (size_t k = 0; k + 2 < kept.size(); k += 3) {
                const Vec3 &a = positions[kept[k]], &b = positions[kept[k + 1]], &c = positions[kept[k + 2]];
                const double u[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
                const double w[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
                const double f[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
                const double length = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
                if (!std::isfinite(length) || length < 1e-30) continue;
                for (size_t corner = 0; corner < 3; ++corner) {
                    const uint32_t i = kept[k + corner];
                    if (!bad[i]) continue;
                    normals[i] = {static_cast<float>(f[0] / length), static_cast<float>(f[1] / length),
                                  static_cast<float>(f[2] / length)};
                    bad[i] = false;
                }
            }
            for (size_t i = 0; i < count; ++i)
                if (bad[i]) normals[i] = {0, 0, 1};
            Note("glTF: " + where + ": " + std::to_string(repaired) +
                 (repaired == 1 ? " normal" : " normals") + " of length 0 or not numbers replaced");
        }
    }
    if (hasUvs) {
        size_t repaired = 0;
        for (Vec2& uv : uvs)
            for (float& c : uv)
                if (!std::isfinite(c)) c = 0, ++repaired;
        if (repaired > 0)
            Note("glTF: " + where + ": " + std::to_string(repaired) +
                 (repaired == 1 ? " texture coordinate that is not a number" : " texture coordinates that are not numbers") +
                 " taken as 0");
    }

    tinygltf::Primitive primitive;
    primitive.mode = TINYGLTF_MODE_TRIANGLES;
    {
        const int a = AddAccessor(View(positions.data(), positions.size() * sizeof(Vec3), kArrayBuffer),
                                  TINYGLTF_COMPONENT_TYPE_FLOAT, count, TINYGLTF_TYPE_VEC3);
        Vec3 lo = positions[0], hi = positions[0];
        for (const Vec3& p : positions)
            for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
        gltf_.accessors[static_cast<size_t>(a)].minValues = {lo[0], lo[1], lo[2]};
        gltf_.accessors[static_cast<size_t>(a)].maxValues = {hi[0], hi[1], hi[2]};
        primitive.attributes["POSITION"] = a;
    }
    if (hasNormals)
        primitive.attributes["NORMAL"] =
            AddAccessor(View(normals.data(), normals.size() * sizeof(Vec3), kArrayBuffer),
                        TINYGLTF_COMPONENT_TYPE_FLOAT, count, TINYGLTF_TYPE_VEC3);
    if (hasUvs)
        primitive.attributes["TEXCOORD_0"] = AddAccessor(View(uvs.data(), uvs.size() * sizeof(Vec2), kArrayBuffer),
                                                         TINYGLTF_COMPONENT_TYPE_FLOAT, count, TINYGLTF_TYPE_VEC2);
    if (hasColours)
        primitive.attributes["COLOR_0"] =
            AddAccessor(View(colours.data(), colours.size() * sizeof(colours[0]), kArrayBuffer),
                        TINYGLTF_COMPONENT_TYPE_FLOAT, count, TINYGLTF_TYPE_VEC4);
    // 65535 stands for a restart in 16-bit indices: it is never an index.
    if (count <= 65535) {
        std::vector<uint16_t> shorts(kept.begin(), kept.end());
        primitive.indices = AddAccessor(View(shorts.data(), shorts.size() * 2, kElementArrayBuffer),
                                        TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, shorts.size(), TINYGLTF_TYPE_SCALAR);
    } else {
        primitive.indices = AddAccessor(View(kept.data(), kept.size() * 4, kElementArrayBuffer),
                                        TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, kept.size(), TINYGLTF_TYPE_SCALAR);
    }
    report_.triangles += kept.size() / 3;
    if (part.material >= 0) primitive.material = MaterialFor(part.material);
    return primitive;
}

bool Builder::AddMesh(int node, const std::string& name, std::vector<Part>& parts, const std::string& where) {
    tinygltf::Mesh mesh;
    mesh.name = name;
    for (size_t k = 0; k < parts.size(); ++k) {
        const std::string part = parts.size() > 1 ? where + ", texture group " + std::to_string(k + 1) : where;
        if (auto primitive = AddPrimitive(parts[k], part)) mesh.primitives.push_back(std::move(*primitive));
    }
    if (mesh.primitives.empty()) {
        Note("glTF: " + where + " has no triangles: written as an empty node");
        return false;
    }
    gltf_.meshes.push_back(std::move(mesh));
    gltf_.nodes[static_cast<size_t>(node)].mesh = static_cast<int>(gltf_.meshes.size() - 1);
    return true;
}

int Builder::MaterialFor(int32_t hodMaterial) {
    if (const auto it = materials_.find(hodMaterial); it != materials_.end()) return it->second;
    const auto& all = model_.materials.materials;
    if (hodMaterial < 0 || static_cast<size_t>(hodMaterial) >= all.size()) {
        // A file without materials names none; one that has them names one it lacks.
        if (!all.empty())
            Note("glTF: material " + std::to_string(hodMaterial) + " is not in the file's " +
                 std::to_string(all.size()) + " materials: its triangles have none");
        return materials_[hodMaterial] = -1;
    }
    const STATRecord& s = all[static_cast<size_t>(hodMaterial)];
    const MaterialTextures t = TexturesOfMaterial(model_, hodMaterial);
    tinygltf::Material m;
    m.name = Cp1252ToUtf8(s.sName);
    // The game's materials are not metals: glTF's default (metallic 1)
    // would show them black where no environment shines on them.
    m.pbrMetallicRoughness.metallicFactor = 0;
    const int diffuse = t.diffuse, glow = t.glow;
    if (diffuse >= 0) m.pbrMetallicRoughness.baseColorTexture.index = TextureFor(diffuse, s.sName);
    if (glow >= 0) {
        m.emissiveTexture.index = EmissionFor(diffuse, glow, s.sName);
        if (m.emissiveTexture.index >= 0) m.emissiveFactor = {1, 1, 1};
    }
    Value::Array layers;
    for (const STATLayer& layer : s.layers) {
        Value::Object l{{"sName", Text(layer.sName)}, {"nUnknown1", Int(layer.nUnknown1)},
                        {"nUnknown2", Int(layer.nUnknown2)}};
        if (layer.hasTexture) {
            l["nTextureIndex"] = Int(layer.nTextureIndex);
            if (layer.nTextureIndex >= 0 && static_cast<size_t>(layer.nTextureIndex) < model_.textures.LMIP.size()) {
                const LMIPRecord& tex = model_.textures.LMIP[static_cast<size_t>(layer.nTextureIndex)];
                l["texture"] = Text(tex.sDDSLongName);
                l["file"] = Text(TexturePngFileName(TextureFileStem(tex)));
            }
        } else {
            l["values"] = ArrayOf(layer.values, [](float v) { return Num(v); });
        }
        layers.push_back(Value(std::move(l)));
    }
    m.extras = Value(Value::Object{{"hod", Value(std::string("STAT"))},
                                   {"material", Int(hodMaterial)},
                                   {"sName", Text(s.sName)},
                                   {"sType", Text(s.sType)},
                                   {"nUnknown1", Int(s.nUnknown1)},
                                   {"nNumLayers", Int(s.nNumLayers)},
                                   {"layers", Value(std::move(layers))}});
    gltf_.materials.push_back(std::move(m));
    return materials_[hodMaterial] = static_cast<int>(gltf_.materials.size() - 1);
}

const std::optional<TextureImage>& Builder::Decoded(int lmip, const std::string& materialName) {
    const LMIPRecord& t = model_.textures.LMIP[static_cast<size_t>(lmip)];
    std::string why;
    const std::optional<TextureImage>& image = cache_.Image(t, static_cast<size_t>(lmip), &why);
    if (!image && noted_.emplace(lmip, materialName).second)
        Note("glTF: texture " + t.sDDSLongName + " cannot be decoded (" + why + "): left out of material " +
             materialName);
    return image;
}

uint64_t PixelHash(const TextureImage& image) {
    const std::string_view bytes(reinterpret_cast<const char*>(image.rgba.data()), image.rgba.size());
    return std::hash<std::string_view>{}(bytes) ^ (static_cast<uint64_t>(image.width) << 32 | static_cast<uint32_t>(image.height));
}

int Builder::SamePixels(int lmip) {
    if (const auto it = samePixels_.find(lmip); it != samePixels_.end()) return it->second;
    const TextureImage& image = *cache_.Image(model_.textures.LMIP[static_cast<size_t>(lmip)], static_cast<size_t>(lmip));
    const uint64_t hash = PixelHash(image);
    for (auto [it, end] = pixelHashes_.equal_range(hash); it != end; ++it) {
        const TextureImage& other =
            *cache_.Image(model_.textures.LMIP[static_cast<size_t>(it->second)], static_cast<size_t>(it->second));
        if (other.width == image.width && other.height == image.height && other.rgba == image.rgba)
            return samePixels_[lmip] = it->second;
    }
    pixelHashes_.emplace(hash, lmip);
    return samePixels_[lmip] = lmip;
}

// The images go in without their alpha: the materials are opaque, and the
// game's textures keep masks there (Blender's importer would blacken the
// colour where such a mask is 0). The texture files keep it.
int Builder::AddImage(std::string_view png, const std::string& name, Value::Object extras) {
    tinygltf::Image i;
    i.name = name;
    i.mimeType = "image/png";
    i.bufferView = View(png.data(), png.size(), 0);
    i.extras = Value(std::move(extras));
    gltf_.images.push_back(std::move(i));
    tinygltf::Texture texture;
    texture.name = name;
    texture.source = static_cast<int>(gltf_.images.size() - 1);
    gltf_.textures.push_back(std::move(texture));
    ++report_.images;
    return static_cast<int>(gltf_.textures.size() - 1);
}

Value::Object TextureExtras(const LMIPRecord& t) {
    return {{"hod", Value(std::string("LMIP"))},
            {"sName", Text(t.sName)},
            {"sDDSLongName", Text(t.sDDSLongName)},
            {"sType", Text(t.sType)},
            {"nMIPLevels", Int(t.nMIPLevels)},
            {"offset", Int(t.offset)}};
}

int Builder::TextureFor(int lmip, const std::string& materialName) {
    if (const auto it = textures_.find(lmip); it != textures_.end()) return it->second;
    if (!Decoded(lmip, materialName)) return textures_[lmip] = -1;
    const LMIPRecord& t = model_.textures.LMIP[static_cast<size_t>(lmip)];
    const std::shared_ptr<const std::string> png = cache_.Png(t, static_cast<size_t>(lmip), false);
    return textures_[lmip] = AddImage(*png, Cp1252ToUtf8(t.sDDSLongName), TextureExtras(t));
}

// What a material gives off. In the glow textures of the real files the green
// channel is bright where the diffuse texture shows lights (windows, lamps,
// engine rings), and the blue channel holds the hull's panels: the light
// given off is the diffuse colour times the glow's green (grey without a
// diffuse texture).
TextureImage EmissionImage(const TextureImage& g, const TextureImage* d) {
    TextureImage e;
    e.width = g.width;
    e.height = g.height;
    e.rgba.resize(g.rgba.size());
    const size_t width = static_cast<size_t>(std::max(e.width, 0));
    // The diffuse pixel at the same place, whatever its size: its column of
    // each of the glow's.
    std::vector<size_t> columns(d ? width : 0);
    for (size_t x = 0; x < columns.size(); ++x)
        columns[x] = static_cast<size_t>(int64_t(x) * d->width / e.width) * 4;
    for (int32_t y = 0; y < e.height; ++y) {
        const uint8_t* from = g.rgba.data() + static_cast<size_t>(y) * width * 4;
        uint8_t* to = e.rgba.data() + static_cast<size_t>(y) * width * 4;
        if (d) {
            const int64_t dy = int64_t{y} * d->height / e.height;
            const uint8_t* row = d->rgba.data() + static_cast<size_t>(dy) * static_cast<size_t>(d->width) * 4;
            for (size_t x = 0; x < width; ++x, from += 4, to += 4) {
                const unsigned glowing = from[1];
                const uint8_t* colour = row + columns[x];
                for (size_t c = 0; c < 3; ++c) to[c] = static_cast<uint8_t>(colour[c] * glowing / 255u);
                to[3] = 255;
            }
        } else {
            for (size_t x = 0; x < width; ++x, from += 4, to += 4) {
                const uint8_t glowing = from[1];
                to[0] = to[1] = to[2] = glowing;
                to[3] = 255;
            }
        }
    }
    return e;
}

int Builder::EmissionFor(int diffuse, int glow, const std::string& materialName) {
    // One image for each pair of distinct pictures, however many textures or
    // materials hold them.
    const std::optional<TextureImage>& g = Decoded(glow, materialName);
    if (!g) return -1;
    const TextureImage* d = nullptr;
    if (diffuse >= 0)
        if (const std::optional<TextureImage>& image = Decoded(diffuse, materialName)) d = &*image;
    const std::pair<int, int> key{d ? SamePixels(diffuse) : -1, SamePixels(glow)};
    if (const auto it = emissions_.find(key); it != emissions_.end()) return it->second;
    const auto started = emissionPngs_.find({d ? diffuse : -1, glow});
    const std::string png = started != emissionPngs_.end() && started->second.valid() ? started->second.get()
                                                                                     : EncodePng(EmissionImage(*g, d), false);
    const LMIPRecord& t = model_.textures.LMIP[static_cast<size_t>(glow)];
    Value::Object extras = TextureExtras(t);
    extras["emission"] = Value(std::string(d ? "the diffuse texture's colour times this texture's green"
                                             : "this texture's green"));
    if (d) extras["diffuse"] = Text(model_.textures.LMIP[static_cast<size_t>(diffuse)].sDDSLongName);
    return emissions_[key] = AddImage(png, Cp1252ToUtf8(t.sDDSLongName) + " emission", std::move(extras));
}

void Builder::StartEmissions() {
    // Threads pay off for large images only.
    constexpr int64_t kPixelsForThread = int64_t{1} << 16;
    const auto image = [&](int lmip) -> const TextureImage* {
        if (lmip < 0 || static_cast<size_t>(lmip) >= model_.textures.LMIP.size()) return nullptr;
        const std::optional<TextureImage>& i = cache_.Image(model_.textures.LMIP[static_cast<size_t>(lmip)], static_cast<size_t>(lmip));
        return i ? &*i : nullptr;
    };
    for (size_t m = 0; m < model_.materials.materials.size(); ++m) {
        const MaterialTextures t = TexturesOfMaterial(model_, static_cast<int32_t>(m));
        const int glow = t.glow;
        if (glow < 0) continue;
        const TextureImage* g = image(glow);
        if (!g || int64_t{g->width} * g->height < kPixelsForThread) continue;
        const int diffuse = t.diffuse;
        const TextureImage* d = image(diffuse);
        auto& started = emissionPngs_[{d ? diffuse : -1, glow}];
        if (started.valid()) continue;
        try {
            started = std::async(std::launch::async, [g, d] { return EncodePng(EmissionImage(*g, d), false); });
        } catch (...) {
            // made when it is asked for
        }
    }
}

Value::Object JointExtras(const HierJoint& j) {
    return {{"hod", Value(std::string("HIER"))},
            {"sName", Text(j.sName)},
            {"sParent", Text(j.sParent)},
            {"Offset", Vec(j.Offset)},
            {"Rotation", Vec(j.Rotation)},
            {"Scale", Vec(j.Scale)},
            {"Shear", Vec(j.Shear)},
            {"ByteData", ArrayOf(j.ByteData, [](uint8_t b) { return Int(b); })}};
}

void Builder::AddJoints(int levelNode, std::vector<int>& jointNodes) {
    const auto& hier = model_.structure.DTRM.HIER;
    jointNodes.resize(joints_.size());
    for (size_t i = 0; i < joints_.size(); ++i) {
        const HierJoint& j = hier[i];
        jointNodes[i] = NewNode(Cp1252ToUtf8(j.sName), JointExtras(j));
        const Vec3 s = JointScale(j);
        const Quaternion q = QuaternionXYZ({j.Shear.x, j.Shear.y, j.Shear.z}) *
                             QuaternionXYZ({j.Rotation.x, j.Rotation.y, j.Rotation.z});
        Place(jointNodes[i], {j.Offset.x, j.Offset.y, j.Offset.z}, q, {s[0], s[1], s[2]}, "joint " + j.sName);
    }
    for (size_t i = 0; i < joints_.size(); ++i)
        Link(joints_[i].parent >= 0 ? jointNodes[static_cast<size_t>(joints_[i].parent)] : levelNode, jointNodes[i]);
}

Value::Object MeshExtras(const HodModel& model, const MeshGeometry& m) {
    auto groups = [](const std::vector<TextureGroupRecord>& gs) {
        return ArrayOf(gs, [](const TextureGroupRecord& g) {
            return Value(Value::Object{{"nTexture", Int(g.nMaterial)},
                                       {"nUnknown", Int(g.nUnknown)},
                                       {"nNumVertices", Int(g.nNumVertices)},
                                       {"nIndexGroups", Int(g.nIndexGroups)},
                                       {"indexGroupTypes", ArrayOf(g.indexGroups, [](const IndexGroup& i) {
                                            return Int(i.nType);
                                        })}});
        });
    };
    if (m.kind == "MULT") {
        const MULTRecord& r = model.meshes.MULT[m.record];
        const BMSHRecord& level = r.BMSH[m.level];
        return {{"hod", Value(std::string("MULT"))}, {"sMULTName", Text(r.sMULTName)},
                {"sName", Text(r.sName)},           {"nOrdinal", Int(r.nOrdinal)},
                {"nNumBMSH", Int(r.nNumBMSH)},      {"nLoD", Int(level.nLoD)},
                {"groups", groups(level.groups)}};
    }
    if (m.kind == "GOBG") {
        const GOBGRecord& r = model.meshes.GOBG[m.record];
        return {{"hod", Value(std::string("GOBG"))}, {"sGOBGName", Text(r.sGOBGName)},
                {"sName", Text(r.sName)},           {"sLevelId", Text(r.sLevelId)},
                {"sLevelType", Text(r.sLevelType)}, {"nLevelValue", Int(r.nLevelValue)},
                {"nLoD", Int(r.nLoD)},              {"groups", groups(r.groups)}};
    }
    const VARYRecord& r = model.meshes.VARY[m.record];
    return {{"hod", Value(std::string("VARY"))},    {"sName", Text(r.sName)},
            {"sParent", Text(r.sParent)},          {"nNumVertices", Int(r.nNumVertices)},
            {"nNumWedges", Int(r.nNumWedges)},     {"nNumFaces", Int(r.nNumFaces)},
            {"nNumCollapses", Int(r.nNumCollapses)}, {"nNumSetUVS", Int(r.nNumSetUVS)},
            {"rest", Value(Base64(r.rest))}};
}

void Builder::AddLevel(int levelNode, std::optional<int32_t> lod, bool withStructure) {
    std::vector<int> jointNodes;
    AddJoints(levelNode, jointNodes);
    const auto under = [&](std::string_view joint) {
        const int j = FindJoint(joints_, joint);
        return j >= 0 ? jointNodes[static_cast<size_t>(j)] : levelNode;
    };
    if (lod)
        AddMeshes(*lod, [&](int joint, std::string name, Value::Object extras) {
            return Child(joint >= 0 ? jointNodes[static_cast<size_t>(joint)] : levelNode, std::move(name),
                         std::move(extras));
        });
    if (!withStructure) return;

    AddNavLights(levelNode, jointNodes);
    for (const MarkerRecord& m : model_.structure.MRKR) {
        const MarkerPlace place = MarkerPlaceOf(m);
        Value::Array keyFrames;
        for (const RawChunk& c : m.keyFrames) keyFrames.push_back(ChunkValue(c, true));
        const int node = Child(under(m.sParent), Cp1252ToUtf8(m.sName),
                               {{"hod", Value(std::string("MRKR"))},
                                {"sName", Text(m.sName)},
                                {"sParent", Text(m.sParent)},
                                {"nUnknown1", Int(m.nUnknown1)},
                                {"Block", ArrayOf(std::array<double, 7>{place.first, place.position[0],
                                                                        place.position[1], place.position[2],
                                                                        place.rotation[0], place.rotation[1],
                                                                        place.rotation[2]},
                                                  [](double d) { return Num(d); })},
                                {"hasKeyFrames", Value(m.hasKeyFrames)},
                                {"keyFrames", Value(std::move(keyFrames))}});
        Place(node, place.position, QuaternionXYZ(place.rotation), {1, 1, 1}, "marker " + m.sName);
    }
    AddDockPaths(under);
    AddEngineShapes(under);
    AddCollision(under);
}

void Builder::AddLaterLevel(int levelNode, int32_t lod) {
    AddMeshes(lod, [&](int joint, std::string name, Value::Object extras) {
        return PlacedChild(levelNode, joint, std::move(name), std::move(extras));
    });
}

// The joint's world transform as translation, rotation and scale: exact
// unless the joints above it scale unevenly and turn (a shear, which glTF's
// nodes cannot hold), where the rotation is the nearest one.
int Builder::PlacedChild(int parent, int joint, std::string name, Value::Object extras) {
    if (joint >= 0) extras["joint"] = Text(joints_[static_cast<size_t>(joint)].name);
    const int node = Child(parent, std::move(name), std::move(extras));
    if (joint < 0) return node;
    const Matrix4& w = joints_[static_cast<size_t>(joint)].world;
    std::array<Vec3d, 3> axes;
    Vec3d scale;
    for (int c = 0; c < 3; ++c) {
        axes[static_cast<size_t>(c)] = {w(0, c), w(1, c), w(2, c)};
        const Vec3d& a = axes[static_cast<size_t>(c)];
        scale[static_cast<size_t>(c)] = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    }
    const auto cross = [](const Vec3d& a, const Vec3d& b) {
        return Vec3d{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    const auto dot = [](const Vec3d& a, const Vec3d& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    if (dot(cross(axes[0], axes[1]), axes[2]) < 0) scale[0] = -scale[0];
    Quaternion q{0, 0, 0, 1};
    if (std::fabs(scale[0]) > 1e-12 && scale[1] > 1e-12 && scale[2] > 1e-12) {
        // Orthonormal axes (Gram-Schmidt: the same axes where there is no shear).
        Vec3d x = axes[0], y = axes[1];
        for (double& v : x) v /= scale[0];
        const double d = dot(x, y);
        for (int k = 0; k < 3; ++k) y[static_cast<size_t>(k)] -= d * x[static_cast<size_t>(k)];
        const double ly = std::sqrt(dot(y, y));
        if (ly > 1e-12) {
            for (double& v : y) v /= ly;
            const Vec3d z = cross(x, y);
            // The rotation matrix's columns x, y, z as a quaternion.
            const double trace = x[0] + y[1] + z[2];
            if (trace > 0) {
                const double r = std::sqrt(1 + trace) * 2;
                q = {(y[2] - z[1]) / r, (z[0] - x[2]) / r, (x[1] - y[0]) / r, r / 4};
            } else if (x[0] > y[1] && x[0] > z[2]) {
                const double r = std::sqrt(1 + x[0] - y[1] - z[2]) * 2;
                q = {r / 4, (y[0] + x[1]) / r, (z[0] + x[2]) / r, (y[2] - z[1]) / r};
            } else if (y[1] > z[2]) {
                const double r = std::sqrt(1 + y[1] - x[0] - z[2]) * 2;
                q = {(y[0] + x[1]) / r, r / 4, (z[1] + y[2]) / r, (z[0] - x[2]) / r};
            } else {
                const double r = std::sqrt(1 + z[2] - x[0] - y[1]) * 2;
                q = {(z[0] + x[2]) / r, (z[1] + y[2]) / r, r / 4, (x[1] - y[0]) / r};
            }
        }
    }
    Place(node, {w(0, 3), w(1, 3), w(2, 3)}, q, scale, "joint " + joints_[static_cast<size_t>(joint)].name);
    return node;
}

void Builder::AddMeshes(int32_t lod, const std::function<int(int, std::string, Value::Object)>& nodeAt) {
    std::vector<MeshGeometry> meshes = MeshesAtLevel(model_, lod, joints_);
    size_t bytes = gltf_.buffers[0].data.size();
    for (const MeshGeometry& m : meshes)
        for (const MeshPrimitive& p : m.primitives) bytes += p.positions.size() * 32 + p.indices.size() * 4 + 16;
    gltf_.buffers[0].data.reserve(bytes);
    for (MeshGeometry& m : meshes) {
        const std::string name = Cp1252ToUtf8(m.name);
        const int node = nodeAt(m.joint, name, MeshExtras(model_, m));
        std::vector<Part> parts;
        for (MeshPrimitive& p : m.primitives) parts.push_back(FromPrimitive(std::move(p)));
        AddMesh(node, name, parts, m.kind + " mesh " + m.name + " (level " + std::to_string(lod) + ")");
    }
    for (const GlowRecord& g : model_.structure.GLOW) {
        if (GlowLevel(g) != lod) continue;
        const std::string name = Cp1252ToUtf8(g.sName);
        const int node = nodeAt(FindJoint(joints_, g.sParent), name,
                                {{"hod", Value(std::string("GLOW"))},
                                 {"sName", Text(g.sName)},
                                 {"sParent", Text(g.sParent)},
                                 {"nUnknown1", Int(g.nUnknown1)},
                                 {"nUnknown2", Int(g.nLevel)},
                                 {"nUnknown3", Int(g.nUnknown3)},
                                 {"nLoD", Int(g.nLoD)},
                                 {"nTextureGroups", Int(g.nTextureGroups)},
                                 {"nTexture", Int(g.nTexture)},
                                 {"nUnknown", Int(g.nUnknown)},
                                 {"nNumVertices", Int(g.nNumVertices)},
                                 {"nIndexGroups", Int(g.nIndexGroups)},
                                 {"nType", Int(g.nType)},
                                 {"nUnknown4", Int(g.nUnknown4)},
                                 {"nNumIndexes", Int(g.nNumIndexes)}});
        std::vector<Part> parts{FromMeshVertices(g.vertices, g.triangles)};
        AddMesh(node, name, parts, "glow mesh " + g.sName);
    }
    for (size_t k = 0; k < model_.backgroundMeshes.size(); ++k) {
        const BMSHRecord& b = model_.backgroundMeshes[k];
        if (b.nLoD != lod) continue;
        const std::string name = "Background " + std::to_string(k + 1);
        const int node = nodeAt(-1, name,
                                {{"hod", Value(std::string("BMSH"))},
                                 {"nLoD", Int(b.nLoD)},
                                 {"groups", ArrayOf(b.groups, [](const TextureGroupRecord& g) {
                                      return Value(Value::Object{{"nTexture", Int(g.nMaterial)},
                                                                 {"nUnknown", Int(g.nUnknown)},
                                                                 {"nNumVertices", Int(g.nNumVertices)}});
                                  })}});
        std::vector<Part> parts;
        for (const TextureGroupRecord& g : b.groups) parts.push_back(FromBackgroundGroup(g));
        if (AddMesh(node, name, parts, "background mesh " + std::to_string(k + 1)))
            for (tinygltf::Primitive& p : gltf_.meshes.back().primitives) p.material = BackgroundMaterial(gltf_);
    }
}

void Builder::AddNavLights(int levelNode, const std::vector<int>& jointNodes) {
    for (const NavlRecord& navl : model_.structure.NAVL)
        for (const NavLight& l : navl.lights) {
            tinygltf::Light light;
            light.name = Cp1252ToUtf8(l.sName);
            light.type = "point";
            light.color = {l.Colour[0], l.Colour[1], l.Colour[2]};
            gltf_.lights.push_back(std::move(light));
            ++report_.lights;
            // The light shines where the joint of its name stands; a second
            // light of that name, or one without its joint, gets a node of its own.
            const int joint = FindJoint(joints_, l.sName);
            int node = joint >= 0 ? jointNodes[static_cast<size_t>(joint)] : -1;
            if (node < 0 || gltf_.nodes[static_cast<size_t>(node)].extensions.count("KHR_lights_punctual"))
                node = Child(node >= 0 ? node : levelNode, Cp1252ToUtf8(l.sName), {});
            gltf_.nodes[static_cast<size_t>(node)].extensions["KHR_lights_punctual"] =
                Value(Value::Object{{"light", Int(static_cast<int64_t>(gltf_.lights.size() - 1))}});
            extras_[static_cast<size_t>(node)]["navLight"] =
                Value(Value::Object{{"hod", Value(std::string("NAVL"))},
                                    {"sName", Text(l.sName)},
                                    {"nUnknown2", Int(l.nUnknown2)},
                                    {"Coords", Vec(l.Coords)},
                                    {"sType", Text(l.sType)},
                                    {"Colour", ArrayOf(l.Colour, [](float c) { return Num(c); })},
                                    {"fUnknown3", Num(l.fUnknown3)},
                                    {"nUnknown4", Int(l.nUnknown4)},
                                    {"nUnknown1", Int(navl.nUnknown1)}});
        }
}

void Builder::AddDockPaths(const std::function<int(std::string_view)>& under) {
    for (const DockRecord& dock : model_.structure.DOCK)
        for (const DockPath& path : dock.paths) {
            const int pathNode = Child(under(path.sAttach), Cp1252ToUtf8(path.sName),
                                       {{"hod", Value(std::string("DOCK"))},
                                        {"sName", Text(path.sName)},
                                        {"sAttach", Text(path.sAttach)},
                                        {"nUnknown1", Int(path.nUnknown1)},
                                        {"nUnknown2", Int(path.nUnknown2)},
                                        {"nUnknown3", Int(path.nUnknown3)},
                                        {"nUnknown4", Int(path.nUnknown4)},
                                        {"nUnknown5", Int(path.nUnknown5)},
                                        {"sCanDockList", Text(path.sCanDockList)},
                                        {"nUnknown6", Int(path.nUnknown6)},
                                        {"sShareList", Text(path.sShareList)},
                                        {"nNumPathPoints", Int(path.nNumPathPoints)}});
            // A chain: each point hangs from the one before, placed relative to it.
            int parent = pathNode;
            Vec3d before{0, 0, 0};
            Quaternion turned{0, 0, 0, 1};
            const int values = path.nUnknown2 == 10 ? 10 : 9;
            for (size_t k = 0; k < path.points.size(); ++k) {
                const PathPoint& p = path.points[k];
                const std::string name = Cp1252ToUtf8(path.sName) + " point " + std::to_string(k + 1);
                const int node = Child(parent, name,
                                       {{"hod", Value(std::string("DOCK point"))},
                                        {"Position", Vec(p.Position)},
                                        {"Angle", Vec(p.Angle)},
                                        {"values", ArrayOf(std::span<const int32_t>(p.values.data(), values),
                                                           [](int32_t v) { return Int(v); })}});
                const Vec3d at{p.Position.x, p.Position.y, p.Position.z};
                const Quaternion q = QuaternionXYZ({p.Angle.x, p.Angle.y, p.Angle.z});
                // The inverse of the point before: its conjugate, and its turn undone on the offset.
                const Quaternion back{-turned[0], -turned[1], -turned[2], turned[3]};
                const Quaternion offset =
                    back * Quaternion{at[0] - before[0], at[1] - before[1], at[2] - before[2], 0} * turned;
                Place(node, {offset[0], offset[1], offset[2]}, back * q, {1, 1, 1}, "dock path " + path.sName);
                parent = node;
                before = at;
                turned = q;
            }
        }
}

void Builder::AddEngineShapes(const std::function<int(std::string_view)>& under) {
    const DtrmRecord& dtrm = model_.structure.DTRM;
    auto common = [](const DetailEntry& e, const char* kind) -> Value::Object {
        return {{"hod", Value(std::string(kind))},
                {"sName", Text(e.sName)},
                {"sParent", Text(e.sParent)},
                {"nNumCoords", Int(e.nNumCoords)}};
    };
    for (const DetailEntry& e : dtrm.ETSH) {
        Value::Object extras = common(e, "ETSH");
        extras["groups"] = ArrayOf(e.groups, [](const std::vector<Coord>& g) {
            return ArrayOf(g, [](const Coord& c) { return Vec(c); });
        });
        const std::string name = Cp1252ToUtf8(e.sName);
        const int node = Child(under(e.sParent), name, std::move(extras));
        for (size_t g = 0; g < e.groups.size(); ++g)
            for (size_t k = 0; k < e.groups[g].size(); ++k) {
                const int point = Child(node, name + " point " + std::to_string(g + 1) + "." + std::to_string(k + 1), {});
                Translate(point, e.groups[g][k], "engine shape " + e.sName);
            }
    }
    for (const BurnEntry& e : dtrm.BURN) {
        const BurnPoints burn = BurnPointsOf(e);
        Value::Object extras = common(e, "BURN");
        extras["Coords"] = ArrayOf(e.Coords, [](const Coord& c) { return Vec(c); });
        extras["nUnknown1"] = Num(e.nUnknown1);
        extras["value"] = Int(burn.value);
        extras["points"] = ArrayOf(burn.points, [](const Coord& c) { return Vec(c); });
        const std::string name = Cp1252ToUtf8(e.sName);
        const int node = Child(under(e.sParent), name, std::move(extras));
        for (size_t k = 0; k < burn.points.size(); ++k) {
            const int point = Child(node, name + " point " + std::to_string(k + 1), {});
            Translate(point, burn.points[k], "engine burn " + e.sName);
        }
    }
    for (const BndvEntry& e : dtrm.BNDV) {
        Value::Object extras = common(e, "BNDV");
        extras["Coords"] = ArrayOf(e.Coords, [](const Coord& c) { return Vec(c); });
        extras["nUnknown1"] = Int(e.nUnknown1);
        Child(under(e.sParent), Cp1252ToUtf8(e.sName), std::move(extras));
    }
}

Value BoxValue(const BoundingBox& b) {
    return Value(Value::Object{{"Min", Vec(b.Min)}, {"Max", Vec(b.Max)}});
}
Value SphereValue(const BoundingSphere& s) { return ArrayOf(s.sphere, [](float f) { return Num(f); }); }

void Builder::AddCollision(const std::function<int(std::string_view)>& under) {
    for (const ColdRecord& c : model_.structure.COLD) {
        const std::string name = Cp1252ToUtf8(c.sName) + " collision";
        const int node = Child(under(c.sName), name,
                               {{"hod", Value(std::string("COLD"))},
                                {"sName", Text(c.sName)},
                                {"BBOX", BoxValue(c.BBOX)},
                                {"BSPH", SphereValue(c.BSPH)},
                                {"nValue", Int(c.TRIS.nValue)}});
        std::vector<Part> parts{FromTriangleBlock(c.TRIS)};
        AddMesh(node, name, parts, "collision mesh " + c.sName);
    }
    for (const BsrmRecord& b : model_.structure.BSRM) {
        const std::string name = Cp1252ToUtf8(b.sName) + " bounds";
        std::vector<Vec3> normals;
        for (const Coord c : b.VNRM.vertices) normals.push_back({c.x, c.y, c.z});
        std::vector<int16_t> indexes;
        for (const int16_t i : b.SSUB.indexes) indexes.push_back(i);
        const int node = Child(under(b.sParent), name,
                               {{"hod", Value(std::string("BSRM"))},
                                {"sName", Text(b.sName)},
                                {"sParent", Text(b.sParent)},
                                {"nUnknown1", Int(b.nUnknown1)},
                                {"nUnknown2", Int(b.nUnknown2)},
                                {"BBOX", BoxValue(b.BBOX)},
                                {"BSPH", SphereValue(b.BSPH)},
                                {"TRIS.nValue", Int(b.TRIS.nValue)},
                                {"VNRM.nValue", Int(b.VNRM.nValue)},
                                {"VNRM.vertices", Bulk(normals, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3)},
                                {"VNRM.triangles", Bulk(Triangles(b.VNRM.triangles), TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT,
                                                        TINYGLTF_TYPE_SCALAR)},
                                {"SSUB.nValue", Int(b.SSUB.nValue)},
                                {"SSUB.nFlags", ArrayOf(b.SSUB.nFlags, [](int32_t f) { return Int(f); })},
                                {"SSUB.indexes", Bulk(indexes, TINYGLTF_COMPONENT_TYPE_SHORT, TINYGLTF_TYPE_SCALAR)}});
        std::vector<Part> parts{FromTriangleBlock(b.TRIS)};
        AddMesh(node, name, parts, "bounded part " + b.sName);
    }
}

// The lights of a background: a directional light shines from its position
// toward the origin; an ambient light has no glTF kind and stays in extras.
void Builder::AddBackgroundLights(int top) {
    for (const LiteRecord& r : model_.lights)
        for (const LiteLight& l : r.lights) {
            const std::string name = Cp1252ToUtf8(l.sName);
            const int node = Child(top, name,
                                   {{"hod", Value(std::string("LITE"))},
                                    {"sName", Text(l.sName)},
                                    {"nType", Int(l.nType)},
                                    {"Position", ArrayOf(l.Position, [](float f) { return Num(f); })},
                                    {"Colour", ArrayOf(l.Colour, [](float f) { return Num(f); })},
                                    {"SecondColour", ArrayOf(l.SecondColour, [](float f) { return Num(f); })},
                                    {"nUnknown1", Int(l.nUnknown1)},
                                    {"nUnknown2", Int(l.nUnknown2)}});
            if (l.nType != 2) continue;
            tinygltf::Light light;
            light.name = name;
            light.type = "directional";
            for (float c : l.Colour) light.color.push_back(std::isfinite(c) ? std::clamp(c, 0.0f, 1.0f) : 0.0);
            gltf_.lights.push_back(std::move(light));
            ++report_.lights;
            gltf_.nodes[static_cast<size_t>(node)].extensions["KHR_lights_punctual"] =
                Value(Value::Object{{"light", Int(static_cast<int64_t>(gltf_.lights.size() - 1))}});
            // glTF's light shines along its node's -Z: turn -Z onto -position.
            const Vec3d p{l.Position[0], l.Position[1], l.Position[2]};
            const double length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
            Quaternion q{0, 0, 0, 1};
            if (std::isfinite(length) && length > 0) {
                const Vec3d d{p[0] / length, p[1] / length, p[2] / length};  // -Z turned onto -d: +Z onto d
                const double dot = d[2];                                    // (0, 0, 1) . d
                if (dot < -1 + 1e-12) {
                    q = {1, 0, 0, 0};
                } else {
                    q = {-d[1], d[0], 0, 1 + dot};  // (0, 0, 1) x d, 1 + dot: half the turn
                }
            }
            Place(node, p, q, {1, 1, 1}, "light " + l.sName);
        }
}

Value::Object Builder::FileExtras() const {
    const InfoRecord& info = model_.structure.INFO;
    Value::Object o{{"hod", Value(std::string("file"))},
                    {"kind", Value(std::string(HodKindText(model_.kind)))},
                    {"nVersion", Int(model_.version.nVersion)},
                    {"NAME", Text(model_.name.sName)}};
    if (model_.structure.hasINFO) {
        o["owner"] = Text(info.sName);
        o["warnings"] = ArrayOf(info.warnings, [](const std::string& w) { return Text(w); });
    }
    if (model_.kind == HodKind::Background) o["BGLT"] = Int(model_.backgroundLight.nValue);
    if (!model_.unread.empty()) {
        // Listed up to a bound, so that a file of millions of tiny chunks
        // costs no more than its bytes; the rest are counted.
        const size_t listed = std::min(model_.unread.size(), kMostUnreadListed);
        o["unread"] = ArrayOf(std::span(model_.unread.data(), listed), [](const RawChunk& c) { return ChunkValue(c, false); });
        if (listed < model_.unread.size()) o["unreadNotListed"] = Int(static_cast<int64_t>(model_.unread.size() - listed));
    }
    return o;
}

void Builder::Build(const GltfOptions& options) {
    const int top = NewNode(IsUtf8(options.rootName) ? options.rootName : Cp1252ToUtf8(options.rootName), FileExtras());
    tinygltf::Scene scene;
    scene.nodes.push_back(top);
    gltf_.scenes.push_back(std::move(scene));
    gltf_.defaultScene = 0;
    joints_ = JointHierarchy(model_.structure.DTRM);
    // The materials' diffuse images, made side by side before the meshes ask for them.
    cache_.Prepare(model_.textures.LMIP, {}, GltfImageTextures(model_));
    StartEmissions();

    if (options.allLevels) {
        std::vector<int32_t> levels = LevelsOfDetail(model_);
        for (const GlowRecord& g : model_.structure.GLOW) levels.push_back(GlowLevel(g));
        for (const BMSHRecord& b : model_.backgroundMeshes) levels.push_back(b.nLoD);
        std::sort(levels.begin(), levels.end());
        levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
        if (levels.empty()) levels.push_back(0);
        // The first level shows; the others are folded to a point (a scale of
        // 0), so that no viewer draws them over it: a scale of 1 on their node
        // shows one. glTF viewers that import every scene (Blender) leave no
        // other way to keep them in the file unseen.
        for (size_t k = 0; k < levels.size(); ++k) {
            Value::Object extras{{"hod", Value(std::string("level"))}, {"nLoD", Int(levels[k])}};
            if (k > 0) extras["shown"] = Value(std::string("scale this node to 1 to see this level"));
            const int node = Child(top, "LOD" + std::to_string(levels[k]), std::move(extras));
            if (k == 0) {
                AddLevel(node, levels[k], true);
            } else {
                gltf_.nodes[static_cast<size_t>(node)].scale = {0, 0, 0};
                AddLaterLevel(node, levels[k]);
            }
        }
    } else {
        std::optional<int32_t> lod;
        if (options.level == std::floor(options.level) && options.level >= std::numeric_limits<int32_t>::min() &&
            options.level <= std::numeric_limits<int32_t>::max())
            lod = static_cast<int32_t>(options.level);
        AddLevel(top, lod, true);
    }
    AddBackgroundLights(top);
    GltfStarTarget stars{gltf_, [&](const void* data, size_t bytes, int target) { return View(data, bytes, target); },
                         [&](int parent, std::string name, Value::Object extras) {
                             return Child(parent, std::move(name), std::move(extras));
                         }};
    AddStarSets(stars, top, StarSets(model_));

    for (size_t i = 0; i < gltf_.nodes.size(); ++i)
        if (!extras_[i].empty()) gltf_.nodes[i].extras = Value(std::move(extras_[i]));
    if (gltf_.buffers[0].data.empty()) gltf_.buffers.clear();
    report_.nodes = gltf_.nodes.size();
    report_.meshes = gltf_.meshes.size();
    // The binary chunk's length is a 32-bit number.
    if (!gltf_.buffers.empty() && gltf_.buffers[0].data.size() > 0xFFFF0000u)
        throw HodError("the model's " + std::to_string(gltf_.buffers[0].data.size()) +
                           " bytes of buffers are more than a .glb file holds",
                       -1);
}

void Write(const tinygltf::Model& gltf, std::ostream& out) {
    tinygltf::TinyGLTF writer;
    if (!writer.WriteGltfSceneToStream(&gltf, out, false, true)) throw HodError("the glTF writer failed", -1);
}

tinygltf::Model BuildModel(const HodModel& model, const GltfOptions& options, GltfReport& report,
                           TextureCache* cache) {
    TextureCache own(true);
    Builder builder(model, report, cache ? *cache : own);
    builder.Build(options);
    return builder.TakeGltf();
}

}  // namespace

std::string GltfBinary(const HodModel& model, const GltfOptions& options, GltfReport* report, TextureCache* cache) {
    GltfReport local;
    const tinygltf::Model gltf = BuildModel(model, options, report ? *report : local, cache);
    std::ostringstream out;
    Write(gltf, out);
    return std::move(out).str();
}

std::vector<size_t> GltfImageTextures(const HodModel& model) {
    std::vector<size_t> diffuse;
    for (size_t m = 0; m < model.materials.materials.size(); ++m) {
        const int d = TexturesOfMaterial(model, static_cast<int32_t>(m)).diffuse;
        if (d >= 0 && std::find(diffuse.begin(), diffuse.end(), static_cast<size_t>(d)) == diffuse.end())
            diffuse.push_back(static_cast<size_t>(d));
    }
    return diffuse;
}

std::string GltfFileName(const LoadContext& ctx) { return SafeFileName(ctx.HodStem()) + ".glb"; }

void ExportGltf(LoadContext& ctx, const HodModel& model, TextureCache* cache) {
    ReaderScope scope(ctx, "ExportGltf");
    GltfOptions options;
    options.rootName = ctx.HodStem();
    options.allLevels = ctx.options.allLevels;
    if (!options.allLevels) options.level = ParseOptionNumber(ctx.options.lodText, "LoD to Extract", -1);
    GltfReport report;
    const tinygltf::Model gltf = BuildModel(model, options, report, cache);
    for (const std::string& note : report.notes) DebugPrint(ctx, note);
    const std::string name = GltfFileName(ctx);
    OutputFile file(ctx.OutputPath(name), ctx.written);
    OutputFileBuffer buffer(file);
    std::ostream out(&buffer);
    Write(gltf, out);
    file.Commit();
    DebugPrint(ctx, "glTF: wrote ", name, " (", report.nodes, " nodes, ", report.meshes, " meshes, ", report.triangles,
               " triangles, ", report.images, " textures, ", report.lights, " lights)");
}

}  // namespace tessary
