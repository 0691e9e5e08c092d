/*
 * Turns star sets into glTF nodes with meshes and supplies the unlit material that point stars
 * share with other background meshes. AddStarSets() makes a node per set through target.child,
 * gathers the vertex arrays, stores them through target.view and wraps the views in accessors.
 * Both callbacks have to fill the same model as target.gltf, because the indices they return are
 * used directly in it. UseExtension() runs before an unlit material is added, so the model lists
 * the extension its materials carry.
 */
#include "export/GltfBackground.h"

#include <algorithm>
#include <cmath>

#include "base/Text.h"

namespace tessary {

namespace {

using tinygltf::Value;

constexpr int kVertices = 34962;
constexpr int kIndices = 34963;
constexpr const char* kUnlit = "KHR_materials_unlit";

void UseExtension(tinygltf::Model& gltf) {
    if (std::find(gltf.extensionsUsed.begin(), gltf.extensionsUsed.end(), kUnlit) == gltf.extensionsUsed.end())
        gltf.extensionsUsed.push_back(kUnlit);
}

// The extension's empty object is what marks the material as unlit, and BackgroundMaterial() looks
// for it when it searches for an earlier one. The caller registers the extension through
// UseExtension().
tinygltf::Material UnlitMaterial(std::string name) {
    tinygltf::Material m;
    m.name = std::move(name);
    m.alphaMode = "BLEND";
    m.doubleSided = true;
    m.pbrMetallicRoughness.metallicFactor = 0;
    m.extensions[kUnlit] = Value(Value::Object{});
    return m;
}

bool Finite(const Vec3& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// Two unit vectors across `d` (not zero), for a quad facing along it.
void Across(const Vec3& d, Vec3& u, Vec3& v) {
    // The helper axis must not be parallel to d, or the cross product is zero and the division by
    // lu fails. With d = (0, 1, 0) the X axis is taken, giving u = (0, 0, 1) and v = (1, 0, 0).
    const Vec3 up = std::fabs(d[1]) < 0.9f ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
    u = {up[1] * d[2] - up[2] * d[1], up[2] * d[0] - up[0] * d[2], up[0] * d[1] - up[1] * d[0]};
    const float lu = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    for (float& c : u) c /= lu;
    v = {d[1] * u[2] - d[2] * u[1], d[2] * u[0] - d[0] * u[2], d[0] * u[1] - d[1] * u[0]};
    const float lv = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (float& c : v) c /= lv;
}

}  // namespace

int AddGltfAccessor(tinygltf::Model& gltf, int view, int componentType, size_t count, int type, bool normalized) {
    tinygltf::Accessor a;
    a.bufferView = view;
    a.componentType = componentType;
    a.count = count;
    a.type = type;
    a.normalized = normalized;
    gltf.accessors.push_back(std::move(a));
    return static_cast<int>(gltf.accessors.size() - 1);
}

int BackgroundMaterial(tinygltf::Model& gltf) {
    for (size_t k = 0; k < gltf.materials.size(); ++k)
        if (gltf.materials[k].name == "background" && gltf.materials[k].extensions.count(kUnlit))
            return static_cast<int>(k);
    UseExtension(gltf);
    tinygltf::Material m = UnlitMaterial("background");
    m.extras = Value(Value::Object{{"hod", Value(std::string("BGMS"))},
                                   {"colours", Value(std::string("COLOR_0: the vertices' colours (stored A R G B) as the game adds them over black, linear"))}});
    gltf.materials.push_back(std::move(m));
    return static_cast<int>(gltf.materials.size() - 1);
}

// A size of 10 at distance 1000 gives 5, a quad 10 wide. Growing with the distance keeps the angle
// a star covers the same wherever it stands.
float StarQuadHalfWidth(float size, float distance) { return distance * size / 2000.0f; }

size_t AddStarSets(GltfStarTarget& target, int parent, const std::vector<StarSet>& sets) {
    tinygltf::Model& gltf = target.gltf;
    size_t written = 0;
    for (const StarSet& set : sets) {
        Value::Array sizes;
        for (const StarPoint& s : set.stars) sizes.push_back(Value(static_cast<double>(s.size)));
        // A set without a texture name holds point stars; the same test picks the arrays, the
        // primitive mode and the material further down.
        Value::Object extras{{"hod", Value(std::string(set.texture.empty() ? "STRF" : "BGSG"))},
                             {"stars", Value(static_cast<int>(set.stars.size()))},
                             {"sizes", Value(std::move(sizes))}};
        if (!set.texture.empty()) extras["texture"] = Value(Cp1252ToUtf8(set.texture));
        const int node = target.child(parent, set.name, std::move(extras));

        std::vector<Vec3> positions;
        std::vector<std::array<float, 4>> colours;  // linear
        std::vector<Vec2> uvs;
        std::vector<uint32_t> indices;
        for (const StarPoint& s : set.stars) {
            if (!Finite(s.position)) continue;
            const std::array<float, 4> colour{LinearFromSrgb(s.colour[0]), LinearFromSrgb(s.colour[1]),
                                              LinearFromSrgb(s.colour[2]), s.colour[3] / 255.0f};
            if (set.texture.empty()) {
                positions.push_back(s.position);
                colours.push_back(colour);
                continue;
            }
            const Vec3& p = s.position;
            const float distance = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
            // A star at the centre has no direction for its quad to face. The negated test would
            // also stop a distance that is not a number.
            if (!(distance > 0)) continue;
            // A negative size would turn the quad upside down, so its magnitude counts; one that
            // is not finite is taken as 1.
            const float h = StarQuadHalfWidth(std::isfinite(s.size) ? std::fabs(s.size) : 1, distance);
            Vec3 u, v;
            Across({p[0] / distance, p[1] / distance, p[2] / distance}, u, v);
            const auto base = static_cast<uint32_t>(positions.size());
            const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (const auto& c : corners) {
                positions.push_back({p[0] + h * (c[0] * u[0] + c[1] * v[0]), p[1] + h * (c[0] * u[1] + c[1] * v[1]),
                                     p[2] + h * (c[0] * u[2] + c[1] * v[2])});
                colours.push_back(colour);
                // glTF puts v = 0 at the top of an image, so corner (-1, -1) gets (0, 1) and
                // corner (1, 1) gets (1, 0).
                uvs.push_back({(c[0] + 1) / 2, (1 - c[1]) / 2});
            }
            // Two triangles share the diagonal from corner 0 to corner 2. Their winding faces away
            // from the centre, since u x v is d, so seen from the centre the quad relies on the
            // material's doubleSided.
            for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(base + i);
        }
        // Also reached when all the stars of a set were skipped: the node stays without a mesh,
        // and positions[0] below would not exist.
        if (positions.empty()) continue;
        written += set.stars.size();

        tinygltf::Primitive primitive;
        const int pos = AddGltfAccessor(gltf, target.view(positions.data(), positions.size() * sizeof(Vec3), kVertices),
                                 TINYGLTF_COMPONENT_TYPE_FLOAT, positions.size(), TINYGLTF_TYPE_VEC3);
        // glTF requires bounds for POSITION. They start from a real vertex, as starting from zero
        // would widen the box of a set lying wholly to one side.
        Vec3 lo = positions[0], hi = positions[0];
        for (const Vec3& p : positions)
            for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
        gltf.accessors[static_cast<size_t>(pos)].minValues = {lo[0], lo[1], lo[2]};
        gltf.accessors[static_cast<size_t>(pos)].maxValues = {hi[0], hi[1], hi[2]};
        primitive.attributes["POSITION"] = pos;
        primitive.attributes["COLOR_0"] =
            AddGltfAccessor(gltf, target.view(colours.data(), colours.size() * sizeof(colours[0]), kVertices),
                     TINYGLTF_COMPONENT_TYPE_FLOAT, colours.size(), TINYGLTF_TYPE_VEC4);
        if (set.texture.empty()) {
            primitive.mode = TINYGLTF_MODE_POINTS;
            primitive.material = BackgroundMaterial(gltf);
        } else {
            primitive.mode = TINYGLTF_MODE_TRIANGLES;
            primitive.attributes["TEXCOORD_0"] =
                AddGltfAccessor(gltf, target.view(uvs.data(), uvs.size() * sizeof(Vec2), kVertices),
                         TINYGLTF_COMPONENT_TYPE_FLOAT, uvs.size(), TINYGLTF_TYPE_VEC2);
            primitive.indices = AddGltfAccessor(gltf, target.view(indices.data(), indices.size() * 4, kIndices),
                                         TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, indices.size(), TINYGLTF_TYPE_SCALAR);
            UseExtension(gltf);
            tinygltf::Material m = UnlitMaterial(Cp1252ToUtf8(set.texture));
            m.extras = Value(Value::Object{{"hod", Value(std::string("BGSG"))},
                                           {"texture", Value(Cp1252ToUtf8(set.texture))}});
            gltf.materials.push_back(std::move(m));
            primitive.material = static_cast<int>(gltf.materials.size() - 1);
        }
        tinygltf::Mesh mesh;
        mesh.name = set.name;
        mesh.primitives.push_back(std::move(primitive));
        gltf.meshes.push_back(std::move(mesh));
        gltf.nodes[static_cast<size_t>(node)].mesh = static_cast<int>(gltf.meshes.size() - 1);
    }
    return written;
}

}  // namespace tessary
