// The real samples, those of the more/ folder too: every mesh of level 0 is
// written, and every OBJ file loads in a standard importer (assimp) with the
// counts that the log gives.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <set>

#include "base/Text.h"
#include "tests/test_meshes_fixtures.h"

namespace tessary::test {
namespace {

struct Expected {
    int64_t vertices = 0;  // the "Vertex Indexes=" of the level-0 groups
    bool background = false;  // "v x y z r g b", and "vn", "vt" only where the format has them
};

// The OBJ files the log says a load writes, with their vertex counts.
std::map<std::string, Expected> ExpectedObjFiles(const std::vector<std::string>& log, const std::string& stem) {
    std::map<std::string, Expected> files;
    Expected* mesh = nullptr;
    int ordinal = 0, backgrounds = 0;
    bool inBackground = false;  // after the line "BGMS" of a background's form
    int32_t lod = 0;
    for (size_t i = 0; i < log.size(); ++i) {
        const std::string& line = log[i];
        const bool mult = line.rfind("MULT Name Length=", 0) == 0;
        if ((mult || line.rfind("GOBG Name Length=", 0) == 0) && i + 3 < log.size()) {
            const std::string name = SafeFileName(log[i + 3]);
            const std::string file = mult ? stem + "_" + name + "_" + std::to_string(++ordinal) + "_lod0.obj"
                                          : stem + "_" + name + "_gobg.obj";
            files[file] = Expected{};  // a later GOBG mesh of the same name replaces the file
            mesh = &files[file];
        } else if (line == "BGMS") {
            inBackground = true;
        } else if (inBackground && line.rfind("BMSH Length=", 0) == 0 && i + 1 < log.size() &&
                   log[i + 1].rfind("LoD=0 ", 0) == 0) {
            const std::string file = stem + "_background" + std::to_string(++backgrounds) + "_lod0.obj";
            files[file] = Expected{0, true};
            mesh = &files[file];
        } else if (inBackground && line.rfind("BMSH Length=", 0) == 0) {
            ++backgrounds;
            mesh = nullptr;
        } else if (line.rfind("LoD=", 0) == 0) {
            lod = std::stoi(line.substr(4));
        } else if (mesh && lod == 0 && line.rfind("Texture=", 0) == 0) {
            mesh->vertices += std::stoll(line.substr(line.find("Vertex Indexes=") + 15));
        }
    }
    return files;
}

int64_t CountLines(const std::string& text, const std::string& prefix) {
    int64_t n = 0;
    for (const std::string& line : CrLfLines(text))
        if (line.rfind(prefix, 0) == 0) ++n;
    return n;
}

// The face lines of an OBJ file by how many distinct positions their corners
// have, as written: 3 for a triangle, 2 for a triangle with two equal corners
// (an importer makes it a line), 1 for three equal corners (a point, which an
// importer drops).
struct FaceKinds {
    int64_t triangles = 0, lines = 0, points = 0;
    int64_t All() const { return triangles + lines + points; }
};

FaceKinds CountFaceKinds(const std::string& text) {
    std::vector<std::string> v;
    FaceKinds kinds;
    const auto at = [](const std::vector<std::string>& lines, long n) {
        return n >= 1 && static_cast<size_t>(n) <= lines.size() ? lines[static_cast<size_t>(n - 1)]
                                                                  : "#" + std::to_string(n);
    };
    for (const std::string& line : CrLfLines(text)) {
        if (line.rfind("v ", 0) == 0) v.push_back(line.substr(2));
        long p[3], t[3], n[3];
        if (line.rfind("f ", 0) != 0 ||
            std::sscanf(line.c_str(), "f %ld/%ld/%ld %ld/%ld/%ld %ld/%ld/%ld", &p[0], &t[0], &n[0], &p[1], &t[1],
                        &n[1], &p[2], &t[2], &n[2]) != 9)
            continue;
        std::set<std::string> corners;
        for (int k = 0; k < 3; ++k) corners.insert(at(v, p[k]));
        ++(corners.size() == 3 ? kinds.triangles : corners.size() == 2 ? kinds.lines : kinds.points);
    }
    return kinds;
}

// What `assimp info` reports of a file; -1 when the import failed.
struct Imported {
    int64_t vertices = -1, faces = -1;
    int64_t triangles = 0, lines = 0;  // the faces of its triangle and its line meshes
};

Imported AssimpInfo(const std::filesystem::path& obj, bool raw) {
    const std::string command = "assimp info '" + obj.string() + "'" + (raw ? " -r" : "") + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {};
    std::string out;
    char buf[4096];
    while (size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    const int status = ::pclose(pipe);
    std::smatch v, f;
    static const std::regex kVertices(R"(\nVertices:\s+(\d+))"), kFaces(R"(\nFaces:\s+(\d+))");
    if (status != 0 || !std::regex_search(out, v, kVertices) || !std::regex_search(out, f, kFaces)) return {};
    Imported got{std::stoll(v[1]), std::stoll(f[1])};
    // "    1 (group1): [238 / 0 / 296 | triangle]"
    static const std::regex kMesh(R"(\[\d+ / \d+ / (\d+) \| (\w+)\])");
    for (auto m = std::sregex_iterator(out.begin(), out.end(), kMesh); m != std::sregex_iterator(); ++m) {
        if ((*m)[2] == "triangle") got.triangles += std::stoll((*m)[1]);
        if ((*m)[2] == "line") got.lines += std::stoll((*m)[1]);
    }
    return got;
}

// A background mesh's OBJ file: every vertex "v x y z r g b", and assimp
// reads the colours (its PLY export of the file has them, as written).
void BackgroundObjHasItsColours(const std::filesystem::path& obj, const std::string& text) {
    std::vector<std::array<double, 3>> colours;
    for (const std::string& line : CrLfLines(text)) {
        if (line.rfind("v ", 0) != 0) continue;
        double x, y, z, r, g, b;
        ASSERT_EQ(std::sscanf(line.c_str(), "v %lf %lf %lf %lf %lf %lf", &x, &y, &z, &r, &g, &b), 6) << line;
        colours.push_back({r, g, b});
    }
    ASSERT_FALSE(colours.empty());
    const std::filesystem::path ply = obj.parent_path() / (obj.stem().string() + ".ply");
    const std::string command = "assimp export '" + obj.string() + "' '" + ply.string() + "' -fply >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string out = ReadFile(ply);
    ASSERT_NE(out.find("property uchar red"), std::string::npos) << "no vertex colours in assimp's import";
    // The first vertex assimp writes is the first corner of the first face.
    long first = 0;
    for (const std::string& line : CrLfLines(text))
        if (line.rfind("f ", 0) == 0 && std::sscanf(line.c_str(), "f %ld", &first) == 1) break;
    ASSERT_GT(first, 0);
    const size_t body = out.find("end_header\n");
    ASSERT_NE(body, std::string::npos);
    double x, y, z;
    int r, g, b;
    ASSERT_EQ(std::sscanf(out.c_str() + body + 11, "%lf %lf %lf %d %d %d", &x, &y, &z, &r, &g, &b), 6);
    const auto& c = colours.at(static_cast<size_t>(first - 1));
    EXPECT_NEAR(r, c[0] * 255, 1);
    EXPECT_NEAR(g, c[1] * 255, 1);
    EXPECT_NEAR(b, c[2] * 255, 1);
}

// The OBJ files in a folder.
std::vector<std::string> ObjFilesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const std::string& name : FilesIn(dir))
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".obj") == 0) names.push_back(name);
    return names;
}

TEST(MeshSamples, EveryObjFileLoadsWithTheLoggedCounts) {
    TESSARY_REQUIRE_SAMPLES();
    TESSARY_REQUIRE_TOOL(HaveCommand("assimp"), "assimp");

    int checked = 0;
    for (const std::filesystem::path& dir : {SamplesDir(), SamplesDir() / "more", NewSamplesDir()}) {
        if (!std::filesystem::is_directory(dir)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            if (entry.path().extension() != ".hod") continue;
            // Of the newer samples, the background (the others are another walk's work).
            if (dir == NewSamplesDir() && entry.path().filename() != "pale_green.hod") continue;
            SCOPED_TRACE(entry.path().filename().string());
            TempDir out;
            LoadOptions options;
            options.extractObjects = true;
            RecordingSink sink;
            LoadRequest request;
            request.hodPath = entry.path().string();
            request.outputDir = out.path();
            const LoadOutcome outcome = LoadHOD(request, options, sink);
            ASSERT_TRUE(outcome.started) << outcome.error;

            std::string stem = entry.path().filename().string();
            stem.resize(stem.size() - 4);
            // A file whose walk does not reach its meshes logs none and writes none.
            const auto expected = ExpectedObjFiles(sink.log, stem);
            std::vector<std::string> names;
            for (const auto& [file, counts] : expected) names.push_back(file);
            EXPECT_EQ(ObjFilesIn(out.path()), names) << "every OBJ file written is one the log names";
            for (const auto& [file, counts] : expected) {
                SCOPED_TRACE(file);
                const std::filesystem::path obj = out / file;
                ASSERT_TRUE(std::filesystem::exists(obj));
                const std::string text = ReadFile(obj);
                const int64_t faces = CountLines(text, "f ");
                EXPECT_EQ(CountLines(text, "v "), counts.vertices);
                if (counts.background) {
                    BackgroundObjHasItsColours(obj, text);
                    ++checked;
                    continue;
                }
                const FaceKinds kinds = CountFaceKinds(text);
                EXPECT_EQ(kinds.All(), faces) << "every face line has three corners";
                EXPECT_EQ(CountLines(text, "vn "), counts.vertices);
                EXPECT_EQ(CountLines(text, "vt "), counts.vertices);
                const Imported raw = AssimpInfo(obj, true);
                EXPECT_EQ(raw.faces, faces) << "assimp info -r";
                // A raw import keeps three corners per triangle: no face was dropped or cut.
                EXPECT_EQ(raw.vertices, 3 * faces) << "assimp info -r";
                // The full import keeps every triangle; of the degenerate ones (as in
                // hgn_a_rapid's muzzles) it makes lines and drops points.
                const Imported full = AssimpInfo(obj, false);
                EXPECT_EQ(full.faces, kinds.triangles + kinds.lines) << "assimp info";
                EXPECT_EQ(full.triangles, kinds.triangles) << "assimp info";
                EXPECT_EQ(full.lines, kinds.lines) << "assimp info";
                ++checked;
            }
        }
    }
    // The samples hold meshes: a walk that stops before all of them fails here.
    EXPECT_GT(checked, 0) << "no load of the samples reached a mesh chunk";
    std::printf("checked %d OBJ files\n", checked);
}

}  // namespace
}  // namespace tessary::test
