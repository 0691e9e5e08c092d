// glTF to HOD: the export's own files back byte for byte, edits made to the
// scene, a ship made from nothing, and scenes that cannot be imported.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <set>

#include "base/Text.h"
#include "export/GltfExport.h"
#include "import/GltfImport.h"
#include "model/Geometry.h"
#include "model/Placements.h"
#include "model/TextureEncode.h"
#include "tests/TestSupport.h"
#include "tests/test_import_fixtures.h"
#include "tests/test_meshes_fixtures.h"
#include "tests/test_structure_fixtures.h"
#include "writer/HodWriter.h"

namespace tessary {
namespace {

using test::SceneBuilder;
using test::TempDir;

using test::AllSamples;
using test::Glb;
using test::LoadFile;
using test::WriteText;

// HOD -> .glb -> HOD: every sample that walks to its end comes back byte for
// byte, from the .glb of every level and from that of level 0 alone (whose
// other levels the scene does not hold, and the file keeps).
TEST(ImportRoundTrip, EverySampleThatWalksToItsEndComesBackByteForByte) {
    TESSARY_REQUIRE_SAMPLES();
    TempDir dir;
    int checked = 0;
    for (const auto& path : AllSamples()) {
        const LoadOutcome original = LoadFile(path);
        if (!original.completed) continue;
        for (const bool all : {true, false}) {
            const auto glb = dir / (path.stem().string() + ".glb");
            WriteText(glb, Glb(*original.model, path.stem().string(), all));
            ImportRequest request;
            request.gltfPath = glb;
            const ImportResult result = ImportGltf(request);
            const WrittenHod written = WriteHOD(*result.model);
            EXPECT_TRUE(written.bytes == *original.model->fileBytes) << path.filename().string() << (all ? " all levels" : " level 0");
        }
        ++checked;
    }
    EXPECT_GE(checked, 10);
}

// The scene's changes, each in the file read back, and nothing else: a joint
// moved, a light of another colour, a mesh taken out, a level added, an image
// replaced.
TEST(ImportEdits, EachEditIsInTheFileAndNothingElseChanged) {
    TESSARY_REQUIRE_SAMPLES();
    const auto path = test::SamplesDir() / "hgn_artillerysentinel.hod";
    if (!test::SampleThere(path)) return;
    const LoadOutcome original = LoadFile(path);
    ASSERT_TRUE(original.completed);
    const HodModel& before = *original.model;
    tinygltf::Model g = test::ParseGlb(Glb(before, "ship", true));

    auto nodeNamed = [&](const std::string& name) {
        for (size_t i = 0; i < g.nodes.size(); ++i)
            if (g.nodes[i].name == name) return static_cast<int>(i);
        return -1;
    };
    // A joint moved: the first joint below the root.
    const std::string movedJoint = before.structure.DTRM.HIER[1].sName;
    const int moved = nodeNamed(movedJoint);
    ASSERT_GE(moved, 0);
    g.nodes[static_cast<size_t>(moved)].translation = {1.5, 2.5, 3.5};
    // A marker moved.
    ASSERT_FALSE(before.structure.MRKR.empty());
    const std::string marker = before.structure.MRKR[0].sName;
    const int markerNode = nodeNamed(Cp1252ToUtf8(marker));
    ASSERT_GE(markerNode, 0);
    g.nodes[static_cast<size_t>(markerNode)].translation = {4.0, 5.0, 6.0};
    // A light of another colour.
    ASSERT_FALSE(g.lights.empty());
    const std::string light = g.lights[0].name;
    g.lights[0].color = {0.25, 0.5, 0.75};
    // The GOBG stays; the first MULT mesh goes: its node out of its parent's children.
    const MULTRecord& gone = before.meshes.MULT[0];
    const int goneNode = nodeNamed(gone.sMULTName);
    ASSERT_GE(goneNode, 0);
    for (tinygltf::Node& n : g.nodes) std::erase(n.children, goneNode);
    // A level added: the mesh taken out again, as a mesh "Added" of level 2 on the root.
    const int root = nodeNamed(before.structure.DTRM.HIER[0].sName);
    tinygltf::Node extra;
    extra.name = "Added_LOD2";
    extra.mesh = g.nodes[static_cast<size_t>(goneNode)].mesh;
    g.nodes.push_back(extra);
    g.nodes[static_cast<size_t>(root)].children.push_back(static_cast<int>(g.nodes.size() - 1));
    // An image replaced: the first material's base colour.
    const int image = g.textures[static_cast<size_t>(g.materials[0].pbrMetallicRoughness.baseColorTexture.index)].source;
    const MaterialTextures mt = TexturesOfMaterial(before, g.materials[0].extras.Get("material").GetNumberAsInt());
    const LMIPRecord& oldTexture = before.textures.LMIP[static_cast<size_t>(mt.diffuse)];
    TextureImage replacement;
    replacement.width = 64;
    replacement.height = 32;
    for (int i = 0; i < 64 * 32; ++i)
        replacement.rgba.insert(replacement.rgba.end(), {uint8_t(i % 64 * 4), 40, uint8_t(i / 64 * 8), 255});
    const std::string png = EncodePng(replacement, false);
    g.bufferViews.push_back({});
    {
        tinygltf::BufferView& v = g.bufferViews.back();
        auto& bin = g.buffers[0].data;
        while (bin.size() % 4) bin.push_back(0);
        v.buffer = 0;
        v.byteOffset = bin.size();
        v.byteLength = png.size();
        bin.insert(bin.end(), png.begin(), png.end());
    }
    g.images[static_cast<size_t>(image)].bufferView = static_cast<int>(g.bufferViews.size() - 1);

    TempDir dir;
    SceneBuilder out;
    out.gltf = g;
    out.Write(dir / "ship.glb");
    ImportRequest request;
    request.gltfPath = dir / "ship.glb";
    const SavedHod saved = ImportGltfToHod(request, dir.path() / "out");
    const LoadOutcome after = LoadFile(saved.path);
    ASSERT_TRUE(after.completed) << after.Summary();
    const HodModel& m = *after.model;

    // The joint.
    for (size_t j = 0; j < before.structure.DTRM.HIER.size(); ++j) {
        const HierJoint &a = before.structure.DTRM.HIER[j], &b = m.structure.DTRM.HIER[j];
        EXPECT_EQ(a.sName, b.sName);
        if (a.sName == movedJoint) {
            EXPECT_FLOAT_EQ(b.Offset.x, 1.5f);
            EXPECT_FLOAT_EQ(b.Offset.z, 3.5f);
        } else {
            EXPECT_TRUE(std::memcmp(&a.Offset, &b.Offset, sizeof a.Offset) == 0) << a.sName;
        }
    }
    // The marker.
    ASSERT_EQ(m.structure.MRKR.size(), before.structure.MRKR.size());
    for (size_t k = 0; k < m.structure.MRKR.size(); ++k) {
        const MarkerPlace place = MarkerPlaceOf(m.structure.MRKR[k]);
        if (m.structure.MRKR[k].sName == marker)
            EXPECT_EQ(place.position, (Vec3d{4, 5, 6}));
        else
            EXPECT_EQ(m.structure.MRKR[k].Block, before.structure.MRKR[k].Block);
    }
    // The light.
    for (size_t r = 0; r < before.structure.NAVL.size(); ++r)
        for (size_t k = 0; k < before.structure.NAVL[r].lights.size(); ++k) {
            const NavLight &a = before.structure.NAVL[r].lights[k], &b = m.structure.NAVL[r].lights[k];
            if (Cp1252ToUtf8(a.sName) == light)
                EXPECT_FLOAT_EQ(b.Colour[1], 0.5f);
            else
                EXPECT_EQ(a.Colour, b.Colour) << a.sName;
        }
    // The meshes: the first gone, the rest as they were, the new one at level 2.
    ASSERT_EQ(m.meshes.MULT.size(), before.meshes.MULT.size());
    const auto added = std::find_if(m.meshes.MULT.begin(), m.meshes.MULT.end(),
                                    [](const MULTRecord& r) { return r.sMULTName == "Added"; });
    ASSERT_NE(added, m.meshes.MULT.end());
    ASSERT_EQ(added->BMSH.size(), 1u);
    EXPECT_EQ(added->BMSH[0].nLoD, 2);
    EXPECT_EQ(std::count_if(m.meshes.MULT.begin(), m.meshes.MULT.end(),
                            [&](const MULTRecord& r) { return r.sMULTName == gone.sMULTName; }),
              0);
    EXPECT_EQ(m.meshes.GOBG.size(), before.meshes.GOBG.size());
    // The textures: the replaced one encoded anew in its format, the rest byte for byte.
    ASSERT_EQ(m.textures.LMIP.size(), before.textures.LMIP.size());
    for (size_t t = 0; t < m.textures.LMIP.size(); ++t) {
        const LMIPRecord &a = before.textures.LMIP[t], &b = m.textures.LMIP[t];
        if (a.sName == oldTexture.sName) {
            EXPECT_EQ(b.sType, a.sType);
            ASSERT_EQ(b.MIP[0].nWidth, 64);
            const auto decoded = DecodeTextureLevel(b, 0);
            ASSERT_TRUE(decoded);
            EXPECT_GE(Psnr(replacement, *decoded), 30);
            continue;
        }
        ASSERT_EQ(a.MIP.size(), b.MIP.size()) << a.sName;
        for (size_t l = 0; l < a.MIP.size(); ++l)
            EXPECT_TRUE(std::equal(a.MIP[l].Data.begin(), a.MIP[l].Data.end(), b.MIP[l].Data.begin(), b.MIP[l].Data.end()))
                << a.sName;
    }
}

// The structure's edits, each in the file read back, and nothing else: a
// dock path's last point moved, an engine burn's and an engine shape's
// point moved, the collision mesh moved, the bounding volume, a glow mesh
// and the GOBG mesh deleted, a dock path added (an empty of the export's
// kind with two points).
TEST(ImportEdits, StructureEditsAreInTheFileAndNothingElseChanged) {
    TESSARY_REQUIRE_SAMPLES();
    const auto path = test::SamplesDir() / "more" / "hgn_battleshipyard.hod";
    if (!test::SampleThere(path)) return;
    const LoadOutcome original = LoadFile(path);
    ASSERT_TRUE(original.completed);
    const HodModel& before = *original.model;
    const DtrmRecord& d = before.structure.DTRM;
    ASSERT_FALSE(before.structure.DOCK.empty());
    ASSERT_FALSE(d.ETSH.empty());
    ASSERT_FALSE(d.BURN.empty());
    ASSERT_EQ(d.BNDV.size(), 1u);
    ASSERT_GE(before.structure.GLOW.size(), 2u);
    tinygltf::Model g = test::ParseGlb(Glb(before, "ship", true));
    auto nodeNamed = [&](const std::string& name) {
        for (size_t i = 0; i < g.nodes.size(); ++i)
            if (g.nodes[i].name == name) return static_cast<int>(i);
        return -1;
    };
    auto take = [&](int node) {
        for (tinygltf::Node& n : g.nodes) std::erase(n.children, node);
    };
    using tinygltf::Value;
    const DockPath& dock = before.structure.DOCK[0].paths[0];
    ASSERT_GE(dock.points.size(), 2u);
    const int lastPoint = nodeNamed(Cp1252ToUtf8(dock.sName) + " point " + std::to_string(dock.points.size()));
    ASSERT_GE(lastPoint, 0);
    std::vector<double>& t = g.nodes[static_cast<size_t>(lastPoint)].translation;
    t.resize(3, 0.0);
    t = {t[0] + 3, t[1], t[2] + 4};  // 5 from where it stood, in the space of the point before
    const int burnPoint = nodeNamed(Cp1252ToUtf8(d.BURN[0].sName) + " point 1");
    const int shapePoint = nodeNamed(Cp1252ToUtf8(d.ETSH[0].sName) + " point 1.1");
    ASSERT_GE(burnPoint, 0);
    ASSERT_GE(shapePoint, 0);
    g.nodes[static_cast<size_t>(burnPoint)].translation = {7, 8, 9};
    g.nodes[static_cast<size_t>(shapePoint)].translation = {4, 5, 6};
    take(nodeNamed(Cp1252ToUtf8(d.BNDV[0].sName)));
    const GlowRecord& goneGlow = before.structure.GLOW[0];
    for (size_t i = 0; i < g.nodes.size(); ++i)
        if (g.nodes[i].extras.IsObject() && g.nodes[i].extras.Has("sParent") &&
            g.nodes[i].extras.Get("hod").Get<std::string>() == "GLOW" &&
            g.nodes[i].extras.Get("sName").Get<std::string>() == goneGlow.sName &&
            g.nodes[i].extras.Get("sParent").Get<std::string>() == goneGlow.sParent)
            take(static_cast<int>(i));
    ASSERT_EQ(before.meshes.GOBG.size(), 1u);
    take(nodeNamed(Cp1252ToUtf8(before.meshes.GOBG[0].sGOBGName)));
    // The collision mesh moved 10 along z.
    ASSERT_EQ(before.structure.COLD.size(), 1u);
    const int collision = nodeNamed(Cp1252ToUtf8(before.structure.COLD[0].sName) + " collision");
    ASSERT_GE(collision, 0);
    g.nodes[static_cast<size_t>(collision)].translation = {0, 0, 10};
    const int root = nodeNamed(Cp1252ToUtf8(d.HIER[0].sName));
    ASSERT_GE(root, 0);
    auto empty = [&](const std::string& name, int parent, const char* kind, std::vector<double> at) {
        tinygltf::Node n;
        n.name = name;
        n.translation = std::move(at);
        n.extras = Value(Value::Object{{"hod", Value(std::string(kind))}});
        g.nodes.push_back(n);
        g.nodes[static_cast<size_t>(parent)].children.push_back(static_cast<int>(g.nodes.size() - 1));
        return static_cast<int>(g.nodes.size() - 1);
    };
    empty("NewPath point 2", empty("NewPath point 1", empty("NewPath", root, "DOCK", {}), "DOCK point", {1, 0, 0}),
          "DOCK point", {0, 1, 0});

    TempDir dir;
    SceneBuilder out;
    out.gltf = g;
    out.Write(dir / "ship.glb");
    ImportRequest request;
    request.gltfPath = dir / "ship.glb";
    ImportResult result;
    const SavedHod saved = ImportGltfToHod(request, dir.path() / "out", &result);
    const LoadOutcome after = LoadFile(saved.path);
    ASSERT_TRUE(after.completed) << after.Summary();
    const HodModel& m = *after.model;
    const DtrmRecord& e = m.structure.DTRM;
    auto same = [](const Coord& a, const Coord& b) { return std::memcmp(&a, &b, sizeof a) == 0; };

    // The dock paths: the first's last point 5 further, the new one after the others.
    size_t paths = 0;
    for (const DockRecord& r : before.structure.DOCK) paths += r.paths.size();
    std::vector<const DockPath*> now;
    for (const DockRecord& r : m.structure.DOCK)
        for (const DockPath& p : r.paths) now.push_back(&p);
    ASSERT_EQ(now.size(), paths + 1);
    for (size_t r = 0, k = 0; r < before.structure.DOCK.size(); ++r)
        for (const DockPath& a : before.structure.DOCK[r].paths) {
            const DockPath& b = *now[k++];
            EXPECT_EQ(a.sName, b.sName);
            ASSERT_EQ(a.points.size(), b.points.size()) << a.sName;
            for (size_t p = 0; p < a.points.size(); ++p) {
                EXPECT_TRUE(same(a.points[p].Angle, b.points[p].Angle)) << a.sName << " point " << p + 1;
                if (&a == &dock && p + 1 == a.points.size()) {
                    const Coord &x = a.points[p].Position, &y = b.points[p].Position;
                    EXPECT_NEAR(std::hypot(y.x - x.x, y.y - x.y, y.z - x.z), 5.0, 1e-3);
                } else {
                    EXPECT_TRUE(same(a.points[p].Position, b.points[p].Position)) << a.sName << " point " << p + 1;
                }
            }
        }
    const DockPath& added = *now.back();
    EXPECT_EQ(added.sName, "NewPath");
    EXPECT_EQ(added.sAttach, d.HIER[0].sName);
    ASSERT_EQ(added.points.size(), 2u);
    EXPECT_TRUE(same(added.points[0].Position, Coord{1, 0, 0}));
    EXPECT_TRUE(same(added.points[1].Position, Coord{1, 1, 0}));
    // The engine burns and shapes: one point each.
    ASSERT_EQ(e.BURN.size(), d.BURN.size());
    for (size_t k = 0; k < d.BURN.size(); ++k) {
        const BurnPoints a = BurnPointsOf(d.BURN[k]), b = BurnPointsOf(e.BURN[k]);
        EXPECT_EQ(a.value, b.value);
        ASSERT_EQ(a.points.size(), b.points.size());
        for (size_t p = 0; p < a.points.size(); ++p)
            EXPECT_TRUE(same(b.points[p], k == 0 && p == 0 ? Coord{7, 8, 9} : a.points[p])) << d.BURN[k].sName << " " << p;
    }
    ASSERT_EQ(e.ETSH.size(), d.ETSH.size());
    for (size_t k = 0; k < d.ETSH.size(); ++k) {
        ASSERT_EQ(e.ETSH[k].groups.size(), d.ETSH[k].groups.size());
        EXPECT_EQ(e.ETSH[k].groupCounts, d.ETSH[k].groupCounts);
        for (size_t q = 0; q < d.ETSH[k].groups.size(); ++q)
            for (size_t p = 0; p < d.ETSH[k].groups[q].size(); ++p)
                EXPECT_TRUE(same(e.ETSH[k].groups[q][p], k == 0 && q == 0 && p == 0 ? Coord{4, 5, 6} : d.ETSH[k].groups[q][p]));
    }
    // The bounding volume and the glow mesh gone, the other glow meshes as they were.
    EXPECT_TRUE(e.BNDV.empty());
    ASSERT_EQ(m.structure.GLOW.size(), before.structure.GLOW.size() - 1);
    for (size_t k = 1; k < before.structure.GLOW.size(); ++k) {
        const auto x = before.structure.GLOW[k].vertices.Bytes(), y = m.structure.GLOW[k - 1].vertices.Bytes();
        EXPECT_TRUE(std::equal(x.begin(), x.end(), y.begin(), y.end())) << k;
    }
    EXPECT_TRUE(m.meshes.GOBG.empty());
    // Everything else as it was.
    EXPECT_EQ(m.meshes.MULT.size(), before.meshes.MULT.size());
    ASSERT_EQ(m.structure.COLD.size(), before.structure.COLD.size());
    ASSERT_EQ(m.structure.BSRM.size(), before.structure.BSRM.size());
    // The collision mesh: its triangles 10 further, its box with them.
    const ColdRecord &c0 = before.structure.COLD[0], &c1 = m.structure.COLD[0];
    EXPECT_EQ(c1.sName, c0.sName);
    EXPECT_EQ(c1.TRIS.triangles.size(), c0.TRIS.triangles.size());
    EXPECT_NEAR(c1.BBOX.Min.z, c0.BBOX.Min.z + 10, 1e-3);
    EXPECT_NEAR(c1.BBOX.Max.z, c0.BBOX.Max.z + 10, 1e-3);
    for (size_t k = 0; k < before.structure.BSRM.size(); ++k) {
        const auto x = before.structure.BSRM[k].TRIS.vertices.Bytes(), y = m.structure.BSRM[k].TRIS.vertices.Bytes();
        EXPECT_TRUE(std::equal(x.begin(), x.end(), y.begin(), y.end()));
    }
    // One line per kind says what came from where.
    for (const char* line : {"dock paths from the scene: " , "engine burns from the scene: ", "engine shapes from the scene: ",
                             "bounding volumes from the scene: ", "glow meshes from the scene: ", "collision meshes from the scene: ",
                             "bounded meshes from the scene: ", "GOBG meshes from the scene: "})
        EXPECT_EQ(std::count_if(result.log.begin(), result.log.end(),
                                [&](const std::string& l) { return l.find(line) != std::string::npos; }),
                  1)
            << line;
    EXPECT_NE(std::find(result.log.begin(), result.log.end(),
                        "import: dock paths from the scene: " + std::to_string(paths + 1) + " (" + std::to_string(paths - 1) +
                            " as the base holds them, 1 changed, 1 new, 0 taken out)"),
              result.log.end());
    EXPECT_NE(std::find(result.log.begin(), result.log.end(),
                        "import: bounding volumes from the scene: 0 (0 as the base holds them, 0 changed, 0 new, 1 taken out)"),
              result.log.end());
}

// The material "Paint" with its texture: a 4 x 4 8888 texture of one colour.
void WritePaint(test::HodBuilder& b) {
    b.Typed("NRML", "STAT", [](test::HodBuilder& m) {
        m.Long(0).Name("Paint").Name("ship").Long(1);
        m.Long(5).Long(4).Long(0).Name("$diffuse");
    });
    b.Chunk("LMIP", [](test::HodBuilder& c) {
        c.Name("x/paint.psd[0]").Id("8888").Long(1).Long(4).Long(4);
        for (int i = 0; i < 16; ++i) c.Byte(10).Byte(20).Byte(30).Byte(255);
    });
}

// Blender gives a mesh under a joint far from the origin a translation of
// the order of 1e-5 times that distance (its float arithmetic over the
// joints above): such a mesh keeps its bytes, one moved further is rebuilt.
// The fixture: a mesh "Hull" of two triangles on a joint "Far" 1000 from the origin.
TEST(ImportEdits, AMeshWithinItsJointsFloatErrorKeepsItsBytes) {
    test::HodBuilder b;
    b.Start();
    WritePaint(b);
    test::TexGroup quad{0, 0x1B, {}, {{0x202, {0, 1, 2, 2, 1, 3}}}};
    for (int v = 0; v < 4; ++v) quad.vertices.push_back({float(v & 1), float(v >> 1), 0.25f, 0, 0, 1, float(v & 1), float(v >> 1)});
    test::WriteMULT(b, "Far", {{0, {quad}}}, "Hull");
    b.EndHVMD();
    test::Dtrm(b, 2, [](test::HodBuilder& h) {
        test::Joint(h, "Root", "");
        test::Joint(h, "Far", "Root", 1000);
    });
    test::Info(b, "Owner");
    TempDir dir;
    b.WriteTo(dir / "far.hod");
    const LoadOutcome original = LoadFile(dir / "far.hod");
    ASSERT_TRUE(original.completed) << original.Summary();
    for (const double times : {0.5, 5.0}) {
        SCOPED_TRACE(times);
        SceneBuilder out;
        out.gltf = test::ParseGlb(Glb(*original.model, "far", true));
        for (tinygltf::Node& n : out.gltf.nodes)
            if (n.name == "Hull") n.translation = {times * 1e-5 * 1000, 0, 0};
        out.Write(dir / "scene.glb");
        ImportRequest request;
        request.gltfPath = dir / "scene.glb";
        const ImportResult result = ImportGltf(request);
        EXPECT_EQ(WriteHOD(*result.model).bytes == *original.model->fileBytes, times < 1);
        EXPECT_EQ(std::count(result.log.begin(), result.log.end(),
                             "import: mesh levels: 1 as the base holds them, 0 rebuilt from their triangles, 0 new, 0 left out"),
                  times < 1 ? 1 : 0);
    }
}

// A ship of one joint "Root" with a material "Paint" and a VARY mesh "Skin":
// two faces over four vertices, and one collapse (8 bytes the reader keeps as
// they stand).
test::HodBuilder VaryShip() {
    test::HodBuilder b;
    b.Start();
    WritePaint(b);
    b.Chunk("VARY", [](test::HodBuilder& c) {
        c.Name("Skin").Name("Root");
        c.Long(4).Long(4).Long(2).Long(1).Long(0);  // vertices, wedges, faces, collapses, SetUVS
        for (int v = 0; v < 4; ++v) c.Floats({float(v & 1), float(v >> 1), 0});
        for (int w = 0; w < 4; ++w) c.Long(w).Floats({0, 0, 1, float(w & 1), float(w >> 1)}).Long(-1);
        c.Long(0).Long(0).Long(1).Long(2).Zeros(12);
        c.Long(0).Long(1).Long(3).Long(2).Zeros(12);
        c.Long(3).Long(1);  // the collapse
    });
    b.EndHVMD();
    test::Dtrm(b, 1, [](test::HodBuilder& h) { test::Joint(h, "Root", ""); });
    test::Info(b, "Owner");
    return b;
}

// A VARY mesh the scene leaves keeps its bytes, collapses and all; one moved
// is made from its triangles at full detail (the scene holds no collapses);
// one deleted is taken out; without a base it is made from its triangles.
TEST(ImportEdits, VaryMeshesComeFromTheScene) {
    TempDir dir;
    VaryShip().WriteTo(dir / "vary.hod");
    const LoadOutcome original = LoadFile(dir / "vary.hod");
    ASSERT_TRUE(original.completed) << original.Summary();
    const HodModel& before = *original.model;
    ASSERT_EQ(before.meshes.VARY.size(), 1u);
    ASSERT_EQ(before.meshes.VARY[0].nNumCollapses, 1);
    const tinygltf::Model glb = test::ParseGlb(Glb(before, "vary", true));
    auto skin = [](tinygltf::Model& g) -> tinygltf::Node& {
        for (tinygltf::Node& n : g.nodes)
            if (n.name == "Skin") return n;
        throw std::runtime_error("no node Skin");
    };
    struct Case {
        const char* what;
        std::function<void(tinygltf::Model&)> edit;
        std::function<void(const HodModel&)> check;
    };
    const std::vector<Case> cases = {
        {"left as it is", [](tinygltf::Model&) {},
         [&](const HodModel& m) { EXPECT_TRUE(WriteHOD(m).bytes == *before.fileBytes); }},
        {"moved", [&](tinygltf::Model& g) { skin(g).translation = {0, 0, 5}; },
         [](const HodModel& m) {
             ASSERT_EQ(m.meshes.VARY.size(), 1u);
             const VARYRecord& v = m.meshes.VARY[0];
             EXPECT_EQ(v.nNumCollapses, 0);
             EXPECT_TRUE(v.rest.empty());
             ASSERT_EQ(v.Vertices.size(), 4u);
             for (const auto& p : v.Vertices) EXPECT_EQ(p[2], 5.0f);
             EXPECT_EQ(v.Faces.size(), 2u);
         }},
        {"deleted",
         [&](tinygltf::Model& g) {
             for (tinygltf::Node& n : g.nodes) std::erase_if(n.children, [&](int c) { return g.nodes[static_cast<size_t>(c)].name == "Skin"; });
         },
         [](const HodModel& m) { EXPECT_TRUE(m.meshes.VARY.empty()); }},
        {"without a base",
         [](tinygltf::Model& g) {
             tinygltf::Value::Object top = g.nodes[static_cast<size_t>(g.scenes[0].nodes[0])].extras.Get<tinygltf::Value::Object>();
             top.erase("hodFile");
             g.nodes[static_cast<size_t>(g.scenes[0].nodes[0])].extras = tinygltf::Value(top);
         },
         [](const HodModel& m) {
             ASSERT_EQ(m.meshes.VARY.size(), 1u);
             EXPECT_EQ(m.meshes.VARY[0].sName, "Skin");
             EXPECT_EQ(m.meshes.VARY[0].sParent, "Root");
             EXPECT_EQ(m.meshes.VARY[0].Vertices.size(), 4u);
             EXPECT_EQ(m.meshes.VARY[0].Faces.size(), 2u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SceneBuilder out;
        out.gltf = glb;
        c.edit(out.gltf);
        out.Write(dir / "scene.glb");
        ImportRequest request;
        request.gltfPath = dir / "scene.glb";
        const LoadOutcome after = LoadFile(ImportGltfToHod(request, dir.path() / "out").path);
        ASSERT_TRUE(after.completed) << after.Summary();
        c.check(*after.model);
    }
}

// Without the HOD file (an editor dropped the buffer view) and without a
// base, the joints, navigation lights, markers, dock paths and bounding
// volumes come back from the extras as the file holds them, and the GOBG
// meshes are made from their triangles.
TEST(ImportEdits, WithoutABaseJointsAndLightsComeBackFromTheExtras) {
    TESSARY_REQUIRE_SAMPLES();
    const auto path = test::SamplesDir() / "hgn_artillerysentinel.hod";
    if (!test::SampleThere(path)) return;
    const LoadOutcome original = LoadFile(path);
    ASSERT_TRUE(original.completed);
    const HodModel& before = *original.model;
    SceneBuilder out;
    out.gltf = test::ParseGlb(Glb(before, "ship", true));
    tinygltf::Value::Object top = out.gltf.nodes[static_cast<size_t>(out.gltf.scenes[0].nodes[0])].extras.Get<tinygltf::Value::Object>();
    top.erase("hodFile");
    out.gltf.nodes[static_cast<size_t>(out.gltf.scenes[0].nodes[0])].extras = tinygltf::Value(top);
    TempDir dir;
    out.Write(dir / "ship.glb");
    ImportRequest request;
    request.gltfPath = dir / "ship.glb";
    const ImportResult result = ImportGltf(request);
    const HodModel& m = *result.model;
    ASSERT_EQ(m.structure.DTRM.HIER.size(), before.structure.DTRM.HIER.size());
    for (size_t j = 0; j < before.structure.DTRM.HIER.size(); ++j) {
        const HierJoint &a = before.structure.DTRM.HIER[j], &b = m.structure.DTRM.HIER[j];
        EXPECT_EQ(a.sName, b.sName);
        EXPECT_EQ(a.sParent, b.sParent) << a.sName;
        for (const auto& [x, y] : {std::pair{a.Offset, b.Offset}, {a.Rotation, b.Rotation}, {a.Scale, b.Scale}, {a.Shear, b.Shear}})
            EXPECT_TRUE(std::memcmp(&x, &y, sizeof x) == 0) << a.sName;
        EXPECT_EQ(a.ByteData, b.ByteData) << a.sName;
    }
    ASSERT_EQ(m.structure.MRKR.size(), before.structure.MRKR.size());
    for (size_t k = 0; k < before.structure.MRKR.size(); ++k) {
        const MarkerRecord &a = before.structure.MRKR[k], &b = m.structure.MRKR[k];
        EXPECT_EQ(a.sName, b.sName);
        EXPECT_EQ(a.sParent, b.sParent) << a.sName;
        EXPECT_EQ(a.Block, b.Block) << a.sName;
        ASSERT_EQ(a.keyFrames.size(), b.keyFrames.size()) << a.sName;
        for (size_t f = 0; f < a.keyFrames.size(); ++f)
            EXPECT_TRUE(std::equal(a.keyFrames[f].bytes.begin(), a.keyFrames[f].bytes.end(), b.keyFrames[f].bytes.begin(),
                                   b.keyFrames[f].bytes.end()))
                << a.sName;
    }
    // The dock paths, engine shapes and burns, bounding volumes.
    const DtrmRecord &da = before.structure.DTRM, &db = m.structure.DTRM;
    ASSERT_EQ(da.ETSH.size(), db.ETSH.size());
    ASSERT_EQ(da.BURN.size(), db.BURN.size());
    ASSERT_EQ(da.BNDV.size(), db.BNDV.size());
    for (size_t k = 0; k < da.BNDV.size(); ++k) {
        EXPECT_EQ(da.BNDV[k].sName, db.BNDV[k].sName);
        ASSERT_EQ(da.BNDV[k].Coords.size(), db.BNDV[k].Coords.size());
        EXPECT_TRUE(std::memcmp(da.BNDV[k].Coords.data(), db.BNDV[k].Coords.data(), da.BNDV[k].Coords.size() * sizeof(Coord)) == 0);
    }
    size_t paths = 0;
    for (const DockRecord& r : before.structure.DOCK) paths += r.paths.size();
    ASSERT_EQ(m.structure.DOCK.size(), paths ? 1u : 0u);
    if (paths) {
        ASSERT_EQ(m.structure.DOCK[0].paths.size(), paths);
        const DockPath &a = before.structure.DOCK[0].paths[0], &b = m.structure.DOCK[0].paths[0];
        EXPECT_EQ(a.sName, b.sName);
        EXPECT_EQ(a.sCanDockList, b.sCanDockList);
        ASSERT_EQ(a.points.size(), b.points.size());
        for (size_t k = 0; k < a.points.size(); ++k) {
            EXPECT_TRUE(std::memcmp(&a.points[k].Position, &b.points[k].Position, sizeof(Coord)) == 0);
            EXPECT_EQ(a.points[k].values, b.points[k].values);
        }
    }
    // The GOBG meshes, made from their triangles.
    ASSERT_EQ(m.meshes.GOBG.size(), before.meshes.GOBG.size());
    for (size_t k = 0; k < before.meshes.GOBG.size(); ++k) {
        const GOBGRecord &a = before.meshes.GOBG[k], &b = m.meshes.GOBG[k];
        EXPECT_EQ(a.sGOBGName, b.sGOBGName);
        EXPECT_EQ(a.sName, b.sName);
        EXPECT_EQ(a.nLoD, b.nLoD);
        size_t dropped = 0, was = 0, now = 0;
        for (const TextureGroupRecord& g : a.groups) was += TriangleIndices(g, g.Vertices.size(), dropped).size();
        for (const TextureGroupRecord& g : b.groups) now += TriangleIndices(g, g.Vertices.size(), dropped).size();
        EXPECT_EQ(was, now) << a.sGOBGName;
    }
    ASSERT_EQ(m.structure.NAVL.size(), 1u);
    size_t lights = 0;
    for (const NavlRecord& r : before.structure.NAVL) lights += r.lights.size();
    ASSERT_EQ(m.structure.NAVL[0].lights.size(), lights);
    for (const NavLight& b : m.structure.NAVL[0].lights) {
        const NavLight* a = nullptr;
        for (const NavlRecord& r : before.structure.NAVL)
            for (const NavLight& l : r.lights)
                if (l.sName == b.sName) a = &l;
        ASSERT_TRUE(a) << b.sName;
        EXPECT_EQ(a->Colour, b.Colour) << b.sName;
        EXPECT_EQ(a->sType, b.sType) << b.sName;
        EXPECT_TRUE(std::memcmp(&a->Coords, &b.Coords, sizeof a->Coords) == 0) << b.sName;
        EXPECT_EQ(a->nUnknown4, b.nUnknown4) << b.sName;
    }
}

// The chunk kinds every real ship file holds ("FORM HVMD", "LMIP", ...).
std::set<std::string> ChunkKinds(const HodModel& model) {
    std::set<std::string> kinds;
    for (const ChunkEntry& e : model.chunks) kinds.insert(e.chunk.Name());
    return kinds;
}

// A ship made from nothing: empties, meshes (one with a second level by its
// name), a material with an image, a light. It walks to its end, holds the
// chunk kinds every real ship holds that a scene gives (the collision mesh
// and the owner made), and its own .glb imports to the same file.
TEST(ImportFromNothing, APlainSceneBecomesAShipFile) {
    SceneBuilder s;
    const int root = s.Node("Root");
    const int hull = s.Node("Hull", root, {0, 1, 0});
    const int paint = s.Material("Paint", 64, 32);
    s.Cube("Body", hull, 2.0f, paint);
    s.Cube("Body_LOD1", hull, 1.0f, paint);
    const int nl = s.Node("nl1", hull, {0, 3, 0});
    s.Light(nl, {1, 0, 0});
    TempDir dir;
    s.Write(dir / "scratch.glb");
    ImportRequest request;
    request.gltfPath = dir / "scratch.glb";
    ImportResult result;
    const SavedHod saved = ImportGltfToHod(request, dir.path() / "out", &result);
    const LoadOutcome loaded = LoadFile(saved.path);
    ASSERT_TRUE(loaded.completed) << loaded.Summary();
    const HodModel& m = *loaded.model;
    ASSERT_EQ(m.meshes.MULT.size(), 1u);
    EXPECT_EQ(m.meshes.MULT[0].sName, "Hull");
    ASSERT_EQ(m.meshes.MULT[0].BMSH.size(), 2u);
    EXPECT_EQ(m.meshes.MULT[0].BMSH[1].nLoD, 1);
    ASSERT_EQ(m.textures.LMIP.size(), 1u);
    EXPECT_EQ(m.textures.LMIP[0].sType, "DXT1");
    ASSERT_EQ(m.structure.NAVL.size(), 1u);
    EXPECT_EQ(m.structure.NAVL[0].lights[0].Colour[0], 1.0f);
    EXPECT_EQ(m.structure.NAVL[0].lights[0].Colour[1], 0.0f);
    const std::set<std::string> kinds = ChunkKinds(m);
    for (const char* kind : {"FORM VERS", "FORM NAME", "FORM HVMD", "NRML STAT", "LMIP", "NRML MULT", "FORM DTRM", "HIER",
                             "NRML NAVL", "FORM COLD", "FORM BSRM", "BNDV", "FORM INFO"})
        EXPECT_TRUE(kinds.count(kind)) << kind;
    // Every chunk kind that every real ship file holds.
    if (std::filesystem::is_directory(test::SamplesDir())) {
        std::optional<std::set<std::string>> always;
        for (const auto& path : AllSamples()) {
            const LoadOutcome ship = LoadFile(path);
            if (ship.model->kind != HodKind::Ship || ship.model->meshes.MULT.empty()) continue;
            std::set<std::string> both, of = ChunkKinds(*ship.model);
            if (!always) always = of;
            std::set_intersection(always->begin(), always->end(), of.begin(), of.end(), std::inserter(both, both.end()));
            always = both;
        }
        ASSERT_TRUE(always);
        EXPECT_GE(always->size(), 10u);
        for (const std::string& kind : *always) EXPECT_TRUE(kinds.count(kind)) << kind;
    }
    bool saidCollision = false;
    for (const std::string& line : result.log) saidCollision = saidCollision || line.find("collision mesh") != std::string::npos;
    EXPECT_TRUE(saidCollision);

    // Its own export imports to the same bytes.
    WriteText(dir / "again.glb", Glb(m, "again", true));
    ImportRequest again;
    again.gltfPath = dir / "again.glb";
    EXPECT_TRUE(WriteHOD(*ImportGltf(again).model).bytes == *m.fileBytes);
}

// A scene from nothing with empties of the export's kinds (by their extras)
// and a mesh named as a collision mesh: each becomes its record, placed
// where the scene puts it (points in the order of their names' numbers, as
// Blender's Outliner does not keep them), and the collision mesh is the
// scene's rather than the box around the meshes.
TEST(ImportFromNothing, EmptiesOfTheExportsKindsBecomeTheirRecords) {
    using tinygltf::Value;
    SceneBuilder s;
    const int hull = s.Node("Hull", s.Node("Root"), {0, 1, 0});
    s.Cube("Body", hull, 1.0f);
    s.Cube("Hull collision", hull, 3.0f);
    auto kind = [&](int node, const char* k) {
        s.gltf.nodes[static_cast<size_t>(node)].extras = Value(Value::Object{{"hod", Value(std::string(k))}});
        return node;
    };
    const int path = kind(s.Node("Hangar", hull), "DOCK");
    // Numbers of the extras: one taken, one past its field's range left out.
    s.gltf.nodes[static_cast<size_t>(path)].extras = Value(Value::Object{
        {"hod", Value(std::string("DOCK"))}, {"nUnknown1", Value(7)}, {"nUnknown2", Value(1e300)}});
    kind(s.Node("Hangar point 2", kind(s.Node("Hangar point 1", path, {0, 0, 5}), "DOCK point"), {0, 0, 5}), "DOCK point");
    const int burn = kind(s.Node("Flame", hull), "BURN");
    s.Node("Flame point 2", burn, {0, 0, -4});
    s.Node("Flame point 1", burn, {0, 0, -2});
    s.Node("Flame point 2.001", burn, {0, 0, -6});  // Blender's copy of point 2: after it
    const int shape = kind(s.Node("Nozzle", hull), "ETSH");
    s.Node("Nozzle point 1.10", shape, {10, 0, 0});
    s.Node("Nozzle point 2.1", shape, {0, 0, 1});
    s.Node("Nozzle point 1.2", shape, {2, 0, 0});
    TempDir dir;
    s.Write(dir / "scratch.glb");
    ImportRequest request;
    request.gltfPath = dir / "scratch.glb";
    const LoadOutcome loaded = LoadFile(ImportGltfToHod(request, dir.path() / "out").path);
    ASSERT_TRUE(loaded.completed) << loaded.Summary();
    const HodModel& m = *loaded.model;
    ASSERT_EQ(m.structure.DOCK.size(), 1u);
    ASSERT_EQ(m.structure.DOCK[0].paths.size(), 1u);
    const DockPath& p = m.structure.DOCK[0].paths[0];
    EXPECT_EQ(p.sName, "Hangar");
    EXPECT_EQ(p.sAttach, "Hull");
    EXPECT_EQ(p.nUnknown1, 7);
    EXPECT_EQ(p.nUnknown2, 0);
    ASSERT_EQ(p.points.size(), 2u);
    EXPECT_EQ(p.points[1].Position.z, 10.0f);
    ASSERT_EQ(m.structure.DTRM.BURN.size(), 1u);
    const BurnPoints b = BurnPointsOf(m.structure.DTRM.BURN[0]);
    ASSERT_EQ(b.points.size(), 3u);
    EXPECT_EQ(b.points[0].z, -2.0f);  // in the order of their names' numbers
    EXPECT_EQ(b.points[1].z, -4.0f);
    EXPECT_EQ(b.points[2].z, -6.0f);
    ASSERT_EQ(m.structure.DTRM.ETSH.size(), 1u);
    const DetailEntry& e = m.structure.DTRM.ETSH[0];
    ASSERT_EQ(e.groups.size(), 2u);
    ASSERT_EQ(e.groups[0].size(), 2u);
    EXPECT_EQ(e.groups[0][0].x, 2.0f);
    EXPECT_EQ(e.groups[0][1].x, 10.0f);
    EXPECT_EQ(e.groups[1][0].z, 1.0f);
    EXPECT_EQ(m.structure.DTRM.BURN[0].sParent, "Hull");
    ASSERT_EQ(m.structure.COLD.size(), 1u);
    EXPECT_EQ(m.structure.COLD[0].sName, "Hull");
    EXPECT_EQ(m.structure.COLD[0].BBOX.Max.x, 3.0f);
    // The collision mesh is no mesh of the ship's.
    ASSERT_EQ(m.meshes.MULT.size(), 1u);
    EXPECT_EQ(m.meshes.MULT[0].sMULTName, "Body");
}

// Scenes that cannot be imported: every problem listed at once, each naming
// what it concerns, and nothing written.
TEST(ImportErrors, BadScenesAreRefusedWithEveryProblemAndNothingIsWritten) {
    struct Case {
        const char* what;
        std::function<void(SceneBuilder&, const std::filesystem::path& dir)> make;  // writes dir/scene.glb
        std::vector<std::string> says;
    };
    const auto scene = [](auto build) {
        return [build](SceneBuilder& s, const std::filesystem::path& dir) {
            build(s);
            s.Write(dir / "scene.glb");
        };
    };
    const std::vector<Case> cases = {
        {"more vertices than 16-bit indices reach",
         scene([](SceneBuilder& s) {
             const int j = s.Node("Root");
             std::vector<float> p;
             std::vector<uint32_t> i;
             for (uint32_t k = 0; k < 65539; ++k) p.insert(p.end(), {float(k), float(k % 7), 0.0f});
             for (uint32_t k = 0; k + 2 < 65539; k += 3) i.insert(i.end(), {k, k + 1, k + 2});
             s.Mesh("Big", j, p, i);
         }),
         {"mesh \"Big\"", "level 0", "65538 vertices"}},
        {"a texture whose sides are not powers of two",
         scene([](SceneBuilder& s) { s.Cube("Box", s.Node("Root"), 1, s.Material("Odd", 48, 32)); }),
         {"material \"Odd\"", "powers of two"}},
        {"a texture larger than the format holds",
         scene([](SceneBuilder& s) { s.Cube("Box", s.Node("Root"), 1, s.Material("Wide", 16384, 1)); }),
         {"material \"Wide\"", "at most 8192"}},
        {"a name longer than its field",
         scene([](SceneBuilder& s) { s.Node(std::string(40000, 'j'), s.Node("Root")); }), {"longer than 32766 bytes"}},
        {"a joint cycle",
         scene([](SceneBuilder& s) {
             const int a = s.Node("A");
             const int b = s.Node("B", a);
             s.gltf.nodes[static_cast<size_t>(b)].children.push_back(a);
         }),
         {"\"A\"", "cycle"}},
        {"a light and an empty under no joint",
         scene([](SceneBuilder& s) {
             s.Node("Root");
             s.Light(s.Node("lamp"), {1, 1, 1});
             const int marker = s.Node("marker1");
             s.gltf.nodes[static_cast<size_t>(marker)].extras =
                 tinygltf::Value(tinygltf::Value::Object{{"hod", tinygltf::Value(std::string("MRKR"))}});
         }),
         {"light \"lamp\" stands under no joint", "empty \"marker1\" (MRKR) stands under no joint"}},
        {"a dock path's point under no dock path",
         scene([](SceneBuilder& s) {
             const int point = s.Node("Path point 1", s.Node("Root"));
             s.gltf.nodes[static_cast<size_t>(point)].extras =
                 tinygltf::Value(tinygltf::Value::Object{{"hod", tinygltf::Value(std::string("DOCK point"))}});
         }),
         {"empty \"Path point 1\" (a dock path's point) stands under no dock path"}},
        {"a .gltf whose buffer file is missing",
         [](SceneBuilder&, const std::filesystem::path& dir) {
             WriteText(dir / "scene.glb",
                       R"({"asset":{"version":"2.0"},"buffers":[{"uri":"gone.bin","byteLength":12}],"nodes":[{"name":"Root"}],"scenes":[{"nodes":[0]}]})");
         },
         {"gone.bin"}},
        {"an accessor that claims more than its buffer holds",
         scene([](SceneBuilder& s) {
             s.Cube("Box", s.Node("Root"), 1);
             s.gltf.accessors[0].count = 1000000000;
         }),
         {"mesh \"Box\"", "reaches past its buffer"}},
        {"a file that is not glTF", [](SceneBuilder&, const std::filesystem::path& dir) { WriteText(dir / "scene.glb", "FORM....VERS"); },
         {"not a glTF file"}},
        {"several problems at once",
         scene([](SceneBuilder& s) {
             const int j = s.Node("Root");
             s.Cube("Box", j, 1, s.Material("Odd", 48, 32));
             s.Light(s.Node("lamp"), {1, 1, 1});
         }),
         {"powers of two", "light \"lamp\""}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        SceneBuilder s;
        c.make(s, dir.path());
        ImportRequest request;
        request.gltfPath = dir / "scene.glb";
        std::string all;
        try {
            ImportGltfToHod(request, dir.path() / "out");
            ADD_FAILURE() << c.what << ": imported";
        } catch (const ImportError& e) {
            for (const std::string& p : e.problems()) all += p + "\n";
        }
        for (const std::string& says : c.says) EXPECT_NE(all.find(says), std::string::npos) << c.what << ":\n" << all;
        EXPECT_FALSE(std::filesystem::exists(dir / "out" / "scene.hod")) << c.what;
    }
}

// Lines and points are left out, said once; the triangles go on.
TEST(ImportErrors, LinesAndPointsAreLeftOutAndSaidOnce) {
    SceneBuilder s;
    const int j = s.Node("Root");
    s.Cube("Box", j, 1);
    s.Mesh("Wire", j, {0, 0, 0, 1, 0, 0}, {0, 1}, -1, TINYGLTF_MODE_LINE);
    s.Mesh("Dots", j, {0, 0, 0, 1, 0, 0}, {0, 1}, -1, TINYGLTF_MODE_POINTS);
    TempDir dir;
    s.Write(dir / "scene.glb");
    ImportRequest request;
    request.gltfPath = dir / "scene.glb";
    const ImportResult result = ImportGltf(request);
    EXPECT_EQ(std::count_if(result.log.begin(), result.log.end(),
                            [](const std::string& l) { return l.find("not triangles") != std::string::npos; }),
              1);
    ASSERT_EQ(result.model->meshes.MULT.size(), 1u);
    EXPECT_EQ(result.model->meshes.MULT[0].sMULTName, "Box");
}

}  // namespace
}  // namespace tessary
