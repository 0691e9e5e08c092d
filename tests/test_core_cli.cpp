/*
 * Runs the command line tool as a child process through a shell and checks its exit status and
 * both of its streams. Each test writes small HOD files into a temporary folder, quotes their
 * paths into one argument string and compares the text that comes back. The log is expected on
 * standard output, the summaries and error messages on standard error. The code needs popen and
 * the wait status macros, so it builds only on POSIX systems.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/TestSupport.h"
#include "tests/test_core_fixtures.h"

namespace tessary {
namespace {

using test::HodBuilder;
using test::SmallModel;
using test::TempDir;

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs tessary-cli with `args` (already quoted), capturing both streams.
CliRun RunCli(const std::string& args, const TempDir& dir) {
    // Standard error goes to a file and standard output through the pipe, so the child cannot
    // block on a full second pipe while the first is being read.
    CliRun r;
    const std::string errPath = (dir / "stderr.txt").string();
    const std::string command = std::string("'") + TESSARY_CLI + "' " + args + " 2>'" + errPath + "'";
    FILE* p = ::popen(command.c_str(), "r");
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    // pclose waits for the child to end, so the error file is complete before it is read below.
    const int raw = ::pclose(p);
    // A child ended by a signal has no exit code of its own; it gets 128 plus the signal number,
    // as shells report it, so signal 11 gives 139.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    r.err = test::ReadFile(errPath);
    return r;
}

// Single quotes keep spaces and shell characters in a path literal; the path itself must hold no
// single quote.
std::string Quote(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// A newline at the end adds no empty entry: "a\nb\n" gives two lines and an empty text gives none.
// The exact line counts below rely on this.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// No file at all, an unknown option and an option without its value are each refused with 2, while
// help counts as success and prints to standard output.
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
    const HodBuilder good = SmallModel({}, "Caf\xE9");  // Windows-1252 e-acute
    good.WriteTo(dir / "a.hod");
    HodBuilder leftOver = SmallModel();
    leftOver.Byte(0);
    leftOver.WriteTo(dir / "b.hod");
    const std::string a = (dir / "a.hod").string(), b = (dir / "b.hod").string();
    const std::string missing = (dir / "missing.hod").string();
    // The size of leftOver includes the added byte, so size minus one is both the offset of that
    // byte and the number of bytes walked before it.
    const std::string size = std::to_string(good.Size()), leftAt = std::to_string(leftOver.Size() - 1);

    const CliRun r = RunCli(Quote(a) + " " + Quote(b) + " " + Quote(missing), dir);
    // The file that cannot be opened decides the status: a failure outranks left-over bytes.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind("FORM Length=8\nVERS= 512\nFORM Length=8\nNAME= Caf\xC3\xA9\n", 0), 0u)  // shown as UTF-8
        << r.out;
    EXPECT_NE(r.out.find("\nEOF\n"), std::string::npos);
    const std::vector<std::string> err = SplitLines(r.err);
    // One summary for each of the three files, in the order of the arguments, then the count line.
    ASSERT_EQ(err.size(), 4u) << r.err;
    EXPECT_EQ(err[0], a + ": walked " + size + " of " + size + " bytes, EOF");
    EXPECT_EQ(err[1], b + ": walked " + leftAt + " of " + std::to_string(leftOver.Size()) +
                          " bytes, 1 byte left over after the last chunk, at offset " + leftAt);
    // rfind with position 0 tests the beginning of the line only, so the text after "cannot open"
    // is not fixed here.
    EXPECT_EQ(err[2].rfind(missing + ": walked 0 of 0 bytes, LoadHOD failed at offset 0: cannot open ", 0), 0u)
        << err[2];
    EXPECT_EQ(err[3], "3 files: 1 read to EOF, 1 with bytes left over, 1 failed");
}

// 0 when every file was read to EOF, 3 when one had bytes left over and none
// failed, 1 when one could not be read completely.
TEST(CommandLine, ExitStatusTellsTheOutcome) {
    TempDir dir;
    SmallModel().WriteTo(dir / "clean.hod");
    HodBuilder leftOver = SmallModel();
    leftOver.Byte(0);
    leftOver.WriteTo(dir / "leftover.hod");
    HodBuilder cut = SmallModel();
    cut.MutableBytes().resize(cut.Size() - 3);  // inside FORM INFO
    cut.WriteTo(dir / "cut.hod");
    HodBuilder text;
    text.Raw("Not a model\n");
    text.WriteTo(dir / "text.hod");
    struct Case {
        std::vector<std::string> files;
        int status;
        std::string last;  // the count line, with several files
    } cases[] = {
        {{"clean.hod"}, 0, ""},
        {{"leftover.hod"}, 3, ""},
        {{"cut.hod"}, 1, ""},
        {{"text.hod"}, 1, ""},
        {{"clean.hod", "leftover.hod"}, 3, "2 files: 1 read to EOF, 1 with bytes left over, 0 failed"},
        {{"leftover.hod", "text.hod", "clean.hod"}, 1, "3 files: 1 read to EOF, 1 with bytes left over, 1 failed"},
    };
    for (const Case& c : cases) {
        std::string args = "--quiet";
        for (const std::string& f : c.files) args += " " + Quote(dir / f);
        SCOPED_TRACE(args);
        const CliRun r = RunCli(args, dir);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(r.out.empty());
        const std::vector<std::string> err = SplitLines(r.err);
        // A single file gets its summary alone; several files get a count line as well, so three
        // files give 4 lines.
        ASSERT_EQ(err.size(), c.files.size() + (c.files.size() > 1 ? 1 : 0)) << r.err;
        if (!c.last.empty()) {
            EXPECT_EQ(err.back(), c.last);
        }
    }
}

// An option text that is no number is a usage error: nothing is read, not
// even with the options that would not use it.
TEST(CommandLine, OptionTextThatIsNoNumberIsAUsageError) {
    TempDir dir;
    SmallModel().WriteTo(dir / "ship.hod");
    const std::string ship = (dir / "ship.hod").string();
    struct Case {
        std::string options;
        std::string error;
    } cases[] = {
        {"--extract-objects --debug-file --lod abc", "--lod: \"LoD to Extract\" text \"abc\" is not a number"},
        {"--debug-file --start-with 1x", "--start-with: \"Start With\" text \"1x\" is not a number"},
        {"--debug-file --jobs 0", "--jobs: \"0\" is not a number of jobs from 1 to 1024"},
        {"--debug-file --jobs=4x", "--jobs: \"4x\" is not a number of jobs from 1 to 1024"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        // Every row also asks for the debug file, so its absence below shows that the options are
        // checked before the load begins.
        const CliRun r = RunCli(c.options + " " + Quote(ship), dir);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.rfind("tessary-cli: " + c.error + "\n\nUsage: ", 0), 0u) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_FALSE(std::filesystem::exists(dir / "ship_debug.txt"));
    }
}

TEST(CommandLine, DebugFileGoesToTheOutputFolder) {
    TempDir dir;
    std::filesystem::create_directory(dir / "out");
    SmallModel().WriteTo(dir / "ship.hod");
    const CliRun r =
        RunCli("--quiet --debug-file --output-dir " + Quote(dir / "out") + " " + Quote(dir / "ship.hod"), dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(dir / "out" / "ship_debug.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir / "ship_debug.txt"));
}

}  // namespace
}  // namespace tessary
