// The .glb files checked by the tools people use: the command line's options,
// the Khronos glTF validator over every sample and over fixtures of bad
// input, and Blender's glTF importer over every sample, against the model.
// The validator and Blender are installed by scripts/setup.sh; a check is
// skipped only where that script could not install its tool (it lists those
// in tests/gltf/.missing), and fails where the tool is simply absent
// (TESSARY_REQUIRE_TOOL).

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <tuple>

#include "base/Text.h"
#include "model/Geometry.h"
#include "model/Placements.h"
#include "readers/IndexGroups.h"
#include "model/Background.h"
#include "tests/PngSupport.h"
#include "tests/test_background_fixtures.h"
#include "tests/test_gltf_fixtures.h"
#include "tests/test_textures_fixtures.h"

namespace tessary::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kChecks = fs::path(TESSARY_SOURCE_DIR) / "tests" / "gltf";

// Returns what a shell command wrote to standard output; callers add 2>&1 to see its errors too.
// The status is the exit code, or -1 after a signal, and stays untouched when the pipe cannot be
// opened, so callers start it at -1.
std::string RunCommand(const std::string& command, int* status = nullptr) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
        const int s = ::pclose(pipe);
        if (status) *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    }
    return out;
}

// Wraps a path in single quotes for the shell. A quote inside closes the string, adds an escaped
// quote and opens it again: it's becomes 'it'\''s'.
std::string Quoted(const fs::path& p) {
    std::string out = "'";
    for (char c : p.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

bool Have(const std::string& command) { return HaveCommand(command); }

// The .hod files directly in the samples folder and in its subfolder "more", neither searched
// deeper. A folder that does not exist is passed over, so the list may be empty.
std::vector<fs::path> Samples() {
    std::vector<fs::path> samples;
    for (const auto& dir : {SamplesDir(), SamplesDir() / "more"}) {
        if (!fs::is_directory(dir)) continue;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().extension() == ".hod") samples.push_back(entry.path());
    }
    std::sort(samples.begin(), samples.end());
    return samples;
}

// Loads from the file on disk, unlike LoadBytes, and directs the output to a chosen folder. The
// log ends with the local sink; only the outcome is returned.
LoadOutcome LoadInto(const fs::path& hod, const fs::path& out, const LoadOptions& options) {
    RecordingSink sink;
    LoadRequest request;
    request.hodPath = hod.string();
    request.outputDir = out;
    return LoadHOD(request, options, sink);
}

// A fixture of everything that goes wrong at once: a joint whose transform
// holds NaN, triangles past their vertices and over NaN positions, normals
// of length 0, a mesh with no triangle, a texture that cannot be decoded, a
// light without its joint, odd names, a dock path of one point.
HodBuilder BadInput() {
    // Vertex a has a zero normal and b a NaN texture coordinate; c is sound, and nan has a NaN
    // position.
    const V a{0, 0, 0, 0, 0, 0, 0, 0}, b{1, 0, 0, 0, 0, 1, NAN, 0}, c{0, 1, 0, 0, 0, 1, 0, 1};
    const V nan{NAN, 0, 0, 0, 0, 1, 0, 0};
    return ShipModel(
        [&](HodBuilder& h) {
            AddSTAT(h, "M \"1\"", "ship", {{5, 4, 0, "$diffuse"}, {5, 4, 0, "$glow"}});
            AddLMIP(h, "x/odd.psd[0]", "PAL8", {{4, 4, 16}});
            // Of the three triangles, 0 1 2 is within range, 0 1 7 reaches past the four vertices
            // and 3 1 2 uses the NaN position. The joint's name holds a control character and the
            // byte 0xE9, which alone is not valid UTF-8.
            WriteMULT(h, "J\x01\xE9", {{0, {{0, 0x1B, {a, b, c, nan}, {{kTriangleList, {0, 1, 2, 0, 1, 7, 3, 1, 2}}}}}}}, "m\\e\"sh");
            WriteMULT(h, "Nobody", {{0, {{0, 0x1B, {a}, {}}}}}, "empty");
        },
        {{"Root", ""}, {"J\x01\xE9", "Root", {NAN, 1, 2}, {0, NAN, 0}, {0, 0, 0}, {INFINITY, 1, 1}}},
        [](HodBuilder& d) {
            // The colour leaves the range 0 to 1 on both sides, with 2 and -1, and no joint bears
            // the light's name.
            WriteNavLight(d, "Lost light", {2, -1, 0.5f, 1});
            WriteDockPath(d, "p", "J\x01\xE9", {{{1, 2, 3}, {0, 0, NAN}}});
            WriteMarker(d, "</m>", "Root", {NAN, 0, 0}, {0, 0, 0});
        });
}

TEST(GltfCommandLine, OptionsReachTheLoad) {
    TempDir dir;
    TwoLevelModelFile(dir / "ship.hod");
    int status = -1;
    RunCommand(std::string(TESSARY_CLI) + " --quiet --export-gltf --extract-textures --texture-format png --lod all " +
            Quoted(dir / "ship.hod") + " 2>&1",
        &status);
    EXPECT_EQ(status, 0);
    const Glb glb = ReadGlb(dir / "ship.glb");
    EXPECT_NE(glb.Node("LOD1"), -1);
    EXPECT_TRUE(fs::exists(dir / "paint[0].png"));
    EXPECT_FALSE(fs::exists(dir / "paint[0].TGA"));
    // A value outside the list has to end the program with status 2 and a message naming the
    // option and what it takes.
    const std::string refused = RunCommand(std::string(TESSARY_CLI) + " --texture-format gif " + Quoted(dir / "ship.hod") + " 2>&1", &status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(refused.find("--texture-format: takes dds, png or both, not gif"), std::string::npos) << refused;
}

TEST(GltfValidator, EverySampleAndTheFixturesOfBadInputHaveNoErrors) {
    const bool present = Have("node") && fs::exists(kChecks / "node_modules" / "gltf-validator");
    TESSARY_REQUIRE_TOOL(present, "gltf-validator");
    TempDir dir;
    std::vector<fs::path> files;
    for (const fs::path& hod : Samples())
        for (const bool all : {false, true}) {
            // Both runs of a sample give a .glb of the same name, so each mode has a folder of its
            // own.
            const fs::path out = dir / (all ? "all" : "level") / hod.stem();
            fs::create_directories(out);
            LoadInto(hod, out, GltfOnly(all ? "all" : "0"));
            files.push_back(out / (hod.stem().string() + ".glb"));
        }
    const Loaded bad = LoadBytes(BadInput(), dir, GltfOnly(), "bad.hod");
    files.push_back(dir / "bad.glb");
    TwoLevelModelFile(dir / "levels.hod");
    LoadInto(dir / "levels.hod", dir.path(), GltfOnly("all"));
    files.push_back(dir / "levels.glb");
    LoadBytes(StarryBackground(), dir, GltfOnly(), "stars.hod");
    files.push_back(dir / "stars.glb");
    if (const fs::path pale = NewSamplesDir() / "pale_green.hod"; fs::exists(pale)) {
        LoadInto(pale, dir.path(), GltfOnly());
        files.push_back(dir / "pale_green.glb");
    }

    // All files go to one run of the script, whose output is read as one JSON report per line.
    std::string command = "node " + Quoted(kChecks / "validate.js");
    for (const fs::path& f : files) command += " " + Quoted(f);
    int status = -1;
    std::istringstream lines(RunCommand(command, &status));
    std::map<std::string, int> warnings;
    size_t reports = 0;
    for (std::string line; std::getline(lines, line);) {
        const json report = json::parse(line);
        ++reports;
        SCOPED_TRACE(report.value("file", std::string("?")));
        ASSERT_FALSE(report.contains("fatal")) << report["fatal"];
        EXPECT_EQ(report["errors"].get<int>(), 0) << report["messages"].dump(1);
        // Warnings do not fail the test; they are tallied by code and put into the test's record
        // and output.
        for (const json& m : report["messages"])
            if (m["severity"] == "warning") ++warnings[m["code"].get<std::string>()];
    }
    // Without this count, files left out by a script that ended early would go unnoticed.
    EXPECT_EQ(reports, files.size());
    EXPECT_EQ(status, 0);
    std::string summary;
    for (const auto& [code, count] : warnings) summary += code + " x" + std::to_string(count) + " ";
    RecordProperty("warnings", summary.empty() ? "none" : summary);
    std::printf("validator warnings over %zu files: %s\n", files.size(), summary.empty() ? "none" : summary.c_str());
}

// Blender's object names: at most 63 bytes, cut on a character's start; a
// name met again takes ".001", ".002", ... (taken off here).
std::string BlenderName(const std::string& name) {
    // The cut backs off while the first byte left out is a continuation byte, 10xxxxxx. After 62
    // ASCII letters and a two-byte é, a cut at 63 falls inside the é, so 62 bytes remain.
    std::string cut = name.substr(0, std::min<size_t>(name.size(), 63));
    while (!cut.empty() && cut.size() < name.size() && (static_cast<unsigned char>(name[cut.size()]) & 0xC0) == 0x80)
        cut.pop_back();
    return cut;
}
std::string WithoutNumber(const std::string& name) {
    // Matches one number at the very end: Gun.001 becomes Gun, while Gun.01 stays as it is. Being
    // static, the pattern is compiled once.
    static const std::regex number("\\.[0-9]{3}$");
    return std::regex_replace(name, number, "");
}

// The triangles Blender keeps of a triangle list: three different corners,
// each set of corners once.
size_t BlenderTriangles(const std::vector<uint32_t>& indices) {
    // Sorting makes the winding irrelevant and puts equal corners side by side, so two comparisons
    // are enough. Of 0 1 2, 2 1 0 and 3 3 4 one triangle is kept: the second repeats the first,
    // the third has equal corners.
    std::set<std::array<uint32_t, 3>> kept;
    for (size_t k = 0; k + 2 < indices.size(); k += 3) {
        std::array<uint32_t, 3> t{indices[k], indices[k + 1], indices[k + 2]};
        std::sort(t.begin(), t.end());
        if (t[0] != t[1] && t[1] != t[2]) kept.insert(t);
    }
    return kept.size();
}

// The triangles of a table of 16-bit triangles whose corners lie within the vertices.
std::vector<uint32_t> Within(const Triangle16Records& triangles, size_t vertices) {
    std::vector<uint32_t> out;
    for (const Triangle16 t : triangles) {
        // Going through uint16_t first avoids sign extension, so the stored bits 0x9C40 mean 40000
        // even in a signed field.
        const uint32_t c[3] = {static_cast<uint16_t>(t.a), static_cast<uint16_t>(t.b), static_cast<uint16_t>(t.c)};
        if (c[0] < vertices && c[1] < vertices && c[2] < vertices) out.insert(out.end(), c, c + 3);
    }
    return out;
}

using MeshObject = std::tuple<std::string, std::string, size_t>;  // name, parent, triangles

// The mesh objects the model's level 0 makes in Blender.
std::multiset<MeshObject> ExpectedMeshes(const HodModel& model, const std::string& top) {
    std::multiset<MeshObject> out;
    const std::vector<JointNode> joints = JointHierarchy(model.structure.DTRM);
    // An object whose joint is not in the hierarchy is expected under the file's top object
    // instead.
    auto under = [&](const std::string& joint) {
        return BlenderName(FindJoint(joints, joint) >= 0 ? Cp1252ToUtf8(joint) : top);
    };
    // A mesh with no triangles left is not expected as an object. Suffixes are joined before this
    // call, so they count towards BlenderName's 63 bytes.
    auto add = [&](const std::string& name, const std::string& parent, size_t triangles) {
        if (triangles > 0) out.emplace(BlenderName(Cp1252ToUtf8(name)), parent, triangles);
    };
    for (const MeshGeometry& m : MeshesAtLevel(model, 0, joints)) {
        // The primitives of one mesh become a single object, so their triangles are added up;
        // repeats are removed within a primitive but not across them.
        size_t triangles = 0;
        for (const MeshPrimitive& p : m.primitives) triangles += BlenderTriangles(p.indices);
        add(m.name, m.joint >= 0 ? BlenderName(Cp1252ToUtf8(m.jointName)) : BlenderName(top), triangles);
    }
    for (const GlowRecord& g : model.structure.GLOW)
        if (GlowLevel(g) == 0) add(g.sName, under(g.sParent), BlenderTriangles(Within(g.triangles, g.vertices.size())));
    for (const ColdRecord& c : model.structure.COLD)
        add(c.sName + " collision", under(c.sName), BlenderTriangles(Within(c.TRIS.triangles, c.TRIS.vertices.size())));
    for (const BsrmRecord& b : model.structure.BSRM)
        add(b.sName + " bounds", under(b.sParent), BlenderTriangles(Within(b.TRIS.triangles, b.TRIS.vertices.size())));
    // The number in the name is the place in the whole list, other levels included: if the first
    // mesh is of level 1, a level 0 mesh after it is Background 2.
    for (size_t k = 0; k < model.backgroundMeshes.size(); ++k) {
        size_t triangles = 0;
        for (const TextureGroupRecord& g : model.backgroundMeshes[k].groups) {
            size_t dropped = 0;
            // A negative vertex count is taken as 0, since the cast to size_t would make it
            // enormous. The call needs somewhere to put dropped, which is not used here.
            triangles += BlenderTriangles(TriangleIndices(g, static_cast<size_t>(std::max(g.nNumVertices, 0)), dropped));
        }
        if (model.backgroundMeshes[k].nLoD == 0) add("Background " + std::to_string(k + 1), BlenderName(top), triangles);
    }
    // Star fields: points without triangles; textured stars two a star.
    for (const StarSet& set : StarSets(model))
        if (!set.stars.empty())
            out.emplace(BlenderName(set.name), BlenderName(top), set.texture.empty() ? 0 : 2 * set.stars.size());
    return out;
}

TEST(GltfBlender, EverySampleImportsWithItsObjectsMeshesAndImages) {
    TESSARY_REQUIRE_SAMPLES();
    TESSARY_REQUIRE_TOOL(Have("blender"), "blender");
    TempDir dir;
    struct Sample {
        fs::path glb;
        std::shared_ptr<HodModel> model;
    };
    std::vector<Sample> samples;
    // --python-exit-code turns an exception in the script into a failing status, --factory-startup
    // keeps personal settings out, and what follows the bare -- is left to the script.
    std::string command = "blender -b --factory-startup --python-exit-code 1 --python " +
                          Quoted(kChecks / "blender_import.py") + " --";
    for (const fs::path& hod : Samples()) {
        const fs::path out = dir / hod.stem();
        fs::create_directories(out);
        const LoadOutcome outcome = LoadInto(hod, out, GltfOnly());
        samples.push_back({out / (hod.stem().string() + ".glb"), outcome.model});
        command += " " + Quoted(samples.back().glb);
    }
    int status = -1;
    std::istringstream lines(RunCommand(command + " 2>/dev/null", &status));
    ASSERT_EQ(status, 0) << command;
    std::map<std::string, json> imported;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("TESSARY-BLENDER ", 0) == 0) {
            // Blender prints lines of its own to the same output, so the script's are told by
            // their prefix, whose 16 characters are removed here.
            const json j = json::parse(line.substr(16));
            imported[j["file"].get<std::string>()] = j;
        }
    ASSERT_EQ(imported.size(), samples.size());

    for (const Sample& s : samples) {
        SCOPED_TRACE(s.glb.filename().string());
        const json& j = imported.at(s.glb.string());
        const Glb glb = ReadGlb(s.glb);
        const std::string top = s.glb.stem().string();

        // Every node is an object of its kind under its parent's object.
        std::multiset<std::tuple<std::string, std::string, std::string>> nodes, objects;
        for (size_t i = 0; i < glb.m.nodes.size(); ++i) {
            const tinygltf::Node& n = glb.m.nodes[i];
            const int parent = glb.Parent(static_cast<int>(i));
            // A node with a mesh counts as MESH even if it also has a light; one with neither,
            // such as a bare joint, counts as EMPTY.
            const std::string type = n.mesh >= 0 ? "MESH" : n.extensions.count("KHR_lights_punctual") ? "LIGHT" : "EMPTY";
            nodes.emplace(BlenderName(n.name), parent < 0 ? "" : BlenderName(glb.m.nodes[size_t(parent)].name), type);
        }
        std::multiset<MeshObject> meshes;
        for (const json& o : j["objects"]) {
            // Blender's numbers are taken off so that repeated names match those in the .glb; the
            // null parent of a root becomes the empty string used above.
            const std::string name = WithoutNumber(o["name"].get<std::string>());
            const std::string parent = o["parent"].is_null() ? "" : WithoutNumber(o["parent"].get<std::string>());
            objects.emplace(name, parent, o["type"].get<std::string>());
            if (o["type"] == "MESH") meshes.emplace(name, parent, o["triangles"].get<size_t>());
        }
        EXPECT_EQ(objects, nodes);
        // Each mesh of the model under its joint, with its triangles.
        EXPECT_EQ(meshes, ExpectedMeshes(*s.model, top));

        // Each image at the size of the texture it comes from.
        std::multiset<std::tuple<std::string, int, int>> images, expected;
        for (const json& i : j["images"]) images.emplace(i["name"].get<std::string>(), i["size"][0].get<int>(), i["size"][1].get<int>());
        for (const tinygltf::Image& i : glb.m.images) {
            const std::string name = BlenderName(i.name);
            // An emission image is expected at the size of its texture: "paint[0] emission" is
            // looked up as "paint[0]", the suffix being 9 characters with its space.
            const std::string texture = name.ends_with(" emission") ? name.substr(0, name.size() - 9) : name;
            for (const LMIPRecord& t : s.model->textures.LMIP)
                if (Cp1252ToUtf8(t.sDDSLongName) == texture) {
                    expected.emplace(name, t.MIP.at(0).nWidth, t.MIP.at(0).nHeight);
                    break;
                }
        }
        EXPECT_EQ(images, expected);
        // An image that matches no texture adds nothing to the expected set, and this count
        // exposes it.
        EXPECT_EQ(expected.size(), glb.m.images.size());
    }
}

// Blender imports a background's .glb and a render from its centre shows
// its sky: not one flat colour (black.hod: its stars over its black meshes).
TEST(GltfBlender, ABackgroundRenderedFromItsCentreShowsItsSky) {
    TESSARY_REQUIRE_SAMPLES();
    TESSARY_REQUIRE_TOOL(Have("blender"), "blender");
    const fs::path black = SamplesDir() / "black.hod";
    if (!fs::exists(black)) GTEST_SKIP() << "no black.hod";
    TempDir dir;
    LoadInto(black, dir.path(), GltfOnly());
    const fs::path png = dir / "centre.png";
    int status = -1;
    const std::string command = "blender -b --factory-startup --python-exit-code 1 --python " +
                                Quoted(kChecks / "render.py") + " -- " + Quoted(dir / "black.glb") + " " +
                                Quoted(png) + " --view centre --look 0,0,1 --size 160x120 --samples 4";
    RunCommand(command + " >/dev/null 2>&1", &status);
    ASSERT_EQ(status, 0) << command;
    const std::optional<TextureImage> image = DecodePng(ReadFile(png));
    ASSERT_TRUE(image.has_value());
    std::set<std::array<uint8_t, 3>> colours;
    size_t lit = 0;
    for (size_t i = 0; i + 3 < image->rgba.size(); i += 4) {
        const std::array<uint8_t, 3> c{image->rgba[i], image->rgba[i + 1], image->rgba[i + 2]};
        colours.insert(c);
        // The channels add up as ints, so the sum can pass 255; a pixel of 30, 20, 11 makes 61 and
        // counts as lit.
        lit += c[0] + c[1] + c[2] > 60;
    }
    EXPECT_GT(colours.size(), 8u);
    EXPECT_GT(lit, 20u);  // stars
    // The first division gives the pixels and the second a quarter of them: of 160 x 120 = 19200,
    // fewer than 4800 may be lit.
    EXPECT_LT(lit, image->rgba.size() / 4 / 4);  // on a dark sky
}

}  // namespace
}  // namespace tessary::test
