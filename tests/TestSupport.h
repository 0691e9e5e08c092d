#pragma once

// Shared helpers of the tests: temporary folders, loading a built fixture,
// and the folder of real HOD samples.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>
#include <sstream>
#include <string>
#include <vector>

#include "base/LoadContext.h"
#include "base/RecordingSink.h"
#include "views/ModelLists.h"
#include "load/LoadHOD.h"
#include "model/HodModel.h"
#include "readers/Chunks.h"
#include "tests/HodBuilder.h"

namespace tessary::test {

// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
public:
    TempDir() {
#ifdef _WIN32
        // No mkdtemp: a random name, made only when nothing stands there yet.
        std::random_device random;
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const auto candidate = std::filesystem::temp_directory_path() /
                                   ("tessary-test-" + std::to_string(random()) + std::to_string(random()));
            std::error_code ec;
            if (std::filesystem::create_directory(candidate, ec)) path_ = candidate;
        }
        if (path_.empty()) throw std::runtime_error("cannot make a temporary folder");
#else
        std::string templ = (std::filesystem::temp_directory_path() / "tessary-test-XXXXXX").string();
        path_ = ::mkdtemp(templ.data());
#endif
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// What the window's lists and tree show of a model: its rows, and the tree
// the load made (model.structure.tree) with the keys it marked expanded.
struct ListsShown {
    std::vector<TextureRow> textures;
    std::vector<MeshRow> meshes;
    std::vector<LightRow> lights;
    std::vector<TreeNode> tree;
    std::vector<std::string> expanded;
};
inline ListsShown ListsShownOf(const HodModel& model) {
    ListsShown s{TextureRows(model), MeshRows(model), LightRows(model), {}, {}};
    for (const HierarchyNode& n : model.structure.tree) {
        s.tree.push_back(n.node);
        if (n.expanded) s.expanded.push_back(n.node.key);
    }
    return s;
}

// Writes the fixture as NAME in `dir` and loads it.
struct Loaded {
    LoadOutcome outcome;
    RecordingSink sink;
    ListsShown shown;  // of outcome.model
    std::filesystem::path hodPath;
};

// With TESSARY_SAVE_FIXTURES set, every fixture is also kept in that folder
// (the fuzz run takes them as seeds).
inline void SaveFixtureCopy(const HodBuilder& b) {
    const char* dir = std::getenv("TESSARY_SAVE_FIXTURES");
    if (!dir || !*dir) return;
    const std::string name = std::to_string(std::hash<std::string>{}(
        std::string(reinterpret_cast<const char*>(b.Bytes().data()), b.Size())));
    b.WriteTo(std::filesystem::path(dir) / (name + ".hod"));
}

inline Loaded LoadFixture(const HodBuilder& b, const TempDir& dir, const LoadOptions& options = {},
                          const std::string& name = "fixture.hod") {
    Loaded l;
    l.hodPath = dir / name;
    b.WriteTo(l.hodPath);
    SaveFixtureCopy(b);
    LoadRequest request;
    request.hodPath = l.hodPath.string();
    l.outcome = LoadHOD(request, options, l.sink);
    l.shown = ListsShownOf(*l.outcome.model);
    return l;
}

// One chunk's reader run on its own over built bytes, without the walk:
//   ReaderHarness h(builder);
//   const Chunk c = h.Enter();   // the first chunk, the stream at its payload
//   MULTRecord m = ReadMULT(h.ctx, c, 1);
//   EXPECT_EQ(h.sink.log[0], ...);
// Exports go to `ctx.outputDir` (set it to a TempDir); `hodPath` names the files.
struct ReaderHarness {
    explicit ReaderHarness(const HodBuilder& b, std::string hodPath = "fixture.hod")
        : stream(b.Bytes()), ctx(stream, std::move(hodPath), options, sink) {
        model.fileBytes = stream.Buffer();
        SaveFixtureCopy(b);
    }
    // The chunk whose header starts at `offset`: the stream stands at its
    // payload, reads limited to the chunk, as the walk leaves it for a reader.
    Chunk Enter(int64_t offset = 0) {
        const std::optional<Chunk> c = stream.ChunkAt(offset);
        if (!c) throw std::runtime_error("no chunk at offset " + std::to_string(offset));
        stream.SetLimit(stream.Size());
        EnterChunk(stream, *c);
        return *c;
    }
    // What the lists and the tree show of `model`.
    ListsShown Lists() const { return ListsShownOf(model); }
    LoadOptions options;
    RecordingSink sink;
    HodModel model;
    HodStream stream;
    LoadContext ctx;
};

// The folder of real HOD files: $TESSARY_HOD_SAMPLES, else the configured one.
inline std::filesystem::path SamplesDir() {
    if (const char* env = std::getenv("TESSARY_HOD_SAMPLES"); env && *env) return env;
    return TESSARY_HOD_SAMPLES;
}

// The folder of the three newer real HOD files: $TESSARY_HOD_SAMPLES_NEW, else the configured one.
inline std::filesystem::path NewSamplesDir() {
    if (const char* env = std::getenv("TESSARY_HOD_SAMPLES_NEW"); env && *env) return env;
#ifdef TESSARY_HOD_SAMPLES_NEW
    return TESSARY_HOD_SAMPLES_NEW;
#else
    return SamplesDir().parent_path() / "hod-samples-new";
#endif
}

#define TESSARY_REQUIRE_SAMPLES()                                                            \
    do {                                                                                     \
        if (!std::filesystem::is_directory(::tessary::test::SamplesDir()))                   \
            GTEST_SKIP() << "no HOD samples at " << ::tessary::test::SamplesDir().string(); \
    } while (0)

// A sample the test names: false, with a failure naming it, when the samples
// folder is there without it (an absent folder skips the test before).
inline bool SampleThere(const std::filesystem::path& path) {
    if (std::filesystem::exists(path)) return true;
    ADD_FAILURE() << "the samples folder holds no " << path.string();
    return false;
}

// The tools scripts/setup.sh installs for the checks (assimp, ImageMagick,
// Blender, the glTF validator): one it tried and could not install is named
// in tests/gltf/.missing, and its check is skipped; one absent for no known
// reason fails the check.
inline bool SetupCouldNotInstall(const std::string& tool) {
#ifdef _WIN32
    // The Windows build's tests run under wine, without the setup script's tools.
    (void)tool;
    return true;
#else
    std::ifstream in(std::filesystem::path(TESSARY_SOURCE_DIR) / "tests" / "gltf" / ".missing");
    std::string line;
    while (std::getline(in, line))
        if (line == tool) return true;
    return false;
#endif
}

inline bool HaveCommand(const std::string& command) {
    return std::system(("command -v " + command + " >/dev/null 2>&1").c_str()) == 0;
}

#define TESSARY_REQUIRE_TOOL(present, tool)                                                                        \
    do {                                                                                                           \
        if (!(present)) {                                                                                          \
            if (::tessary::test::SetupCouldNotInstall(tool))                                                       \
                GTEST_SKIP() << (tool) << " could not be installed by scripts/setup.sh";                           \
            FAIL() << (tool) << " is not installed: run scripts/setup.sh";                                         \
        }                                                                                                          \
    } while (0)

// The path of one of the newer samples; the test is skipped when it is absent.
#define TESSARY_REQUIRE_NEW_SAMPLE(var, name)                                                 \
    const std::filesystem::path var = ::tessary::test::NewSamplesDir() / (name);             \
    if (!std::filesystem::is_regular_file(var)) GTEST_SKIP() << "no HOD sample at " << var.string()

}  // namespace tessary::test
