/*
 * Collects a glTF document piece by piece and hands it over as the model plus the ordered pieces
 * of its binary chunk. PreparePart() checks and packs a part, possibly on a worker, then
 * AddPrimitive() stores the arrays through View(), which copies small blocks into the first buffer
 * and leaves large ones where they stand. blocks_ records the order of both kinds and binSize_
 * their total length, from which byte offsets come. Finish() has to run before TakeGlb(), which
 * moves the model out; WriteGlb() then writes the result.
 */
#include "export/GltfDocument.h"

#include <algorithm>
#include <cmath>

#include "base/HodError.h"
#include "base/Version.h"
#include "base/WorkPool.h"
#include "export/GltfBackground.h"

namespace tessary::gltf {

std::streamsize OutputFileBuffer::xsputn(const char* s, std::streamsize n) {
    file_.Write(std::string_view(s, static_cast<size_t>(n)));
    return n;
}

// No put area is set up, so characters put singly arrive here one by one. An end-of-file argument
// carries no character and is answered with another value, because returning eof would mean
// failure.
OutputFileBuffer::int_type OutputFileBuffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    file_.Write(std::string_view(&ch, 1));
    return c;
}

GltfDocument::GltfDocument(GltfReport& report) : report_(report) {
    gltf_.buffers.emplace_back();
    gltf_.asset.version = "2.0";
    gltf_.asset.generator = std::string(kProgramName) + " " + std::to_string(kVersionMajor) + "." +
                            std::to_string(kVersionMinor) + "." + std::to_string(kVersionRevision);
}

// extras_ grows in step with the nodes, because Finish() pairs the two by index; a node pushed
// without its extras would break that pairing.
int GltfDocument::NewNode(std::string name, Value::Object extras) {
    tinygltf::Node node;
    node.name = std::move(name);
    gltf_.nodes.push_back(std::move(node));
    extras_.push_back(std::move(extras));
    return static_cast<int>(gltf_.nodes.size() - 1);
}

void GltfDocument::Place(int node, Vec3d t, Quaternion q, Vec3d s, std::string_view what) {
    bool repaired = false;
    for (double& v : t)
        if (!std::isfinite(v)) v = 0, repaired = true;
    for (double& v : s)
        if (!std::isfinite(v)) v = 1, repaired = true;
    const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    // A rotation of length 0 becomes the identity silently, while one that is not finite also
    // leads to the note. Others are scaled to unit length: (0, 0, 0, 2) becomes (0, 0, 0, 1).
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

void GltfDocument::Pad() {
    static const unsigned char kZeros[4] = {};
    // With 10 bytes so far, 2 zeros bring the next view to offset 12, as glTF wants for 4-byte
    // components. The target -1 keeps View() from padding again, which would recurse without end,
    // and from making a buffer view.
    if (binSize_ % 4) View(kZeros, 4 - binSize_ % 4, -1);
}

int GltfDocument::View(const void* data, size_t bytes, int target) {
    std::vector<unsigned char>& bin = gltf_.buffers[0].data;
    if (target >= 0) Pad();
    const auto* p = static_cast<const unsigned char*>(data);
    const size_t at = bin.size();
    bin.insert(bin.end(), p, p + bytes);
    // Neighbouring copies grow one block. Such blocks hold positions within the first buffer
    // rather than pointers, since a later insert may move its bytes.
    if (!blocks_.empty() && !blocks_.back().data)
        blocks_.back().end = bin.size();
    else
        blocks_.push_back({nullptr, at, bin.size()});
    // The offset counts held blocks too, which are not in bin: after 8 copied bytes and a held
    // block of 5000, the next copy starts at 8 in bin but at 5008 in the chunk.
    const size_t offset = binSize_;
    binSize_ += bytes;
    if (target < 0) return -1;  // padding
    tinygltf::BufferView view;
    view.buffer = 0;
    view.byteOffset = offset;
    view.byteLength = bytes;
    view.target = target;
    gltf_.bufferViews.push_back(std::move(view));
    return static_cast<int>(gltf_.bufferViews.size() - 1);
}

int GltfDocument::View(std::shared_ptr<const void> held, const void* data, size_t bytes, int target) {
    // Small blocks are copied: a piece of their own costs more than they do.
    constexpr size_t kCopied = 4096;
    // The copying route pads for itself, and held can be let go on return because the bytes are
    // copied by then.
    if (bytes < kCopied) return View(data, bytes, target);
    Pad();
    // For a held block begin and end just give its length. Its start is the data pointer, which
    // stays good as long as held_ owns the memory.
    blocks_.push_back({static_cast<const unsigned char*>(data), 0, bytes});
    held_.push_back(std::move(held));
    tinygltf::BufferView view;
    view.buffer = 0;
    view.byteOffset = binSize_;
    view.byteLength = bytes;
    view.target = target;
    binSize_ += bytes;
    gltf_.bufferViews.push_back(std::move(view));
    return static_cast<int>(gltf_.bufferViews.size() - 1);
}

int GltfDocument::AddAccessor(int view, int componentType, size_t count, int type) {
    return AddGltfAccessor(gltf_, view, componentType, count, type);
}

std::string PartWhere(const std::string& where, size_t k, size_t count) {
    return count > 1 ? where + ", texture group " + std::to_string(k + 1) : where;
}

void PrepareParts(std::vector<std::vector<Part>>& meshes, const std::vector<std::string>& wheres) {
    // Tasks pay off for many vertices only.
    constexpr size_t kVerticesForTasks = 16384;
    size_t vertices = 0;
    for (const std::vector<Part>& parts : meshes)
        for (const Part& p : parts) vertices += p.positions.size();
    if (vertices < kVerticesForTasks) return;
    TaskGroup tasks;
    for (size_t i = 0; i < meshes.size(); ++i)
        for (size_t k = 0; k < meshes[i].size(); ++k)
            tasks.Run([&meshes, &wheres, i, k] {
                // Each task sets prepared on its own part alone, so the tasks need no lock. They
                // refer to meshes and wheres, which must therefore stay in place until Wait()
                // returns.
                Part& part = meshes[i][k];
                part.prepared = std::make_shared<PreparedPart>(PreparePart(part, PartWhere(wheres[i], k, meshes[i].size())));
            });
    tasks.Wait();
}

// Works on the part alone and not on the document, so it can run on a worker; notes go into the
// result for AddPrimitive() to pass on. The part's arrays are consumed, so a part can be prepared
// once.
PreparedPart PreparePart(Part& part, const std::string& where) {
    PreparedPart out;
    const auto Note = [&](std::string note) { out.notes.push_back(std::move(note)); };
    const size_t n = part.positions.size();
    // Triangles past the vertices or over a position that is not a number go.
    std::vector<uint32_t>& kept = part.indices;
    size_t dropped = 0, to = 0;
    // The kept corners slide down over the dropped ones in the same array: to is at most k, and
    // the three are read before any is written. One or two indices left over at the end are
    // ignored.
    for (size_t k = 0; k + 2 < kept.size(); k += 3) {
        const uint32_t a = kept[k], b = kept[k + 1], c = kept[k + 2];
        if (!KeepTriangle({a, b, c}, n, part.positions)) {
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
    if (kept.empty()) return out;

    // Only the vertices the triangles use, in their order.
    std::vector<uint32_t> map(n, UINT32_MAX);
    // Used vertices are first marked 0, then numbered in order. With five vertices and kept {4, 1,
    // 2}, map ends as {unused, 0, 1, unused, 2}, count as 3 and the indices as {2, 0, 1}.
    for (uint32_t i : kept) map[i] = 0;
    uint32_t count = 0;
    for (uint32_t& m : map)
        if (m == 0) m = count++;
    for (uint32_t& i : kept) i = map[i];

    // An array whose length differs from that of the positions cannot be matched to vertices and
    // is left out whole.
    const bool hasNormals = part.normals.size() == n;
    const bool hasUvs = part.uvs.size() == n;
    const bool hasColours = part.colours.size() == n;
    std::vector<Vec3>& positions = out.positions;
    std::vector<Vec3>& normals = out.normals;
    std::vector<Vec2>& uvs = out.uvs;
    std::vector<std::array<float, 4>>& colours = out.colours;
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
            // Doubles keep very large or small components from overflowing or vanishing when
            // squared: 1e30 fits a float, its square does not.
            const double length = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
            if (!std::isfinite(length) || length < 1e-12) {
                bad[i] = true;
                ++repaired;
                continue;
            }
            for (float& c : v) c = static_cast<float>(c / length);
        }
        if (repaired > 0) {
            // The first triangle with a usable area gives its bad corners their normal, and
            // clearing bad keeps later triangles from changing it. For (0, 0, 0), (1, 0, 0), (0,
            // 1, 0) the cross product gives (0, 0, 1).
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
            // What is still bad belongs to triangles with next to no area, which have no direction
            // to offer; a fixed unit vector keeps the normals at the length glTF wants.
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

    out.count = count;
    out.hasNormals = hasNormals;
    out.hasUvs = hasUvs;
    out.hasColours = hasColours;
    out.indices = std::move(kept);
    out.material = part.material;
    out.triangles = true;
    return out;
}

std::optional<tinygltf::Primitive> GltfDocument::AddPrimitive(Part& part, const std::string& where,
                                                             const std::function<int(int32_t)>& materialFor) {
    if (!part.prepared) part.prepared = std::make_shared<PreparedPart>(PreparePart(part, where));
    PreparedPart& prepared = *part.prepared;
    // Notes are passed on here rather than by the tasks, so they come in the order the parts are
    // added and workers do not touch report_.
    for (std::string& note : prepared.notes) Note(std::move(note));
    if (!prepared.triangles) return std::nullopt;
    std::vector<Vec3>& positions = prepared.positions;
    std::vector<Vec3>& normals = prepared.normals;
    std::vector<Vec2>& uvs = prepared.uvs;
    std::vector<std::array<float, 4>>& colours = prepared.colours;
    std::vector<uint32_t>& kept = prepared.indices;
    const uint32_t count = prepared.count;
    const bool hasNormals = prepared.hasNormals, hasUvs = prepared.hasUvs, hasColours = prepared.hasColours;

    tinygltf::Primitive primitive;
    primitive.mode = TINYGLTF_MODE_TRIANGLES;
    // The arrays go into the binary chunk as they are, without a copy.
    {
        // The bounds must be read before the positions are moved into View(); glTF requires them
        // for POSITION.
        Vec3 lo = positions[0], hi = positions[0];
        for (const Vec3& p : positions)
            for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
        const int a = AddAccessor(View(std::move(positions), kArrayBuffer), TINYGLTF_COMPONENT_TYPE_FLOAT, count,
                                  TINYGLTF_TYPE_VEC3);
        gltf_.accessors[static_cast<size_t>(a)].minValues = {lo[0], lo[1], lo[2]};
        gltf_.accessors[static_cast<size_t>(a)].maxValues = {hi[0], hi[1], hi[2]};
        primitive.attributes["POSITION"] = a;
    }
    if (hasNormals)
        primitive.attributes["NORMAL"] = AddAccessor(View(std::move(normals), kArrayBuffer),
                                                     TINYGLTF_COMPONENT_TYPE_FLOAT, count, TINYGLTF_TYPE_VEC3);
    if (hasUvs)
        primitive.attributes["TEXCOORD_0"] = AddAccessor(View(std::move(uvs), kArrayBuffer),
                                                         TINYGLTF_COMPONENT_TYPE_FLOAT, count, TINYGLTF_TYPE_VEC2);
    if (hasColours)
        primitive.attributes["COLOR_0"] = AddAccessor(View(std::move(colours), kArrayBuffer),
                                                      TINYGLTF_COMPONENT_TYPE_FLOAT, count, TINYGLTF_TYPE_VEC4);
    const size_t corners = kept.size();
    report_.triangles += corners / 3;
    // 65535 stands for a restart in 16-bit indices: it is never an index.
    if (count <= 65535) {
        std::vector<uint16_t> shorts(kept.begin(), kept.end());
        primitive.indices = AddAccessor(View(std::move(shorts), kElementArrayBuffer),
                                        TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, corners, TINYGLTF_TYPE_SCALAR);
    } else {
        primitive.indices = AddAccessor(View(std::move(kept), kElementArrayBuffer),
                                        TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, corners, TINYGLTF_TYPE_SCALAR);
    }
    if (prepared.material >= 0) primitive.material = materialFor(prepared.material);
    // The arrays have been moved out by now, so the part cannot be added a second time.
    part.prepared.reset();
    return primitive;
}

bool GltfDocument::AddMesh(int node, const std::string& name, std::vector<Part>& parts, const std::string& where,
                           const std::function<int(int32_t)>& materialFor) {
    tinygltf::Mesh mesh;
    mesh.name = name;
    for (size_t k = 0; k < parts.size(); ++k) {
        if (auto primitive = AddPrimitive(parts[k], PartWhere(where, k, parts.size()), materialFor))
            mesh.primitives.push_back(std::move(*primitive));
    }
    if (mesh.primitives.empty()) {
        Note("glTF: " + where + " has no triangles: written as an empty node");
        return false;
    }
    gltf_.meshes.push_back(std::move(mesh));
    gltf_.nodes[static_cast<size_t>(node)].mesh = static_cast<int>(gltf_.meshes.size() - 1);
    return true;
}

// The images go in without their alpha: the materials are opaque, and the
// game's textures keep masks there (Blender's importer would blacken the
// colour where such a mask is 0). The texture files keep it.
int GltfDocument::AddImage(std::shared_ptr<const std::string> png, const std::string& name, Value::Object extras) {
    tinygltf::Image i;
    i.name = name;
    i.mimeType = "image/png";
    // Bound before png is moved, because the order in which the arguments below are set up is not
    // fixed and png may already be empty when data() is called.
    const std::string& bytes = *png;
    i.bufferView = View(std::move(png), bytes.data(), bytes.size(), 0);
    i.extras = Value(std::move(extras));
    gltf_.images.push_back(std::move(i));
    tinygltf::Texture texture;
    texture.name = name;
    texture.source = static_cast<int>(gltf_.images.size() - 1);
    gltf_.textures.push_back(std::move(texture));
    ++report_.images;
    return static_cast<int>(gltf_.textures.size() - 1);
}

void GltfDocument::Finish() {
    for (size_t i = 0; i < gltf_.nodes.size(); ++i)
        if (!extras_[i].empty()) gltf_.nodes[i].extras = Value(std::move(extras_[i]));
    // glTF has no buffers of length 0, so a document without binary data goes without one.
    if (binSize_ == 0) gltf_.buffers.clear();
    report_.nodes = gltf_.nodes.size();
    report_.meshes = gltf_.meshes.size();
    // The binary chunk's length is a 32-bit number.
    if (binSize_ > 0xFFFF0000u)
        throw HodError("the model's " + std::to_string(binSize_) + " bytes of buffers are more than a .glb file holds",
                       -1);
}

GlbDocument GltfDocument::TakeGlb() {
    GlbDocument glb;
    // The first buffer's bytes stay where they are as the model moves.
    glb.gltf = std::move(gltf_);
    // Taken after the move, from the model that now owns the buffer. Finish() may have removed
    // that buffer, hence the null.
    const unsigned char* own = glb.gltf.buffers.empty() ? nullptr : glb.gltf.buffers[0].data.data();
    // The pieces in block order reproduce the offsets that View() gave out, as long as the first
    // buffer does not grow afterwards.
    for (const Block& b : blocks_)
        glb.bin.emplace_back(reinterpret_cast<const char*>(b.data ? b.data : own + b.begin), b.end - b.begin);
    // The owners travel with the pieces that point into their memory; dropping them before the
    // file is written would leave those pieces dangling.
    glb.held = std::move(held_);
    blocks_.clear();
    binSize_ = 0;
    return glb;
}

// A false result from the writer becomes an exception, so callers have no return value to check.
void WriteGlb(const GlbDocument& glb, std::ostream& out) {
    if (!WriteGlbStreaming(glb, out)) throw HodError("the glTF writer failed", -1);
}

}  // namespace tessary::gltf
