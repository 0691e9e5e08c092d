// The command line against hostile files and surroundings: no input replaced
// by an output, no folder made for nothing, no link followed out of the output
// tree, no control byte from a name or path reaching a terminal, an owner text
// that keeps to the rules of the file's names.

#include <gtest/gtest.h>

#include <algorithm>

#include "cli/Inputs.h"
#include "tests/test_batch_fixtures.h"
#include "tests/test_batch_support.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using test::BatchRun;
using test::FilesBelow;
using test::RunTool;
using test::TempDir;
using test::TextLines;
using test::TurretModel;

std::string P(const fs::path& p) { return p.string(); }

std::string Bytes(const test::HodBuilder& b) { return std::string(b.Bytes().begin(), b.Bytes().end()); }

// TurretModel with the names `from` replaced by `to`s of the same lengths.
test::HodBuilder TurretNamed(std::initializer_list<std::pair<std::string_view, std::string_view>> names) {
    test::HodBuilder b = TurretModel();
    std::vector<uint8_t>& bytes = b.MutableBytes();
    for (const auto& [from, to] : names)
        std::copy(to.begin(), to.end(), std::search(bytes.begin(), bytes.end(), from.begin(), from.end()));
    return b;
}

// --write-hod never writes over a file the run reads: not when the input tree
// is the output tree (D/a.hod's folder D/a/ holds D/a/a.hod), and not when the
// files given make one file's output the other file (in/a.hod writes
// out/a/a.hod, which is given too).
TEST(BatchHardening, WriteHodNeverReplacesAFileTheRunReads) {
    TempDir dir;
    const test::HodBuilder outer = TurretModel(0x11), inner = TurretModel(0x22);
    fs::create_directories(dir / "D" / "a");
    outer.WriteTo(dir / "D" / "a.hod");
    inner.WriteTo(dir / "D" / "a" / "a.hod");
    BatchRun r = RunTool({"--quiet", "--write-hod", "--output-dir", P(dir / "D"), P(dir / "D")}, dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(TextLines(r.err).at(0), "tessary-cli: --write-hod: the output folder " + P(dir / "D") +
                                          " lies inside the folder read, " + P(dir / "D"));
    r = RunTool({"--quiet", "--write-hod", "--output-dir", P(dir / "D" / "new"), P(dir / "D")}, dir);
    EXPECT_EQ(r.status, 2);
#ifndef _WIN32
    fs::create_directory_symlink(dir / "D" / "a", dir / "link");  // the tree read, by another name
    r = RunTool({"--quiet", "--write-hod", "--output-dir", P(dir / "link"), P(dir / "D")}, dir);
    EXPECT_EQ(r.status, 2);
#endif
    EXPECT_EQ(test::ReadFile(dir / "D" / "a" / "a.hod"), Bytes(inner));
    EXPECT_FALSE(fs::exists(dir / "D" / "new"));

    fs::create_directories(dir / "in");
    fs::create_directories(dir / "out" / "a");
    outer.WriteTo(dir / "in" / "a.hod");
    inner.WriteTo(dir / "out" / "a" / "a.hod");
    r = RunTool({"--quiet", "--write-hod", "--output-dir", P(dir / "out"), P(dir / "in" / "a.hod"),
                 P(dir / "out" / "a" / "a.hod")},
                dir);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(P(dir / "in" / "a.hod") + ": no HOD file written: cannot write " +
                         P(dir / "out" / "a" / "a.hod") + ": it is a file this run reads"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(test::ReadFile(dir / "out" / "a" / "a.hod"), Bytes(inner));
    EXPECT_EQ(test::ReadFile(dir / "out" / "a-2" / "a.hod"), Bytes(inner));  // the other one is written
}

// A file's output folder is made by the first file written into it, and a
// folder is never removed: a walk that writes nothing needs no folder (here a
// file stands where its folder would go), and a folder that stands empty (as
// another run makes it before it writes) stays.
TEST(BatchHardening, FoldersAreMadeOnlyForFilesWrittenAndNeverRemoved) {
    TempDir dir;
    fs::create_directories(dir / "mod");
    TurretModel().WriteTo(dir / "mod" / "a.hod");
    TurretModel().WriteTo(dir / "mod" / "b.hod");
    TurretModel().WriteTo(dir / "mod" / "c.hod");
    fs::create_directories(dir / "out" / "b");
    test::HodBuilder().Raw("x").WriteTo(dir / "out" / "a");

    BatchRun r = RunTool({"--quiet", "--output-dir", P(dir / "out"), P(dir / "mod")}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_directory(dir / "out" / "b"));
    EXPECT_FALSE(fs::exists(dir / "out" / "c"));

    r = RunTool({"--quiet", "--extract-textures", "--output-dir", P(dir / "out"), P(dir / "mod")}, dir);
    EXPECT_EQ(r.status, 1);
    std::vector<std::string> names;
    for (const auto& [name, bytes] : FilesBelow(dir / "out")) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b/turret[0].DDS", "c/turret[0].DDS"}));
}

#ifndef _WIN32
// A link below the output folder (planted, or left by someone) is never
// entered: the file whose folder it is fails its exports and writes nothing
// through it; the others go on.
TEST(BatchHardening, FolderLinkInsideTheOutputTreeSendsNothingElsewhere) {
    TempDir dir;
    fs::create_directories(dir / "mod" / "x");
    TurretModel().WriteTo(dir / "mod" / "a.hod");
    TurretModel().WriteTo(dir / "mod" / "x" / "b.hod");
    TurretModel().WriteTo(dir / "mod" / "c.hod");
    fs::create_directories(dir / "elsewhere");
    fs::create_directories(dir / "out");
    fs::create_directory_symlink(dir / "elsewhere", dir / "out" / "a");
    fs::create_directory_symlink(dir / "elsewhere", dir / "out" / "x");

    const BatchRun r = RunTool({"--quiet", "--extract-objects", "--extract-textures", "--write-hod", "--output-dir",
                                P(dir / "out"), P(dir / "mod")},
                               dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
    const std::vector<std::string> err = TextLines(r.err);
    ASSERT_EQ(err.size(), 7u) << r.err;
    EXPECT_NE(err[0].find("the folder " + P(dir / "out" / "a") + " is a link, which no output enters"),
              std::string::npos)
        << err[0];
    EXPECT_NE(err[4].find("the folder " + P(dir / "out" / "x") + " is a link, which no output enters"),
              std::string::npos)
        << err[4];
    EXPECT_TRUE(fs::is_regular_file(dir / "out" / "c" / "c.hod"));
    EXPECT_TRUE(fs::is_regular_file(dir / "out" / "c" / "turret[0].DDS"));
}
#endif

// Control bytes from names and paths never reach a terminal raw: the summary
// lines escape them always (a path with a line break cannot forge a line),
// the log and the lists on a terminal; written to a file or as JSON, the log
// keeps the bytes.
TEST(BatchHardening, ControlBytesReachNoTerminal) {
    TempDir dir;
    const std::string name = "hu\x1b[2J\rsh";
    const fs::path file = dir / "x.hod\nx.hod: walked 1 of 1 bytes, EOF\x1b[1A.hod";
#ifdef _WIN32
    const fs::path used = dir / "x.hod";
#else
    const fs::path used = file;
#endif
    TurretNamed({{"hull mesh", name}, {"turret.psd[0]", "t\x1b[2J\r.psd[0]"}}).WriteTo(used);
    const std::string size = std::to_string(TurretModel().Size());
    test::BatchRun runs[2];
    for (bool terminal : {false, true}) {
        const fs::path outPath = dir / "stdout.txt", errPath = dir / "stderr.txt";
        std::FILE* out = std::fopen(outPath.string().c_str(), "wb");
        std::FILE* err = std::fopen(errPath.string().c_str(), "wb");
        cli::BatchOutput io{out, err, false};
        io.terminalOut = terminal;
        runs[terminal].status = cli::RunCommandLine({"--lists", P(used)}, io);
        std::fclose(out);
        std::fclose(err);
        runs[terminal].out = test::ReadFile(outPath);
        runs[terminal].err = test::ReadFile(errPath);
    }
    for (const BatchRun& r : runs) {
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(TextLines(r.err).size(), 1u) << r.err;
        EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
        EXPECT_EQ(r.err.find('\r'), std::string::npos);
    }
#ifndef _WIN32
    EXPECT_EQ(runs[1].err, P(dir.path()) + "/x.hod\\x0Ax.hod: walked 1 of 1 bytes, EOF\\x1B[1A.hod: walked " + size + " of " +
                               size + " bytes, EOF\n");
#endif
    EXPECT_NE(runs[0].out.find(name), std::string::npos);  // to a file: the bytes
    EXPECT_EQ(runs[1].out.find('\x1b'), std::string::npos);
    EXPECT_EQ(runs[1].out.find('\r'), std::string::npos);
    EXPECT_NE(runs[1].out.find("\nhu\\x1B[2J\\x0Dsh\n"), std::string::npos) << runs[1].out;  // the log's line
    EXPECT_NE(runs[1].out.find("\nt\\x1B[2J\\x0D[0]\t"), std::string::npos);  // the texture list's row

#ifndef _WIN32
    const BatchRun json = RunTool({"--json", P(used)}, dir);
    EXPECT_NE(json.out.find("\"path\": \"" + P(dir.path()) + "/x.hod\\nx.hod: walked 1 of 1 bytes, EOF\\u001b[1A.hod\""),
              std::string::npos)
        << json.out;
#endif
}

// --set-owner keeps to the rules of the file's names: at most 32,766
// characters (32,767 with a zero byte after them), no control character; the text is
// UTF-8 and is written as Windows-1252, so that the log shows it as typed.
TEST(BatchHardening, OwnerTextKeepsToTheRulesOfNames) {
    TempDir dir;
    TurretModel().WriteTo(dir / "a.hod");
    const struct {
        std::string owner;
        std::string message;  // empty: written
    } cases[] = {
        {std::string(32767, 'x'), "--set-owner: the text is 32767 characters long; a name holds at most 32766"},
        {"a\rb", "--set-owner: the text holds a control character"},
        {"a\x1b[2Jb", "--set-owner: the text holds a control character"},
        {"M\xFCller", "--set-owner: the text is not UTF-8, or holds a character that Windows-1252 has no byte for"},
        {"\xE2\x88\x9E", "--set-owner: the text is not UTF-8, or holds a character that Windows-1252 has no byte for"},
        {std::string(32766, 'x'), ""},
        {"M\xC3\xBCller \xE2\x82\xAC", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        fs::remove_all(dir / "out");
        const BatchRun r =
            RunTool({"--quiet", "--write-hod", "--set-owner", c.owner, "--output-dir", P(dir / "out"), P(dir / "a.hod")},
                    dir);
        if (!c.message.empty()) {
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(TextLines(r.err).at(0), "tessary-cli: " + c.message);
            EXPECT_FALSE(fs::exists(dir / "out"));
            continue;
        }
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string written = test::ReadFile(dir / "out" / "a.hod");
        const std::string stored = c.owner.size() > 100 ? c.owner : std::string("M\xFCller \x80");
        test::HodBuilder counted;
        counted.Name(stored);  // the count and the bytes, as the OWNR chunk holds them
        EXPECT_NE(written.find(Bytes(counted)), std::string::npos);
        if (c.owner.size() < 100) {
            const BatchRun log = RunTool({P(dir / "out" / "a.hod")}, dir);
            EXPECT_NE(log.out.find("M\xC3\xBCller \xE2\x82\xAC"), std::string::npos) << log.out;
        }
    }
}

}  // namespace
}  // namespace tessary
