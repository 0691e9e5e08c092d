/*
 * Turns OBJ text and glTF files into one flat MeshData and builds the edit that puts such a mesh
 * in place of a model's mesh level. Both readers give the same shape: positions, normals and
 * texture coordinates in parallel arrays, with triangles that index all three at once.
 * ReplaceMeshLevel leaves the model as it is: it packs vertices and indexes into one new buffer,
 * points a copied mesh record at it and returns both as changes for ApplyEdit. Input that does not
 * fit is refused with an EditError before an edit exists.
 */
#include "edit/MeshFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>

#include "base/Text.h"
#include "import/GltfScene.h"
#include "readers/MeshVertices.h"

namespace tessary {

namespace {

// The highest index is then 65,535, the largest that the two bytes written for each index in
// ReplaceMeshLevel can hold.
constexpr size_t kMostVertices = 65536;

// Reads `count` numbers after the line's keyword.
template <size_t N>
std::array<float, N> Numbers(std::istringstream& in, const std::string& where) {
    // Words after the Nth are left unread, so "v 1 2 3 0.5" gives 1, 2, 3 and no error.
    std::array<float, N> v{};
    for (float& f : v) {
        std::string word;
        if (!(in >> word)) throw EditError(where + ": a number is missing.");
        double d = 0;
        const auto r = std::from_chars(word.data(), word.data() + word.size(), d);
        // from_chars stops at the first character it cannot use, so the end must be compared as
        // well: "1.5x" would otherwise pass as 1.5. It also reads "inf" and "nan", which isfinite
        // refuses. The bound of 3.0e38 keeps the cast below inside a float's range, which ends
        // near 3.4e38.
        if (r.ec != std::errc() || r.ptr != word.data() + word.size() || !std::isfinite(d) ||
            std::fabs(d) > 3.0e38)
            throw EditError(where + ": \"" + word + "\" is not a number.");
        f = static_cast<float>(d);
    }
    return v;
}

// A corner's number (1-based, or counted back from the end when negative) as an index.
size_t Corner(std::string_view text, size_t count, const std::string& where) {
    // With 8 values given so far, "3" becomes index 2 and "-1" becomes 7, while "9" and "-9" fall
    // outside and are refused. The count is the one reached at this line, so a face cannot name a
    // value that comes later in the text.
    long n = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || n == 0)
        throw EditError(where + ": \"" + std::string(text) + "\" is no corner's number.");
    const long index = n > 0 ? n - 1 : static_cast<long>(count) + n;
    if (index < 0 || static_cast<size_t>(index) >= count)
        throw EditError(where + ": corner " + std::string(text) + " names none of the " + std::to_string(count) + " given before it.");
    return static_cast<size_t>(index);
}

}  // namespace

MeshData ParseObjMesh(std::string_view text, const std::string& name) {
    std::vector<std::array<float, 3>> v, vn;
    std::vector<std::array<float, 2>> vt;
    // OBJ numbers positions, texture coordinates and normals apart, but MeshData has one index for
    // the three. Each distinct triple therefore becomes one vertex: "1/1/1" and "1/2/1" make two
    // vertices at the same place, and a second "1/1/1" uses the first again.
    std::map<std::tuple<size_t, size_t, size_t>, uint32_t> vertices;
    MeshData mesh;
    std::istringstream lines{std::string(text)};
    size_t number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        const std::string where = name + ", line " + std::to_string(number);
        std::istringstream in(line);
        std::string key;
        // Reading the word skips white space, the carriage return of a CRLF line included, so
        // blank lines end here. Keywords without a branch below are passed over without an error.
        if (!(in >> key) || key[0] == '#') continue;
        if (key == "v") {
            v.push_back(Numbers<3>(in, where));
        } else if (key == "vn") {
            vn.push_back(Numbers<3>(in, where));
        } else if (key == "vt") {
            const std::array<float, 2> uv = Numbers<2>(in, where);
            vt.push_back({uv[0], 1.0f - uv[1]});
        } else if (key == "f") {
            std::vector<uint32_t> corners;
            for (std::string word; in >> word;) {
                std::string_view parts[3];
                size_t at = 0, k = 0;
                // Splits at the slashes: "5/2/7" fills three parts, "5//7" leaves the middle one
                // empty and "5" the last two. The parts are views into word, so they are good for
                // this round of the loop only.
                for (; k < 3; ++k) {
                    const size_t slash = word.find('/', at);
                    parts[k] = std::string_view(word).substr(at, slash == std::string::npos ? std::string::npos : slash - at);
                    if (slash == std::string::npos) break;
                    at = slash + 1;
                }
                const size_t p = Corner(parts[0], v.size(), where);
                // SIZE_MAX stands for a part not given. Corner cannot return it, so in the map a
                // bare "5" stays apart from "5/1".
                const size_t t = parts[1].empty() ? SIZE_MAX : Corner(parts[1], vt.size(), where);
                const size_t n = parts[2].empty() ? SIZE_MAX : Corner(parts[2], vn.size(), where);
                // The index offered is the number of vertices so far. It is right only because a
                // new key is followed by one push to each of the three arrays.
                const auto [it, added] = vertices.try_emplace({p, t, n}, static_cast<uint32_t>(mesh.positions.size()));
                if (added) {
                    if (mesh.positions.size() >= kMostVertices)
                        throw EditError(name + " has more than 65,536 vertices; a texture group holds at most that many.");
                    mesh.positions.push_back(v[p]);
                    mesh.uvs.push_back(t == SIZE_MAX ? std::array<float, 2>{0, 0} : vt[t]);
                    // A corner without a normal gets +z; unlike ReadGltfMesh, nothing is worked
                    // out from the triangles here.
                    mesh.normals.push_back(n == SIZE_MAX ? std::array<float, 3>{0, 0, 1} : vn[n]);
                }
                corners.push_back(it->second);
            }
            if (corners.size() < 3) throw EditError(where + ": a face has fewer than three corners.");
            // Corners a, b, c, d give a b c and a c d, so each triangle keeps the face's direction
            // round its edge.
            for (size_t k = 2; k < corners.size(); ++k) mesh.triangles.push_back({corners[0], corners[k - 1], corners[k]});
        }
    }
    if (mesh.triangles.empty()) throw EditError(name + " holds no face.");
    return mesh;
}

MeshData ReadObjMesh(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    std::error_code ec;
    // Asking for the size first reports a missing file with the system's own reason, and refuses
    // an oversized one before it is held in memory.
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) throw EditError(name + " cannot be read: " + ec.message() + ".");
    if (size > 256u * 1024 * 1024) throw EditError(name + " is too large for a mesh of 65,536 vertices.");
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // This catches a file that did not open. An empty file sets the fail bit of text, not of in,
    // so it goes on to ParseObjMesh, which says that it holds no face.
    if (!in) throw EditError(name + " cannot be read.");
    return ParseObjMesh(text.str(), name);
}

namespace {

// A mesh of a glTF file as GltfMeshNames lists it.
struct GltfChoice {
    std::string name;
    int mesh = -1;
};

// The order of this list is what a choice number means, for GltfMeshNames and ReadGltfMesh alike.
// Changing the order or leaving entries out here changes which mesh a number picks.
std::vector<GltfChoice> GltfChoices(const Scene& scene) {
    std::vector<GltfChoice> choices;
    std::vector<bool> held(scene.gltf.meshes.size(), false);
    for (size_t n = 0; n < scene.nodes.size(); ++n) {
        const SceneNode& node = scene.nodes[n];
        // Nodes without a mesh, and those whose number lies beyond the mesh table, give no choice;
        // this also keeps the two lookups below in range.
        if (node.mesh < 0 || static_cast<size_t>(node.mesh) >= held.size()) continue;
        held[static_cast<size_t>(node.mesh)] = true;
        const std::string& mesh = scene.gltf.meshes[static_cast<size_t>(node.mesh)].name;
        std::string name = node.name.empty() ? "node " + std::to_string(n) : node.name;
        // An unnamed node 4 that holds mesh "Hull" comes out as "node 4 (mesh Hull)".
        if (!mesh.empty() && mesh != node.name) name += " (mesh " + mesh + ")";
        choices.push_back({std::move(name), node.mesh});
    }
    for (size_t m = 0; m < held.size(); ++m)
        if (!held[m]) {
            const std::string& mesh = scene.gltf.meshes[m].name;
            choices.push_back({mesh.empty() ? "mesh " + std::to_string(m) : mesh, static_cast<int>(m)});
        }
    // Nodes that all hold one mesh give one choice: their transforms are left out.
    if (std::all_of(choices.begin(), choices.end(), [&](const GltfChoice& c) { return c.mesh == choices.front().mesh; }))
        choices.resize(std::min<size_t>(choices.size(), 1));
    // An empty list gets through the test above: all_of is true without calling the lambda, so
    // front() is not reached, and ReadGltf reports the lack of meshes.
    return choices;
}

Scene ReadGltf(const std::filesystem::path& path, std::vector<GltfChoice>& choices) {
    // The file is read whole, its buffers and images with it.
    std::error_code ec;
    // A failure to get the size is not reported here; ReadScene is left to meet the same file.
    if (const auto size = std::filesystem::file_size(path, ec); !ec && size > (uintmax_t{1} << 30))
        throw EditError(path.filename().string() + " is larger than 1 GB; a file for one mesh level is read whole and may be at most that.");
    std::vector<std::string> problems, notes;
    Scene scene = ReadScene(path, problems, notes);
    choices = GltfChoices(scene);
    // Problems of images and nodes do not touch the meshes; a file that did
    // not read has none.
    if (choices.empty() && !problems.empty()) throw EditError(problems.front() + ".");
    if (choices.empty()) throw EditError(path.filename().string() + " holds no mesh.");
    return scene;
}

}  // namespace

std::vector<std::string> GltfMeshNames(const std::filesystem::path& path) {
    std::vector<GltfChoice> choices;
    ReadGltf(path, choices);
    std::vector<std::string> names;
    for (GltfChoice& c : choices) names.push_back(std::move(c.name));
    return names;
}

MeshData ReadGltfMesh(const std::filesystem::path& path, size_t choice) {
    std::vector<GltfChoice> choices;
    // The list is made anew from the file, so choice picks the mesh that GltfMeshNames showed only
    // while the file stays the same between the two calls.
    Scene scene = ReadGltf(path, choices);
    if (choice >= choices.size())
        throw EditError(path.filename().string() + " holds " + std::to_string(choices.size()) + " meshes, not " +
                        std::to_string(choice + 1) + ".");
    const std::string what = "Mesh \"" + choices[choice].name + "\" of " + path.filename().string();
    // Fresh lists, so that what is reported concerns this mesh alone. One problem is enough to
    // refuse it, whereas problems from loading the file are let pass once it has a mesh to offer.
    std::vector<std::string> problems, notes;
    const SceneMesh& mesh = ReadMesh(scene, choices[choice].mesh, problems, notes);
    if (!problems.empty()) throw EditError(what + " cannot be read: " + problems.front() + ".");
    MeshData data;
    // Runs parallel to data.positions and is true where the primitive gave no normal. Only those
    // vertices are summed and scaled below, so normals from the file stay as read.
    std::vector<bool> madeNormal;
    for (const ScenePrimitive& p : mesh.primitives) {
        // Only the vertices the triangles use, in the order they are first used.
        std::vector<uint32_t> map(p.positions.size(), UINT32_MAX);
        // Indexes 5, 9, 7 at the start of the first primitive become 0, 1, 2, and vertices no
        // triangle names are not copied. The bound k + 2 leaves out one or two indexes at the end
        // that make no triangle. The map begins anew for each primitive, as each numbers its own
        // vertices.
        for (size_t k = 0; k + 2 < p.indices.size(); k += 3) {
            std::array<uint32_t, 3> t{};
            for (size_t j = 0; j < 3; ++j) {
                const uint32_t i = p.indices[k + j];
                if (map[i] == UINT32_MAX) {
                    if (data.positions.size() >= kMostVertices)
                        throw EditError(what + " has more than 65,536 vertices, more than a level's 16-bit indexes reach.");
                    map[i] = static_cast<uint32_t>(data.positions.size());
                    data.positions.push_back(p.positions[i]);
                    // Normals count only when there is one for each position; a list of another
                    // length is taken as absent. Texture coordinates follow the same rule.
                    const bool hasNormal = p.normals.size() == p.positions.size();
                    data.normals.push_back(hasNormal ? p.normals[i] : Vec3{0, 0, 0});
                    madeNormal.push_back(!hasNormal);
                    data.uvs.push_back(p.uvs.size() == p.positions.size() ? p.uvs[i] : Vec2{0, 0});
                }
                t[j] = map[i];
            }
            data.triangles.push_back(t);
        }
    }
    if (data.triangles.empty()) throw EditError(what + " holds no triangles.");
    // A mesh without normals is shaded by its triangles': each vertex takes
    // the sum of the triangles' around it (larger ones count more).
    for (const auto& t : data.triangles) {
        const Vec3& a = data.positions[t[0]];
        const Vec3& b = data.positions[t[1]];
        const Vec3& c = data.positions[t[2]];
        const Vec3 u{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        // The cross product's length is twice the triangle's area, which gives the weighting
        // without further work. With u = (1, 0, 0) and v = (0, 1, 0) it is (0, 0, 1).
        const Vec3 n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        for (const uint32_t i : t)
            if (madeNormal[i])
                for (size_t k = 0; k < 3; ++k) data.normals[i][k] += n[k];
    }
    for (size_t i = 0; i < data.normals.size(); ++i) {
        if (!madeNormal[i]) continue;
        Vec3& n = data.normals[i];
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // Triangles without area, or ones that cancel out, leave a length of 0, and huge ones can
        // make it infinite. Dividing by either would give no usable direction, so the vertex takes
        // +z.
        n = length > 0 && std::isfinite(length) ? Vec3{n[0] / length, n[1] / length, n[2] / length} : Vec3{0, 0, 1};
    }
    return data;
}

ModelEdit ReplaceMeshLevel(const HodModel& model, size_t mesh, size_t level, const MeshData& data) {
    const auto& table = model.meshes.MULT;
    if (mesh >= table.size()) throw EditError("The model has no mesh " + std::to_string(mesh + 1) + ".");
    const MULTRecord& old = table[mesh];
    if (level >= old.BMSH.size())
        throw EditError("Mesh \"" + Cp1252ToUtf8(old.sMULTName) + "\" has no level " + std::to_string(level) + ".");
    const BMSHRecord& oldLevel = old.BMSH[level];
    if (oldLevel.groups.empty()) throw EditError("Level " + std::to_string(level) + " of mesh \"" + Cp1252ToUtf8(old.sMULTName) + "\" has no texture group to follow.");
    const size_t n = data.positions.size();
    if (n == 0 || n > kMostVertices || data.normals.size() != n || data.uvs.size() != n)
        throw EditError("The mesh has " + std::to_string(n) + " vertices; a texture group holds 1 to 65,536, each with its normal and texture coordinates.");
    // The new group is patterned on this one alone; what the level's other groups hold goes with
    // them when the list is replaced.
    const TextureGroupRecord& first = oldLevel.groups.front();
    const int64_t size = MeshVertexSize(first.nUnknown);
    // Ten floats of 4 bytes are written for each vertex: position and 1, normal and 0, then u and
    // v. A format under 40 bytes has no room for them, and size - 40 below would turn into a huge
    // count.
    if (size < 40) throw EditError("The level's vertex format " + std::to_string(first.nUnknown) + " is not one a mesh can be written in.");
    // One buffer takes the vertices and then the indexes. The spans into it are made only after
    // the last byte is added, since growth could move the bytes.
    auto bytes = std::make_shared<Bytes>();
    bytes->reserve(n * static_cast<size_t>(size) + data.triangles.size() * 6);
    auto put = [&](float f) {
        uint8_t b[4];
        std::memcpy(b, &f, 4);
        bytes->insert(bytes->end(), b, b + 4);
    };
    for (size_t i = 0; i < n; ++i) {
        for (const float f : {data.positions[i][0], data.positions[i][1], data.positions[i][2], 1.0f, data.normals[i][0],
                              data.normals[i][1], data.normals[i][2], 0.0f, data.uvs[i][0], data.uvs[i][1]}) {
            if (!std::isfinite(f)) throw EditError("Vertex " + std::to_string(i + 1) + " of the mesh holds a value that is not a number.");
            put(f);
        }
        bytes->insert(bytes->end(), static_cast<size_t>(size - 40), 0);  // the wider formats' tangent and binormal
    }
    const size_t vertexBytes = bytes->size();
    uint32_t largest = 0;
    for (const auto& t : data.triangles)
        for (const uint32_t c : t) {
            // As n is at most 65,536, an index that passes fits in two bytes. Index 258 (0x0102)
            // is written as 02, then 01.
            if (c >= n) throw EditError("A triangle of the mesh names vertex " + std::to_string(c + 1) + " of " + std::to_string(n) + ".");
            largest = std::max(largest, c);
            bytes->push_back(static_cast<uint8_t>(c));
            bytes->push_back(static_cast<uint8_t>(c >> 8));
        }
    // Keeps the count stored in nNumIndexes within a signed 32-bit number.
    if (data.triangles.size() * 3 > static_cast<size_t>(INT32_MAX)) throw EditError("The mesh has too many triangles.");
    MULTRecord next = old;
    BMSHRecord& l = next.BMSH[level];
    TextureGroupRecord group;
    group.nTexture = first.nTexture;
    group.nMaterial = first.nMaterial;
    group.nUnknown = first.nUnknown;
    group.nNumVertices = static_cast<int32_t>(n);
    group.Vertices = MeshVertexRecords(std::span<const uint8_t>(bytes->data(), vertexBytes), static_cast<size_t>(size));
    IndexGroup indexes;
    indexes.nType = first.indexGroups.empty() ? 0x202 : first.indexGroups.front().nType;
    indexes.nNumIndexes = static_cast<int32_t>(data.triangles.size() * 3);
    indexes.indexBytes = std::span<const uint8_t>(bytes->data() + vertexBytes, bytes->size() - vertexBytes);
    group.nIndexGroups = 1;
    group.indexGroups.push_back(indexes);
    group.nMaxIndex = static_cast<int32_t>(largest);
    l.groups.assign(1, std::move(group));
    l.nTextureGroups = 1;
    // The change swaps the whole list, so it starts from the buffers the model already holds;
    // other records may point into those.
    std::vector<SharedBytes> made = model.madeBytes;
    // This moves the pointer, not the bytes it owns, so the group's spans stay good.
    made.push_back(std::move(bytes));
    ModelEdit edit;
    edit.name = "Replace level " + std::to_string(level) + " of mesh \"" + Cp1252ToUtf8(old.sMULTName) + "\"";
    // The buffer goes in before the record that points at it. ApplyEdit reverses the order for the
    // undo, which takes the record out before the buffer.
    edit.changes.push_back({EditTarget::MadeBytes, 0, 0, std::move(made)});
    edit.changes.push_back({EditTarget::Mesh, mesh, 0, std::move(next)});
    return edit;
}

}  // namespace tessary
