// What a load writes: only inside its output folder whatever the file names
// its meshes and textures, never a cut file in place of a complete one, and a
// batch that goes on past a file that fails.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/TestSupport.h"
#include "tests/test_meshes_fixtures.h"
#include "tests/test_structure_fixtures.h"
#include "tests/test_textures_fixtures.h"

namespace tessary {
namespace {

using test::HodBuilder;
using test::TempDir;

// A complete model: one DXT5 texture, one MULT mesh per name, a hierarchy
// whose joints carry the same names, and the owner form.
HodBuilder Model(const std::vector<std::string>& names, size_t vertices = 3) {
    HodBuilder b;
    b.Start();
    for (size_t i = 0; i < names.size(); ++i) test::AddSmallDXT5(b, "x/" + names[i] + ".abc[" + std::to_string(i % 10) + "]");
    test::TexGroup group;
    for (size_t v = 0; v < vertices; ++v) group.vertices.push_back({float(v), 1, 2, 0, 0, 1, 0.5f, 0.25f});
    group.indexGroups = {{0x202, {0, 1, 2}}};
    for (const std::string& name : names) test::WriteMULT(b, name, {{0, {group}}});
    b.EndHVMD();
    test::Dtrm(b, static_cast<int32_t>(names.size()) + 1, [&](HodBuilder& h) {
        test::Joint(h, "Root", "");
        for (const std::string& name : names) test::Joint(h, name, "Root");
    });
    test::Info(b, "Owner");
    return b;
}

FixedOptions EveryOption() {
    FixedOptions o;
    o.extractObjects = o.extractTextures = o.showHierarchy = o.reverseUV = o.debugToFile = true;
    return o;
}

LoadOutcome LoadInto(const HodBuilder& b, const TempDir& dir, const std::string& name = "model.hod") {
    b.WriteTo(dir / name);
    test::SaveFixtureCopy(b);
    std::filesystem::create_directories(dir / "out");
    RecordingSink sink;
    LoadRequest request;
    request.hodPath = (dir / name).string();
    request.outputDir = dir / "out";
    return LoadHOD(request, EveryOption(), sink);
}

// Every file below `root`, as paths relative to it.
std::vector<std::string> Tree(const std::filesystem::path& root) {
    std::vector<std::string> all;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        all.push_back(std::filesystem::relative(e.path(), root).string());
    std::sort(all.begin(), all.end());
    return all;
}

TEST(RobustnessOutputs, HostileNamesStayInsideTheOutputFolder) {
    const std::vector<std::string> names = {
        "../../escape", "/etc/passwd", "..\\..\\win", "c:drive", "ctl\x01\x1f\x7f", "a*b?c\"d<e>f|g", ".", "..",
    };
    TempDir dir;
    const LoadOutcome outcome = LoadInto(Model(names), dir);
    ASSERT_TRUE(outcome.completed) << outcome.error;
    const std::vector<std::string> written = Tree(dir.path());
    for (const std::string& path : written) {
        EXPECT_TRUE(path == "model.hod" || path == "out" || path.rfind("out/", 0) == 0) << path;
        if (path.rfind("out/", 0) == 0) {
            const std::string file = path.substr(4);
            EXPECT_EQ(file.find('/'), std::string::npos) << path;  // no sub-folders made either
            EXPECT_EQ(file.find('\\'), std::string::npos) << path;
            EXPECT_EQ(file.find(':'), std::string::npos) << path;
            for (char c : file) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << path;
            EXPECT_EQ(file.find(".tmp-"), std::string::npos) << "temporary file left: " << path;
        }
    }
    // One OBJ per mesh, one DDS per texture, the debug file.
    const auto count = [&](const std::string& ext) {
        return std::count_if(written.begin(), written.end(),
                             [&](const std::string& p) { return p.size() > ext.size() && p.ends_with(ext); });
    };
    EXPECT_EQ(count(".obj"), static_cast<long>(names.size()));
    EXPECT_GE(count(".DDS"), 1);
    EXPECT_EQ(count("_debug.txt"), 1);
}

TEST(RobustnessOutputs, NameOfThousandsOfCharactersEndsTheLoadWithAReport) {
    TempDir dir;
    const LoadOutcome outcome = LoadInto(Model({std::string(5000, 'n')}), dir);
    EXPECT_FALSE(outcome.completed);
    EXPECT_NE(outcome.error.find("cannot create"), std::string::npos) << outcome.error;
    for (const std::string& path : Tree(dir.path())) EXPECT_EQ(path.find(".tmp-"), std::string::npos) << path;
}

// A disk that fills up part-way through an export: the child process may
// write files of at most `limit` bytes, so the bigger OBJ fails in the middle.
TEST(RobustnessOutputs, ExportThatFailsPartWayKeepsTheEarlierFile) {
    TempDir dir;
    ASSERT_TRUE(LoadInto(Model({"Hull"}, 3), dir).completed);
    const std::filesystem::path obj = dir / "out" / "model_Hull_1_lod0.obj";
    const std::string complete = test::ReadFile(obj);
    ASSERT_FALSE(complete.empty());

    const HodBuilder bigger = Model({"Hull"}, 3000);
    bigger.WriteTo(dir / "model.hod");
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {};
        limit.rlim_cur = limit.rlim_max = 64 * 1024;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        FixedOptions options = EveryOption();
        options.debugToFile = false;  // the log of 3000 vertices would not fit either
        RecordingSink sink;
        LoadRequest request;
        request.hodPath = (dir / "model.hod").string();
        request.outputDir = dir / "out";
        const LoadOutcome outcome = LoadHOD(request, options, sink);
        const bool reported = !outcome.completed && outcome.error.find("cannot write") != std::string::npos &&
                              outcome.error.find("ReadMULT") == 0 && sink.log.back() == outcome.error;
        ::_exit(reported ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write was not reported as a ReadMULT error";
    EXPECT_EQ(test::ReadFile(obj), complete);
    for (const std::string& path : Tree(dir.path())) EXPECT_EQ(path.find(".tmp-"), std::string::npos) << path;
}

TEST(RobustnessOutputs, BatchGoesOnPastAFileThatFails) {
    TempDir dir;
    Model({"Hull"}).WriteTo(dir / "a.hod");
    HodBuilder cut = Model({"Hull"});
    cut.MutableBytes().resize(cut.Size() / 2);
    cut.WriteTo(dir / "b.hod");
    Model({"Hull"}).WriteTo(dir / "c.hod");
    const std::string command = std::string("'") + TESSARY_CLI + "' --quiet '" + (dir / "a.hod").string() + "' '" +
                                (dir / "b.hod").string() + "' '" + (dir / "c.hod").string() + "' 2>'" +
                                (dir / "err.txt").string() + "'";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    const std::string err = test::ReadFile(dir / "err.txt");
    EXPECT_NE(err.find("a.hod: walked " + std::to_string(Model({"Hull"}).Size())), std::string::npos) << err;
    EXPECT_NE(err.find("c.hod: walked"), std::string::npos) << err;
    EXPECT_NE(err.find("3 files: 2 read to EOF, 1 failed"), std::string::npos) << err;
}

}  // namespace
}  // namespace tessary
