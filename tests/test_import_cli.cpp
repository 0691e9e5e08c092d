// tessary-cli --import-gltf: its usage, what it writes and says, and what it
// refuses.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>

#include "tests/TestSupport.h"
#include "tests/test_import_fixtures.h"

namespace tessary {
namespace {

using test::TempDir;

// Runs the command-line tool through the shell and checks its exit status and what it prints.
// RunCli collects one run in a CliRun, with standard output read from a pipe and standard error
// from a file in the test's TempDir. The runs of the second test share that directory and depend
// on their order: the first writes the out/ship.hod that the second names as its base.
struct CliRun {
    int status = -1;
    std::string out, err;
};

CliRun RunCli(const std::string& args, const TempDir& dir) {
    CliRun r;
    const std::string errPath = (dir / "stderr.txt").string();
    FILE* p = ::popen((std::string("'") + TESSARY_CLI + "' " + args + " 2>'" + errPath + "'").c_str(), "r");
    char buf[4096];
    // Reads until the pipe closes, before waiting for the child, which could otherwise block on a
    // full pipe.
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
    const int raw = ::pclose(p);
    // A child ended by a signal gives 128 plus its number, such as 139 for signal 11, so a crash
    // is not taken for status 1 or 2.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    r.err = test::ReadFile(errPath);
    return r;
}

std::string Quote(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

TEST(ImportCommandLine, UsageErrorsExitWithTwo) {
    TempDir dir;
    // In turn: an import without an output directory, a base without an import, and an import
    // together with a HOD file to read.
    for (const char* args : {"--import-gltf x.glb", "--base a.hod x.hod", "--import-gltf x.glb --output-dir out a.hod"})
        EXPECT_EQ(RunCli(args, dir).status, 2) << args;
}

TEST(ImportCommandLine, WritesTheFileAndSaysWhatItTookOrListsEveryProblem) {
    TempDir dir;
    test::SceneBuilder s;
    const int root = s.Node("Root");
    s.Cube("Body", root, 1, s.Material("Paint", 16, 16));
    s.Write(dir / "ship.glb");
    const CliRun ok = RunCli("--import-gltf " + Quote(dir / "ship.glb") + " --output-dir " + Quote(dir / "out"), dir);
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_NE(ok.err.find("wrote"), std::string::npos) << ok.err;
    EXPECT_NE(ok.out.find("import: material Paint"), std::string::npos) << ok.out;
    EXPECT_TRUE(std::filesystem::exists(dir / "out" / "ship.hod"));

    // The file imported names itself as the base: the import would write over it.
    const CliRun over = RunCli("--import-gltf " + Quote(dir / "ship.glb") + " --base " + Quote(dir / "out" / "ship.hod") +
                                   " --output-dir " + Quote(dir / "out"),
                               dir);
    EXPECT_EQ(over.status, 1);
    EXPECT_NE(over.err.find("does not write over"), std::string::npos) << over.err;

    test::SceneBuilder bad;
    // Two independent problems, a side of 12 pixels and a light under no joint, have to be
    // reported by the same run.
    bad.Cube("Box", bad.Node("Root"), 1, bad.Material("Odd", 12, 16));
    bad.Light(bad.Node("lamp"), {1, 1, 1});
    bad.Write(dir / "bad.glb");
    const CliRun refused = RunCli("--import-gltf " + Quote(dir / "bad.glb") + " --output-dir " + Quote(dir / "out"), dir);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("powers of two"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("light \"lamp\""), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("nothing written"), std::string::npos) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "out" / "bad.hod"));
}

}  // namespace
}  // namespace tessary
