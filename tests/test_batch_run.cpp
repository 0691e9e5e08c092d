// The command line over many files: the files of a folder tree, a folder of
// its own per file, the same outputs whatever --jobs is, a file that fails in
// the middle, the progress line.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <algorithm>
#include <cstdlib>

#include <nlohmann/json.hpp>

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

// Two variants of one turret in two folders, a third of the same name with
// the extension in capitals beside them, and a file that is no HOD file by
// its name: each HOD file's exports land in a folder of its own, made with
// the missing output folder, and no export overwrites another's.
TEST(BatchFolders, FilesOfTheSameNamesGetFoldersOfTheirOwn) {
    TempDir dir;
    const fs::path mod = dir / "mod";
    fs::create_directories(mod / "a");
    fs::create_directories(mod / "b");
    TurretModel(0x11).WriteTo(mod / "a" / "turret.hod");
    TurretModel(0x22).WriteTo(mod / "b" / "turret.hod");
    TurretModel(0x33).WriteTo(mod / "Turret.HOD");
    TurretModel(0x44).WriteTo(mod / "b" / "turret.hod.bak");
    const fs::path out = dir / "new" / "out";
    const std::string size = std::to_string(TurretModel().Size());

    const BatchRun r = RunTool({"--quiet", "--extract-objects", "--extract-textures", "--debug-file",
                                "--output-dir", P(out), P(mod)},
                               dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(TextLines(r.err), (std::vector<std::string>{
                                    P(mod / "Turret.HOD") + ": walked " + size + " of " + size + " bytes, EOF",
                                    P(mod / "a" / "turret.hod") + ": walked " + size + " of " + size + " bytes, EOF",
                                    P(mod / "b" / "turret.hod") + ": walked " + size + " of " + size + " bytes, EOF",
                                    "3 files: 3 read to EOF, 0 with bytes left over, 0 failed",
                                }));
    const auto files = FilesBelow(out);
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{
                         "Turret/Turret_Hull_1_lod0.mtl", "Turret/Turret_Hull_1_lod0.obj", "Turret/Turret_debug.txt",
                         "Turret/turret[0].DDS",
                         "a/turret/turret[0].DDS", "a/turret/turret_Hull_1_lod0.mtl", "a/turret/turret_Hull_1_lod0.obj",
                         "a/turret/turret_debug.txt",
                         "b/turret/turret[0].DDS", "b/turret/turret_Hull_1_lod0.mtl", "b/turret/turret_Hull_1_lod0.obj",
                         "b/turret/turret_debug.txt",
                     }));
    // Each texture file holds its own variant's level.
    const std::pair<const char*, char> textures[] = {
        {"Turret/turret[0].DDS", '\x33'}, {"a/turret/turret[0].DDS", '\x11'}, {"b/turret/turret[0].DDS", '\x22'}};
    for (const auto& [name, fill] : textures) {
        const std::string& dds = files.at(name);
        ASSERT_GE(dds.size(), 16u) << name;
        EXPECT_EQ(dds.substr(dds.size() - 16), std::string(16, fill)) << name;
    }
}

// One file keeps the layout it always had: its exports straight in the output
// folder (made when missing), or beside it without one; so does a folder that
// holds a single HOD file.
TEST(BatchFolders, OneFileWritesStraightIntoTheOutputFolder) {
    TempDir dir;
    fs::create_directories(dir / "one");
    TurretModel().WriteTo(dir / "one" / "ship.hod");
    struct Case {
        std::vector<std::string> args;
        fs::path debugFile;
    } cases[] = {
        {{"--output-dir", P(dir / "made" / "here"), P(dir / "one" / "ship.hod")}, dir / "made" / "here" / "ship_debug.txt"},
        {{"--output-dir", P(dir / "folder"), P(dir / "one")}, dir / "folder" / "ship_debug.txt"},
        {{P(dir / "one" / "ship.hod")}, dir / "one" / "ship_debug.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.debugFile.string());
        std::vector<std::string> args = {"--quiet", "--debug-file"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const BatchRun r = RunTool(args, dir);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(fs::is_regular_file(c.debugFile));
        EXPECT_EQ(TextLines(r.err).size(), 1u) << r.err;
    }
}

// Where each file's exports go when several files run: below the output
// folder, else below the folder given or the file's own folder; names that
// would meet (letter case aside) get a number.
TEST(BatchFolders, OutputFolderOfEachFile) {
    using cli::InputFile;
    const auto file = [](fs::path below, fs::path base) {
        InputFile f;
        f.below = std::move(below);
        f.base = std::move(base);
        return f;
    };
    struct Case {
        const char* what;
        std::vector<InputFile> files;
        fs::path outputDir;
        std::vector<fs::path> expected;
    } cases[] = {
        {"a folder's tree", {file("a/x.hod", "mod"), file("b/x.HOD", "mod")}, "out", {"out/a/x", "out/b/x"}},
        {"no output folder", {file("a/x.hod", "mod"), file("y.hod", "ships")}, "", {"mod/a/x", "ships/y"}},
        {"files of one name from two folders",
         {file("x.hod", "p"), file("x.hod", "q"), file("X.hod", "r")}, "out", {"out/x", "out/x-2", "out/X-3"}},
        {"a taken number", {file("x.hod", "p"), file("x-2.hod", "p"), file("x.hod", "q")}, "out",
         {"out/x", "out/x-2", "out/x-3"}},
        {"the same file twice", {file("x.hod", "p"), file("x.hod", "p")}, "", {"p/x", "p/x-2"}},
        {"one file", {file("a/x.hod", "mod")}, "out", {"out"}},
        {"one file, no output folder", {file("x.hod", "p")}, "", {""}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        cli::AssignOutputFolders(c.files, c.outputDir);
        std::vector<fs::path> got;
        for (const InputFile& f : c.files) got.push_back(f.outputDir);
        EXPECT_EQ(got, c.expected);
    }
}

// Turrets with a cut one, one that is no HOD file and one with a byte after
// its last chunk in the middle, given as a folder or file by file, run by
// the command line's code or by the program itself: the others are read and
// written all the same, every summary line stands in the order of the files,
// each error is printed once, and the exit status is that of the worst.
TEST(BatchRun, FailingFilesInTheMiddleDoNotStopTheOthers) {
    TempDir dir;
    const fs::path mod = dir / "mod";
    fs::create_directories(mod);
    const test::HodBuilder whole = TurretModel();
    whole.WriteTo(mod / "1.hod");
    test::HodBuilder cut = whole;
    cut.MutableBytes().resize(whole.Size() / 2);
    cut.WriteTo(mod / "2.hod");
    test::HodBuilder text;
    text.Raw("Not a model\n");
    text.WriteTo(mod / "3.hod");
    test::HodBuilder extra = whole;
    extra.Byte(0);
    extra.WriteTo(mod / "4.hod");
    whole.WriteTo(mod / "5.hod");
    const std::string size = std::to_string(whole.Size()), more = std::to_string(whole.Size() + 1);

    std::vector<std::string> oneByOne;
    for (const char* name : {"1.hod", "2.hod", "3.hod", "4.hod", "5.hod"}) oneByOne.push_back(P(mod / name));
    const struct {
        const char* what;
        std::vector<std::string> inputs;
        bool program;  // the tessary-cli program in a process of its own
    } cases[] = {
        {"a folder on three jobs", {"--jobs", "3", P(mod)}, false},
        {"the files one by one", oneByOne, false},
#ifndef _WIN32  // through a POSIX shell
        {"the program, the files one by one", oneByOne, true},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir / "out");
        std::vector<std::string> args = {"--quiet", "--extract-textures", "--output-dir", P(dir / "out")};
        args.insert(args.end(), c.inputs.begin(), c.inputs.end());
        BatchRun r;
#ifndef _WIN32
        if (c.program) {
            std::string command = std::string("'") + TESSARY_CLI + "'";
            for (const std::string& a : args) command += " '" + a + "'";
            command += " 2>'" + P(dir / "err.txt") + "' >/dev/null";
            const int raw = std::system(command.c_str());
            ASSERT_TRUE(WIFEXITED(raw));
            r.status = WEXITSTATUS(raw);
            r.err = test::ReadFile(dir / "err.txt");
        } else
#endif
        {
            r = RunTool(args, dir);
        }
        EXPECT_EQ(r.status, 1);
        const std::vector<std::string> err = TextLines(r.err);
        ASSERT_EQ(err.size(), 6u) << r.err;
        EXPECT_EQ(err[0], P(mod / "1.hod") + ": walked " + size + " of " + size + " bytes, EOF");
        EXPECT_EQ(err[1].rfind(P(mod / "2.hod") + ": walked ", 0), 0u) << err[1];
        EXPECT_NE(err[1].find(" bytes, cut short: the file ends inside "), std::string::npos) << err[1];
        EXPECT_EQ(err[2], P(mod / "3.hod") + ": walked 0 of 12 bytes, not a HOD file: it does not begin with FORM VERS");
        EXPECT_EQ(err[3], P(mod / "4.hod") + ": walked " + size + " of " + more +
                              " bytes, 1 byte left over after the last chunk, at offset " + size);
        EXPECT_EQ(err[4], P(mod / "5.hod") + ": walked " + size + " of " + size + " bytes, EOF");
        EXPECT_EQ(err[5], "5 files: 2 read to EOF, 1 with bytes left over, 2 failed");
        for (const char* name : {"1", "4", "5"})
            EXPECT_TRUE(fs::is_regular_file(dir / "out" / name / "turret[0].DDS")) << name;
        EXPECT_FALSE(fs::exists(dir / "out" / "3")) << "a folder left for a file that wrote nothing";
    }
}

// The output folder cannot be made (a file stands there): nothing is read.
// A file's own folder cannot be made: its first output fails (here the debug
// file, which ends its load), the others go on.
TEST(BatchRun, OutputFolderThatCannotBeMade) {
    TempDir dir;
    fs::create_directories(dir / "mod");
    TurretModel().WriteTo(dir / "mod" / "a.hod");
    TurretModel().WriteTo(dir / "mod" / "b.hod");
    test::HodBuilder().Raw("x").WriteTo(dir / "file");

    BatchRun r = RunTool({"--quiet", "--debug-file", "--output-dir", P(dir / "file"), P(dir / "mod")}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(TextLines(r.err).size(), 1u) << r.err;
    EXPECT_EQ(r.err.rfind("tessary-cli: cannot create the output folder " + P(dir / "file") + ": ", 0), 0u) << r.err;

    fs::create_directories(dir / "out");
    test::HodBuilder().Raw("x").WriteTo(dir / "out" / "a");
    r = RunTool({"--quiet", "--debug-file", "--output-dir", P(dir / "out"), P(dir / "mod")}, dir);
    EXPECT_EQ(r.status, 1);
    const std::vector<std::string> err = TextLines(r.err);
    ASSERT_EQ(err.size(), 3u) << r.err;
    const std::string size = std::to_string(TurretModel().Size());
#ifdef _WIN32
    const std::string folderFailure = ": cannot make the folder ";  // Windows makes it by its path
#else
    const std::string folderFailure = ": cannot open the folder ";  // made and opened below the output folder
#endif
    EXPECT_EQ(err[0], P(dir / "mod" / "a.hod") + ": walked 0 of " + size +
                          " bytes, LoadHOD failed at offset 0: cannot create the debug file " +
                          P(dir / "out" / "a" / "a_debug.txt") + folderFailure + P(dir / "out" / "a") +
                          ": Not a directory");
    EXPECT_EQ(err[1], P(dir / "mod" / "b.hod") + ": walked " + size + " of " + size + " bytes, EOF");
    EXPECT_EQ(err[2], "2 files: 1 read to EOF, 0 with bytes left over, 1 failed");
    EXPECT_TRUE(fs::is_regular_file(dir / "out" / "b" / "b_debug.txt"));
}

// The first file is by far the largest, so with four jobs the files after it
// are done first: the logs, the summary lines and every file written are the
// same as with one job.
TEST(BatchRun, SeveralJobsGiveWhatOneJobGives) {
    TempDir dir;
    const fs::path mod = dir / "mod";
    for (int i = 0; i < 12; ++i) {
        const fs::path folder = mod / (i % 2 ? "odd" : "even");
        fs::create_directories(folder);
        TurretModel(static_cast<uint8_t>(i), i == 0 ? 30000 : 3 + 3 * i)
            .WriteTo(folder / ("t" + std::to_string(i) + ".hod"));
    }
    test::HodBuilder cut = TurretModel(7, 300);
    cut.MutableBytes().resize(cut.Size() - 100);
    cut.WriteTo(mod / "even" / "t5x.hod");

    // With 2 jobs, 13 files are more than the window of files loaded ahead
    // of the one printed, which starts its largest file first.
    BatchRun runs[3];
    std::map<std::string, std::string> written[3];
    const char* jobs[3] = {"1", "4", "2"};
    for (int k = 0; k < 3; ++k) {
        fs::remove_all(dir / "out");
        runs[k] = RunTool({"--jobs", jobs[k], "--extract-objects", "--extract-textures", "--debug-file",
                           "--show-hierarchy", "--lists", "--output-dir", P(dir / "out"), P(mod)},
                          dir);
        written[k] = FilesBelow(dir / "out");
    }
    EXPECT_EQ(runs[0].status, 1);
    EXPECT_EQ(runs[1].status, runs[0].status);
    EXPECT_EQ(TextLines(runs[1].err), TextLines(runs[0].err));
    EXPECT_TRUE(runs[1].out == runs[0].out) << "the logs differ";
    EXPECT_EQ(written[0].size(), 13u * 4);  // OBJ, MTL, DDS, debug file; the cut comes after the meshes
    EXPECT_TRUE(written[1] == written[0]) << "the files written differ";
    EXPECT_EQ(runs[2].status, runs[0].status);
    EXPECT_EQ(TextLines(runs[2].err), TextLines(runs[0].err));
    EXPECT_TRUE(runs[2].out == runs[0].out) << "the logs differ";
    EXPECT_TRUE(written[2] == written[0]) << "the files written differ";
}

// A folder typed with "/" prints, in the summary lines and the JSON, with one
// separator: the platform's own (a backslash on Windows, where the names
// found below the folder come with backslashes).
TEST(BatchRun, PathsArePrintedWithOneSeparator) {
    TempDir dir;
    fs::create_directories(dir / "mod" / "a");
    TurretModel().WriteTo(dir / "mod" / "a" / "one.hod");
    TurretModel().WriteTo(dir / "mod" / "two.hod");
    const std::string typed = (dir / "mod").generic_string();
    const auto native = [](std::string text) {
#ifdef _WIN32
        std::replace(text.begin(), text.end(), '/', '\\');
#endif
        return text;
    };
    const BatchRun quiet = RunTool({"--quiet", typed}, dir);
    const std::vector<std::string> lines = TextLines(quiet.err);
    ASSERT_EQ(lines.size(), 3u) << quiet.err;
    EXPECT_EQ(lines[0].substr(0, lines[0].find(": ")), native(typed + "/a/one.hod"));
    EXPECT_EQ(lines[1].substr(0, lines[1].find(": ")), native(typed + "/two.hod"));
    const BatchRun json = RunTool({"--json", "--extract-objects", "--output-dir", typed + "/out", typed}, dir);
    const nlohmann::json report = nlohmann::json::parse(json.out);
    EXPECT_EQ(report["files"][0]["path"], native(typed + "/a/one.hod"));
    for (const auto& file : report["files"])
        for (const auto& written : file["written"]) {
            const std::string path = written.get<std::string>();
            EXPECT_EQ(path, native(path));
            EXPECT_EQ(path.find(native("/out/")), 0u + native(typed).size()) << path;
        }
}

// The progress line goes to the error stream only when asked (a terminal),
// and is cleared before each summary line, which stands whole on its own line.
TEST(BatchRun, ProgressLineOnlyOnATerminal) {
    TempDir dir;
    fs::create_directories(dir / "mod");
    for (const char* name : {"a.hod", "b.hod", "c.hod"}) TurretModel().WriteTo(dir / "mod" / name);
    const BatchRun plain = RunTool({"--quiet", P(dir / "mod")}, dir);
    EXPECT_EQ(plain.err.find('\r'), std::string::npos);
    for (const char* name : {"a", "b", "c"}) EXPECT_FALSE(fs::exists(dir / "mod" / name)) << "nothing to write, no folder";
    const BatchRun shown = RunTool({"--quiet", P(dir / "mod")}, dir, true);
    EXPECT_EQ(shown.status, 0);
    EXPECT_NE(shown.err.find("\rtessary-cli: "), std::string::npos) << shown.err;
    EXPECT_NE(shown.err.find(" of 3 files, "), std::string::npos) << shown.err;
    // Without what the progress line wrote (each line up to its last "\r"),
    // the stream is the plain one.
    std::string cleaned;
    for (const std::string& line : TextLines(shown.err)) cleaned += line.substr(line.rfind('\r') + 1) + "\n";
    EXPECT_EQ(cleaned, plain.err);
}

}  // namespace
}  // namespace tessary
