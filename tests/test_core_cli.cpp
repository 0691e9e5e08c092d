#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "tests/TestSupport.h"

namespace tessary {
namespace {

using test::HodBuilder;
using test::TempDir;

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs tessary-cli with `args` (already quoted), capturing both streams.
CliRun RunCli(const std::string& args, const TempDir& dir) {
    CliRun r;
    const std::string errPath = (dir / "stderr.txt").string();
    const std::string command = std::string("'") + TESSARY_CLI + "' " + args + " 2>'" + errPath + "'";
    FILE* p = ::popen(command.c_str(), "r");
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int raw = ::pclose(p);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    r.err = test::ReadFile(errPath);
    return r;
}

std::string Quote(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

TEST(CommandLine, UsageErrorsExitWithTwo) {
    TempDir dir;
    EXPECT_EQ(RunCli("", dir).status, 2);
    EXPECT_EQ(RunCli("--bogus x.hod", dir).status, 2);
    EXPECT_EQ(RunCli("--lod", dir).status, 2);
    const CliRun help = RunCli("--help", dir);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--output-dir"), std::string::npos);
}

TEST(CommandLine, PrintsTheLogAndASummaryPerFile) {
    TempDir dir;
    HodBuilder good;
    good.Typed("NRML", "VERS", [](HodBuilder& c) { c.Long(512); });
    good.Typed("NRML", "NAME", [](HodBuilder& c) { c.Raw("Caf\xE9"); });  // Windows-1252 e-acute
    good.WriteTo(dir / "a.hod");

    const CliRun r = RunCli(Quote(dir / "a.hod") + " " + Quote(dir / "missing.hod"), dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind("NRML Length=8\nVERS= 512\nNRML Length=8\nNAME= Caf", 0), 0u);
    EXPECT_NE(r.out.find("NAME= Caf\xC3\xA9\n"), std::string::npos);  // shown as UTF-8
    EXPECT_NE(r.err.find((dir / "a.hod").string() + ": walked 32 of 32 bytes, ReadHVMD failed at offset 32"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find((dir / "missing.hod").string() + ": walked 0 of 0 bytes, LoadHOD failed"), std::string::npos);
    EXPECT_NE(r.err.find("2 files: 0 read to EOF, 2 failed"), std::string::npos) << r.err;
}

TEST(CommandLine, DebugFileGoesToTheOutputFolder) {
    TempDir dir;
    std::filesystem::create_directory(dir / "out");
    HodBuilder b;
    b.Typed("NRML", "VERS", [](HodBuilder& c) { c.Long(512); });
    b.WriteTo(dir / "ship.hod");
    RunCli("--quiet --debug-file --output-dir " + Quote(dir / "out") + " " + Quote(dir / "ship.hod"), dir);
    EXPECT_TRUE(std::filesystem::exists(dir / "out" / "ship_debug.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir / "ship_debug.txt"));
}

}  // namespace
}  // namespace tessary
