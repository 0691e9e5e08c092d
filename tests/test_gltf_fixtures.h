/*
 * Builds small HOD models in memory, runs them through the loader and reads the exported .glb back
 * for checking. The writer functions append chunks to a HodBuilder, ShipModel arranges them into a
 * whole file, and LoadBytes hands the result to LoadHOD with the options a test asks for. ParseGlb
 * then fills a Glb, whose methods find nodes by name, compose their transforms up the parent chain
 * and copy accessor data out of the buffer.
 */
#pragma once

// Fixtures of the glTF tests, written field by field with the byte builder,
// and the .glb files read back through tinygltf's own reader.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "export/GltfExport.h"
#include "export/GltfLibrary.h"
#include "tests/TestSupport.h"
#include "tests/test_meshes_fixtures.h"

namespace tessary::test {

// ---- HOD pieces

struct JointSpec {
    std::string name;
    std::string parent;
    std::array<float, 3> offset{};
    std::array<float, 3> rotation{};
    // Third triple in a brace initialiser but fourth in the record, because WriteJoints puts scale
    // ahead of it.
    std::array<float, 3> orientation{};  // the record's fourth triple
    std::array<float, 3> scale{1, 1, 1};
};

inline void WriteJoints(HodBuilder& d, const std::vector<JointSpec>& joints) {
    d.Chunk("HIER", [&](HodBuilder& h) {
        h.Long(static_cast<int32_t>(joints.size()));
        for (const JointSpec& j : joints) {
            h.Name(j.name);
            // A root joint gets a zero long where the others have their parent's name.
            if (j.parent.empty())
                h.Long(0);
            else
                h.Name(j.parent);
            for (const auto& t : {j.offset, j.rotation, j.scale, j.orientation}) h.Floats({t[0], t[1], t[2]});
            h.Byte(1).Byte(1).Byte(1);
        }
    });
}

// Writes the 64 bits as two longs, the low half first: 1.0 has the bits 0x3FF0000000000000 and
// goes out as 0, then 0x3FF00000.
inline void Double(HodBuilder& b, double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    b.Long(static_cast<int32_t>(bits & 0xFFFFFFFFu)).Long(static_cast<int32_t>(bits >> 32));
}

// FORM MRKR with its HEAD: the first value, the position and the rotation.
inline void WriteMarker(HodBuilder& b, std::string_view name, std::string_view parent, std::array<double, 3> position,
                        std::array<double, 3> rotation) {
    b.Typed("FORM", "MRKR", [&](HodBuilder& m) {
        m.Typed("NRML", "HEAD", [&](HodBuilder& h) {
            h.LongBE(1).Name(name).Name(parent);
            Double(h, 0);
            for (double d : position) Double(h, d);
            for (double d : rotation) Double(h, d);
        });
    });
}

struct PathPointSpec {
    std::array<float, 3> position;
    std::array<float, 3> angle;
};

// A DOCK chunk with one path of nine values per point.
inline void WriteDockPath(HodBuilder& b, std::string_view name, std::string_view attach,
                          const std::vector<PathPointSpec>& points) {
    b.Chunk("DOCK", [&](HodBuilder& c) {
        c.Long(1);
        c.Name(name).Name(attach);
        c.Long(6).Long(9).Long(1).Long(0).Long(0);  // nUnknown1..5
        c.Name("Fighter");                           // sCanDockList
        c.Long(0).Name("");                          // nUnknown6, sShareList
        c.Long(static_cast<int32_t>(points.size()));
        for (const PathPointSpec& p : points) {
            c.Floats({p.position[0], p.position[1], p.position[2]}).Floats({p.angle[0], p.angle[1], p.angle[2]});
            for (int v = 0; v < 9; ++v) c.Long(v);
        }
    });
}

// An NRML NAVL chunk of one light.
inline void WriteNavLight(HodBuilder& b, std::string_view name, std::array<float, 4> colour) {
    b.Typed("NRML", "NAVL", [&](HodBuilder& c) {
        c.LongBE(3).Long(1);
        c.Name(name).Long(0).Floats({5, 0, 0.25f}).Name("default");
        c.Floats({colour[0], colour[1], colour[2], colour[3]}).Float(0).Short(257);
    });
}

inline void WriteEngineShape(HodBuilder& b, std::string_view name, std::string_view parent,
                             const std::vector<std::vector<std::array<float, 3>>>& groups) {
    b.Chunk("ETSH", [&](HodBuilder& c) {
        c.Name(name).Name(parent);
        // No count of groups is written; each group opens with the number of its own points, and
        // an empty group is a lone zero.
        for (const auto& g : groups) {
            c.Long(static_cast<int32_t>(g.size()));
            for (const auto& p : g) c.Floats({p[0], p[1], p[2]});
        }
    });
}

inline void WriteEngineBurn(HodBuilder& b, std::string_view name, std::string_view parent,
                            const std::vector<std::array<float, 3>>& points) {
    b.Chunk("BURN", [&](HodBuilder& c) {
        c.Name(name).Name(parent);
        c.Long(static_cast<int32_t>(points.size())).Long(1);
        for (const auto& p : points) c.Floats({p[0], p[1], p[2]});
    });
}

// A whole model: FORM HVMD holding `hvmd`, FORM DTRM with the joints and
// `dtrm`, FORM INFO.
inline HodBuilder ShipModel(const HodBuilder::Body& hvmd, const std::vector<JointSpec>& joints,
                            const HodBuilder::Body& dtrm = [](HodBuilder&) {}) {
    HodBuilder b;
    b.Start();
    hvmd(b);
    // HVMD has to be closed before DTRM begins, or the joints would land inside it instead of
    // beside it.
    b.EndHVMD();
    b.Typed("FORM", "DTRM", [&](HodBuilder& d) {
        WriteJoints(d, joints);
        dtrm(d);
    });
    b.Typed("FORM", "INFO", [](HodBuilder& f) { f.Chunk("OWNR", [](HodBuilder& o) { o.Name("Tester"); }); });
    return b;
}

// A 4 x 4 8888 texture of one colour, stored R G B A.
inline void AddSolid8888(HodBuilder& h, const std::string& name, std::array<uint8_t, 4> rgba) {
    h.Chunk("LMIP", [&](HodBuilder& c) {
        // The size given here has to agree with the loop below: 16 pixels of 4 bytes, 64 bytes in
        // all.
        c.Name(name).Id("8888").Long(1).Long(4).Long(4);
        for (int i = 0; i < 16; ++i)
            for (uint8_t v : rgba) c.Byte(v);
    });
}

// A material "Paint" with the 8888 texture paint[0]; level 0 has meshes on
// two joints, level 1 on one; a glow mesh of each level; a marker.
inline HodBuilder TwoLevelModel() {
    // A right triangle in the plane z = 0 with normals along +z. The meshes and glows all use it,
    // so each of them counts one triangle per level.
    const V a{0, 0, 0, 0, 0, 1, 0, 0}, b{1, 0, 0, 0, 0, 1, 1, 0}, c{0, 1, 0, 0, 0, 1, 0, 1};
    const TexGroup one{0, 0x1B, {a, b, c}, {{kTriangleList, {0, 1, 2}}}};
    return ShipModel(
        [&](HodBuilder& h) {
            h.Typed("NRML", "STAT", [](HodBuilder& m) {
                m.Long(0).Name("Paint").Name("ship").Long(1);
                m.Long(5).Long(4).Long(0).Name("$diffuse");
            });
            AddSolid8888(h, "x/paint.psd[0]", {10, 20, 30, 255});
            // The hull is present at both levels and the gun at level 0 alone, which lets a test
            // tell one level from all of them.
            WriteMULT(h, "Root", {{0, {one}}, {1, {one}}}, "hull");
            WriteMULT(h, "Gun", {{0, {one}}}, "gun");
        },
        {{"Root", ""}, {"Gun", "Root", {0, 1, 2}}},
        [&](HodBuilder& d) {
            for (const auto& [name, level] : {std::pair{"Glow0", 0}, std::pair{"Glow1", 1}})
                d.Typed("FORM", "GLOW", [&](HodBuilder& f) {
                    f.Typed("NRML", "INFO", [&](HodBuilder& i) { i.LongBE(1000).Name(name).Name("Gun").Long(level); });
                    f.Typed("NRML", "BMSH", [&](HodBuilder& m) {
                        m.LongBE(1400).Long(0).Long(1).Long(0).Long(0x1B).Long(3);
                        for (const V& v : {a, b, c}) WriteVertex(m, v);
                        m.Short(1).Short(0x202).Short(0).Long(3).Short(0).Short(1).Short(2);
                    });
                });
            // Gun sits at (0, 1, 2) under an unmoved Root, so the marker's place adds up to (1, 3,
            // 5) in the model's own axes.
            WriteMarker(d, "marker1", "Gun", {1, 2, 3}, {0, 0, 0});
        });
}

inline void TwoLevelModelFile(const std::filesystem::path& path) {
    const HodBuilder b = TwoLevelModel();
    b.WriteTo(path);
    SaveFixtureCopy(b);
}

// A load of the builder's bytes as NAME in `dir`, its files written there.
inline Loaded LoadBytes(const HodBuilder& b, const TempDir& dir, const LoadOptions& options,
                        const std::string& name = "fixture.hod") {
    Loaded l;
    l.hodPath = dir / name;
    LoadRequest request;
    request.hodPath = l.hodPath.string();
    // The bytes are copied, so the builder need not outlive the load. No output folder is set, and
    // the files go by hodPath: bad.hod in dir gives bad.glb beside it.
    request.bytes = std::make_shared<const Bytes>(b.Bytes().begin(), b.Bytes().end());
    l.outcome = LoadHOD(request, options, l.sink);
    return l;
}

// The text is a level number, or "all" for every level; the remaining options keep their defaults.
inline LoadOptions GltfOnly(std::string lod = "0") {
    LoadOptions o;
    o.extractGltf = true;
    o.SetLodText(std::move(lod));
    return o;
}

// ---- The .glb read back

using Matrix = std::array<double, 16>;  // column-major, as glTF's

// The product a * b, which applies b first and a second. Element (row, col) lies at col * 4 + row,
// so a translation occupies 12, 13 and 14.
inline Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix r{};
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            for (int k = 0; k < 4; ++k) r[col * 4 + row] += a[k * 4 + row] * b[col * 4 + k];
    return r;
}

struct Glb {
    tinygltf::Model m;

    int Node(std::string_view name) const {
        for (size_t i = 0; i < m.nodes.size(); ++i)
            if (m.nodes[i].name == name) return static_cast<int>(i);
        return -1;
    }
    // Nodes list only their children, so the parent is found by searching them all; -1 means a
    // root.
    int Parent(int node) const {
        for (size_t i = 0; i < m.nodes.size(); ++i)
            for (int c : m.nodes[i].children)
                if (c == node) return static_cast<int>(i);
        return -1;
    }
    // Gives "(none)" for a root and also for a name not in the file, since Parent(-1) finds
    // nothing.
    std::string ParentName(std::string_view name) const {
        const int p = Parent(Node(name));
        return p < 0 ? std::string("(none)") : m.nodes[static_cast<size_t>(p)].name;
    }
    // Composes translation * rotation * scale for a valid node index. glTF lets each part be left
    // out, and the identity value then takes its place.
    Matrix Local(int node) const {
        const tinygltf::Node& n = m.nodes[static_cast<size_t>(node)];
        const std::vector<double> t = n.translation.empty() ? std::vector<double>{0, 0, 0} : n.translation;
        const std::vector<double> q = n.rotation.empty() ? std::vector<double>{0, 0, 0, 1} : n.rotation;
        const std::vector<double> s = n.scale.empty() ? std::vector<double>{1, 1, 1} : n.scale;
        const double x = q[0], y = q[1], z = q[2], w = q[3];
        // The rotation matrix, column by column, from a unit quaternion stored x, y, z, w. A
        // quarter turn about z, with z and w both 0.7071, gives the first column 0, 1, 0: the x
        // axis turns to y.
        const double r[9] = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w),     2 * (x * z - y * w),
                             2 * (x * y - z * w),     1 - 2 * (x * x + z * z), 2 * (y * z + x * w),
                             2 * (x * z + y * w),     2 * (y * z - x * w),     1 - 2 * (x * x + y * y)};
        Matrix out{};
        for (int col = 0; col < 3; ++col)
            for (int row = 0; row < 3; ++row) out[col * 4 + row] = r[col * 3 + row] * s[static_cast<size_t>(col)];
        out[12] = t[0], out[13] = t[1], out[14] = t[2], out[15] = 1;
        return out;
    }
    // Each ancestor goes on the left, so the node's own transform acts first and the root's last.
    // The walk ends because glTF nodes form trees.
    Matrix World(int node) const {
        Matrix w = Local(node);
        for (int p = Parent(node); p >= 0; p = Parent(p)) w = Multiply(Local(p), w);
        return w;
    }
    std::array<double, 3> WorldPoint(int node, std::array<double, 3> p = {0, 0, 0}) const {
        const Matrix w = World(node);
        return {w[0] * p[0] + w[4] * p[1] + w[8] * p[2] + w[12], w[1] * p[0] + w[5] * p[1] + w[9] * p[2] + w[13],
                w[2] * p[0] + w[6] * p[1] + w[10] * p[2] + w[14]};
    }
    // The elements of an accessor, copied out of its buffer view.
    template <typename T>
    std::vector<T> Read(int accessor) const {
        // T has to match the accessor's component type, and the elements are taken as tightly
        // packed. An accessor index of -1 becomes a huge size_t, at which at() throws.
        const tinygltf::Accessor& a = m.accessors.at(static_cast<size_t>(accessor));
        const tinygltf::BufferView& v = m.bufferViews.at(static_cast<size_t>(a.bufferView));
        const size_t components = static_cast<size_t>(tinygltf::GetNumComponentsInType(static_cast<uint32_t>(a.type)));
        std::vector<T> out(a.count * components);
        // Both offsets count: the view's within the buffer and the accessor's within the view. A
        // .glb keeps its binary chunk as buffer 0.
        std::memcpy(out.data(), m.buffers.at(0).data.data() + v.byteOffset + a.byteOffset, out.size() * sizeof(T));
        return out;
    }
    // Widens 16-bit indices so that tests handle one type; whatever is not 32-bit is read as
    // 16-bit.
    std::vector<uint32_t> Indices(const tinygltf::Primitive& p) const {
        const int type = m.accessors.at(static_cast<size_t>(p.indices)).componentType;
        if (type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT) return Read<uint32_t>(p.indices);
        const std::vector<uint16_t> shorts = Read<uint16_t>(p.indices);
        return {shorts.begin(), shorts.end()};
    }
    const tinygltf::Value& Extras(std::string_view node) const { return m.nodes.at(static_cast<size_t>(Node(node))).extras; }
};

// Takes the place of tinygltf's image decoder: images are accepted undecoded, so a test can use
// their names but not their pixels.
inline bool AcceptImage(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int,
                        void*) {
    return true;
}

inline Glb ParseGlb(const std::string& bytes) {
    Glb glb;
    tinygltf::TinyGLTF reader;
    reader.SetImageLoader(AcceptImage, nullptr);
    std::string error, warning;
    const bool ok = reader.LoadBinaryFromMemory(&glb.m, &error, &warning,
                                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                                static_cast<unsigned int>(bytes.size()));
    // A fatal assertion cannot be used in a function that returns a value, so the failure is
    // recorded and the caller goes on with whatever was read.
    EXPECT_TRUE(ok) << error;
    return glb;
}

inline Glb ReadGlb(const std::filesystem::path& path) { return ParseGlb(ReadFile(path)); }

// The lines of the log that begin with "glTF: ".
inline std::vector<std::string> GltfLines(const std::vector<std::string>& log) {
    std::vector<std::string> out;
    for (const std::string& line : log)
        if (line.rfind("glTF: ", 0) == 0) out.push_back(line);
    return out;
}

}  // namespace tessary::test
