// The real samples: every mesh of level 0 is written, and every OBJ file
// loads in a standard importer (assimp) with the counts that the log gives.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>

#include "base/Text.h"
#include "tests/test_meshes_fixtures.h"

namespace tessary::test {
namespace {

struct Expected {
    int64_t vertices = 0;  // the "Vertex Indexes=" of the level-0 groups
};

// The OBJ files the log says a load writes, with their vertex counts.
std::map<std::string, Expected> ExpectedObjFiles(const std::vector<std::string>& log, const std::string& stem) {
    std::map<std::string, Expected> files;
    Expected* mesh = nullptr;
    int ordinal = 0;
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

// "Vertices:" and "Faces:" of `assimp info`, -1 when the import failed.
std::pair<int64_t, int64_t> AssimpCounts(const std::filesystem::path& obj, bool raw) {
    const std::string command = "assimp info '" + obj.string() + "'" + (raw ? " -r" : "") + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {-1, -1};
    std::string out;
    char buf[4096];
    while (size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    const int status = ::pclose(pipe);
    std::smatch v, f;
    static const std::regex kVertices(R"(\nVertices:\s+(\d+))"), kFaces(R"(\nFaces:\s+(\d+))");
    if (status != 0 || !std::regex_search(out, v, kVertices) || !std::regex_search(out, f, kFaces)) return {-1, -1};
    return {std::stoll(v[1]), std::stoll(f[1])};
}


TEST(MeshSamples, EveryObjFileLoadsWithTheLoggedCounts) {
    TESSARY_REQUIRE_SAMPLES();
    if (std::system("command -v assimp >/dev/null 2>&1") != 0) GTEST_SKIP() << "assimp is not installed";

    int checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(SamplesDir())) {
        if (entry.path().extension() != ".hod") continue;
        SCOPED_TRACE(entry.path().filename().string());
        TempDir out;
        FixedOptions options;
        options.extractObjects = true;
        RecordingSink sink;
        LoadRequest request;
        request.hodPath = entry.path().string();
        request.outputDir = out.path();
        LoadHOD(request, options, sink);

        std::string stem = entry.path().filename().string();
        stem.resize(stem.size() - 4);
        const auto expected = ExpectedObjFiles(sink.log, stem);
        for (const auto& [file, counts] : expected) {
            SCOPED_TRACE(file);
            const std::filesystem::path obj = out / file;
            ASSERT_TRUE(std::filesystem::exists(obj));
            const std::string text = ReadFile(obj);
            const int64_t faces = CountLines(text, "f ");
            EXPECT_EQ(CountLines(text, "v "), counts.vertices);
            EXPECT_EQ(CountLines(text, "vn "), counts.vertices);
            EXPECT_EQ(CountLines(text, "vt "), counts.vertices);
            const auto [vertices, importedFaces] = AssimpCounts(obj, true);
            EXPECT_EQ(importedFaces, faces) << "assimp info -r";
            // A raw import keeps three corners per triangle: no face was dropped or cut.
            EXPECT_EQ(vertices, 3 * faces) << "assimp info -r";
            EXPECT_EQ(AssimpCounts(obj, false).second, faces) << "assimp info";
            ++checked;
        }
    }
    if (checked == 0) GTEST_SKIP() << "no load reached a mesh chunk";
    std::printf("checked %d OBJ files\n", checked);
}

}  // namespace
}  // namespace tessary::test
