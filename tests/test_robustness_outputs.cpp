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

LoadOptions EveryOption() {
    LoadOptions o;
    o.extractObjects = o.extractTextures = o.showHierarchy = o.reverseUV = o.debugToFile = true;
    return o;
}

LoadOutcome LoadInto(const HodBuilder& b, const TempDir& dir, RecordingSink* log = nullptr,
                     const std::string& name = "model.hod") {
    b.WriteTo(dir / name);
    test::SaveFixtureCopy(b);
    std::filesystem::create_directories(dir / "out");
    RecordingSink own;
    RecordingSink& sink = log ? *log : own;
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

// The texture's and the mesh's exports fail, not the walk: each is reported
// and the chunks after them are still read.
TEST(RobustnessOutputs, NameOfThousandsOfCharactersFailsItsExportsAndTheWalkGoesOn) {
    TempDir dir;
    RecordingSink sink;
    const LoadOutcome outcome = LoadInto(Model({std::string(5000, 'n')}), dir, &sink);
    EXPECT_EQ(outcome.end, LoadEnd::Failed);
    EXPECT_EQ(outcome.failedChunks, 2);
    EXPECT_EQ(outcome.error.rfind("ExtractTexture failed at offset ", 0), 0u) << outcome.error;
    EXPECT_TRUE(outcome.error.ends_with(" (and 1 more)")) << outcome.error;
    for (const char* reader : {"ExtractTexture", "ReadMULT"}) {
        const auto report = std::find_if(sink.log.begin(), sink.log.end(), [&](const std::string& line) {
            return line.rfind(std::string(reader) + " failed at offset ", 0) == 0;
        });
        ASSERT_NE(report, sink.log.end()) << reader;
        EXPECT_NE(report->find("cannot create"), std::string::npos) << *report;
    }
    EXPECT_EQ(outcome.model->meshes.MULT.size(), 1u);
    EXPECT_EQ(outcome.model->structure.INFO.sName, "Owner");
    EXPECT_EQ(sink.log.back(), "Not read completely: " + outcome.error);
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
        LoadOptions options = EveryOption();
        options.debugToFile = false;  // the log of 3000 vertices would not fit either
        RecordingSink sink;
        LoadRequest request;
        request.hodPath = (dir / "model.hod").string();
        request.outputDir = dir / "out";
        const LoadOutcome outcome = LoadHOD(request, options, sink);
        const bool reported = outcome.end == LoadEnd::Failed &&
                              outcome.error.find("cannot write") != std::string::npos &&
                              outcome.error.rfind("ReadMULT failed at offset ", 0) == 0 &&
                              sink.log.back() == "Not read completely: " + outcome.error;
        const bool walkedOn = outcome.model->structure.INFO.sName == "Owner";
        ::_exit(reported ? (walkedOn ? 0 : 2) : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << (WEXITSTATUS(status) == 2
                                              ? "the walk did not go on to FORM INFO after the failed export"
                                              : "the failed write was not reported as a ReadMULT error");
    EXPECT_EQ(test::ReadFile(obj), complete);
    for (const std::string& path : Tree(dir.path())) EXPECT_EQ(path.find(".tmp-"), std::string::npos) << path;
}

// A batch reads every file: one cut short and one with a byte after its last
// chunk do not stop the files after them; the exit status is that of the worst.
TEST(RobustnessOutputs, BatchGoesOnPastAFileThatFails) {
    TempDir dir;
    const HodBuilder whole = Model({"Hull"});
    const std::string size = std::to_string(whole.Size());
    whole.WriteTo(dir / "a.hod");
    HodBuilder cut = whole;
    cut.MutableBytes().resize(whole.Size() / 2);
    cut.WriteTo(dir / "b.hod");
    HodBuilder extra = whole;
    extra.Byte(0);
    extra.WriteTo(dir / "c.hod");
    whole.WriteTo(dir / "d.hod");
    std::string command = std::string("'") + TESSARY_CLI + "' --quiet";
    for (const char* name : {"a.hod", "b.hod", "c.hod", "d.hod"}) command += " '" + (dir / name).string() + "'";
    command += " 2>'" + (dir / "err.txt").string() + "'";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    const std::string err = test::ReadFile(dir / "err.txt");
    EXPECT_NE(err.find("a.hod: walked " + size + " of " + size + " bytes, EOF\n"), std::string::npos) << err;
    const size_t b = err.find("b.hod: walked ");
    ASSERT_NE(b, std::string::npos) << err;
    EXPECT_NE(err.substr(b, err.find('\n', b) - b).find(" bytes, cut short: the file ends inside "), std::string::npos)
        << err;
    EXPECT_NE(err.find("c.hod: walked " + size + " of " + std::to_string(whole.Size() + 1) +
                       " bytes, 1 byte left over after the last chunk, at offset " + size + "\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("d.hod: walked " + size + " of " + size + " bytes, EOF\n"), std::string::npos) << err;
    EXPECT_NE(err.find("4 files: 2 read to EOF, 1 with bytes left over, 1 failed\n"), std::string::npos) << err;
}

}  // namespace
}  // namespace tessary
