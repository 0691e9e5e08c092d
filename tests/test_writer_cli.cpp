// tessary-cli --write-hod and --set-owner.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/test_core_fixtures.h"
#include "tests/test_meshes_fixtures.h"
#include "tests/test_writer_fixtures.h"

namespace tessary {
namespace {

using test::HodBuilder;
using test::TempDir;

// The tests run the built program through the shell in a temporary folder and judge it by its exit
// status, its messages and the files it leaves. Status 2 stands for a usage error, 1 for a run in
// which some input was not fully written, and 0 for success. One input is written straight into
// the output folder, while several get a folder each, so the expected paths differ between tests.
// Inputs and outputs are kept in separate folders because the program refuses to write into an
// input's own folder.
struct CliRun {
    int status = -1;
    std::string err;
};

// Runs tessary-cli with `args` (already quoted); standard output is dropped.
CliRun RunCli(const std::string& args, const TempDir& dir) {
    CliRun r;
    // The messages go beside in/ and out/, not into them, so the listings of those folders show
    // just what the program left there.
    const std::string errPath = (dir / "stderr.txt").string();
    const std::string command =
        std::string("'") + TESSARY_CLI + "' " + args + " >/dev/null 2>'" + errPath + "'";
    const int raw = std::system(command.c_str());
    // std::system returns a wait status, not the exit code: on Linux an exit with 2 arrives as
    // 512. A death by signal is given as 128 plus its number, so signal 11 becomes 139, the form
    // in which a shell reports it too.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    r.err = test::ReadFile(errPath);
    return r;
}

// The path itself must not contain a single quote, which would end the quoting early.
std::string Quote(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// A folder with the input file in `in/` and an empty `out/`.
struct Folders {
    Folders() {
        std::filesystem::create_directory(in);
        std::filesystem::create_directory(out);
    }
    // Declared before the two paths because members are initialised in this order and both are
    // built from it; the constructor's body then finds them ready.
    TempDir dir;
    std::filesystem::path in = dir / "in", out = dir / "out";
};

TEST(WriteHodCommand, UsageErrorsExitWithTwoAndWriteNothing) {
    Folders f;
    const HodBuilder model = test::SmallModel();
    model.WriteTo(f.in / "a.hod");
    const std::string a = Quote(f.in / "a.hod");
    std::filesystem::create_directory_symlink(f.in, f.dir / "alias");
    // The message is the first line of standard error in full. The two spellings of the input
    // folder differ as text from its path, so the program has to compare the folders themselves.
    const struct {
        std::string args;
        std::string message;
    } cases[] = {
        {"--write-hod " + a, "tessary-cli: --write-hod needs --output-dir"},
        {"--set-owner Me --output-dir " + Quote(f.out) + " " + a, "tessary-cli: --set-owner needs --write-hod"},
        {"--write-hod " + a + " --set-owner", "tessary-cli: --set-owner needs a value"},
        // The file's own folder, named another way: a file is never written over in place.
        {"--write-hod --output-dir " + Quote(f.out / ".." / "in") + " " + a,
         "tessary-cli: --write-hod: the output folder is the folder of " + (f.in / "a.hod").string()},
        // ... and through a link to it.
        {"--write-hod --output-dir " + Quote(f.dir / "alias") + " " + a,
         "tessary-cli: --write-hod: the output folder is the folder of " + (f.in / "a.hod").string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const CliRun r = RunCli(c.args, f.dir);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.message);
    }
    // Looked at once after all the cases, so a file left by any of them is found here.
    EXPECT_EQ(test::FilesIn(f.in), std::vector<std::string>{"a.hod"});
    EXPECT_EQ(test::ReadFile(f.in / "a.hod"), std::string(model.Bytes().begin(), model.Bytes().end()));
    EXPECT_TRUE(std::filesystem::is_empty(f.out));
}

TEST(WriteHodCommand, WritesEachFileUpToWhatWasReadAndSaysSo) {
    Folders f;
    const HodBuilder whole = test::SmallModel();
    whole.WriteTo(f.in / "whole.hod");
    HodBuilder cut = test::SmallModel();
    cut.MutableBytes().resize(cut.Size() - 3);  // the owner's name cut short
    cut.WriteTo(f.in / "cut.hod");
    { std::ofstream(f.in / "text.hod") << "not a model"; }
    // The last 29 bytes are the FORM INFO chunk. Losing 3 of them leaves it incomplete, so writing
    // stops where it begins: of 1000 bytes, 997 would remain in the cut file and 971 would be
    // written. The same number is the chunk's offset in the message.
    const std::string size = std::to_string(whole.Size()), cutSize = std::to_string(whole.Size() - 29);

    const CliRun r = RunCli("--quiet --write-hod --output-dir " + Quote(f.out) + " " + Quote(f.in / "whole.hod") +
                                " " + Quote(f.in / "cut.hod") + " " + Quote(f.in / "text.hod"),
                            f.dir);
    EXPECT_EQ(r.status, 1);
    // With several files each file's outputs go to a folder of its own.
    const auto in = [&](const char* name) { return (f.in / name).string(); };
    const auto out = [&](const char* name) { return (f.out / name).string(); };
    const std::string expected[] = {
        in("whole.hod") + ": written as " + out("whole/whole.hod") + ", " + size + " bytes",
        in("cut.hod") + ": written as " + out("cut/cut.hod") + ", " + cutSize + " bytes, up to what was read",
        in("cut.hod") + ": FORM INFO at offset " + cutSize + ": the file ends inside it; not written",
        in("text.hod") + ": no HOD file written: nothing was read",
    };
    // The added line end makes the match reach the end of the message, so "bytes" is not satisfied
    // by "bytes, up to what was read". The order of the messages is left open.
    for (const std::string& line : expected) EXPECT_NE(r.err.find(line + "\n"), std::string::npos) << line << "\n" << r.err;

    EXPECT_EQ(test::ReadFile(f.out / "whole" / "whole.hod"), std::string(whole.Bytes().begin(), whole.Bytes().end()));
    const std::string written = test::ReadFile(f.out / "cut" / "cut.hod");
    EXPECT_EQ(written, std::string(whole.Bytes().begin(), whole.Bytes().begin() + (whole.Size() - 29)));
    // The shortened file must be readable by itself, without the half chunk that spoiled its
    // source.
    EXPECT_EQ(RefusedBy(test::LoadBytes(Bytes(written.begin(), written.end()))), std::nullopt);
    // The text file gets no folder, not even an empty one.
    EXPECT_EQ(test::FilesIn(f.out), (std::vector<std::string>{"cut", "whole"}));
}

// A link planted at the name --write-hod writes, to a file outside the output
// folder or to none: the link is replaced by the written file, its target
// left as it was. A folder there is refused with a report.
TEST(WriteHodCommand, ALinkPlantedAtItsNameRedirectsNothing) {
    const HodBuilder model = test::SmallModel();
    const std::string bytes(model.Bytes().begin(), model.Bytes().end());
    enum class Plant { Link, DanglingLink, HardLink, Folder };
    for (const Plant plant : {Plant::Link, Plant::DanglingLink, Plant::HardLink, Plant::Folder}) {
        SCOPED_TRACE(static_cast<int>(plant));
        Folders f;
        model.WriteTo(f.in / "a.hod");
        { std::ofstream(f.dir / "victim.txt") << "victim's own bytes"; }
        const std::filesystem::path at = f.out / "a.hod";
        switch (plant) {
            case Plant::Link: std::filesystem::create_symlink(f.dir / "victim.txt", at); break;
            // The target does not exist, so writing through this link would create new.txt, which
            // is checked for below.
            case Plant::DanglingLink: std::filesystem::create_symlink(f.dir / "new.txt", at); break;
            // A hard link shares its data with the victim, so opening it and writing in place
            // would change both names.
            case Plant::HardLink: std::filesystem::create_hard_link(f.dir / "victim.txt", at); break;
            case Plant::Folder: std::filesystem::create_directory(at); break;
        }
        const CliRun r = RunCli("--quiet --write-hod --output-dir " + Quote(f.out) + " " + Quote(f.in / "a.hod"), f.dir);
        EXPECT_EQ(test::ReadFile(f.dir / "victim.txt"), "victim's own bytes");
        EXPECT_FALSE(std::filesystem::exists(f.dir / "new.txt"));
        if (plant == Plant::Folder) {
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find((f.in / "a.hod").string() + ": "), std::string::npos) << r.err;
            EXPECT_TRUE(std::filesystem::is_directory(at));
        } else {
            EXPECT_EQ(r.status, 0) << r.err;
            // symlink_status looks at the entry itself. Asking by path would follow a link and
            // report its target as a regular file.
            EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(at)));
            EXPECT_EQ(test::ReadFile(at), bytes);
        }
        // This also shows that no temporary file stays behind, whether the writing succeeded or
        // was refused.
        EXPECT_EQ(test::FilesIn(f.out), std::vector<std::string>{"a.hod"});
    }
}

TEST(WriteHodCommand, SetOwnerWritesTheNewOwner) {
    Folders f;
    test::SmallModel().WriteTo(f.in / "a.hod");
    const CliRun r =
        RunCli("--quiet --write-hod --set-owner 'New Owner' --output-dir " + Quote(f.out) + " " + Quote(f.in / "a.hod"),
               f.dir);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string written = test::ReadFile(f.out / "a.hod");
    const LoadOutcome back = test::LoadBytes(Bytes(written.begin(), written.end()));
    // Reading to the end shows that the file still holds together with the replaced name in it.
    EXPECT_EQ(back.end, LoadEnd::EndOfFile) << back.Summary();
    EXPECT_EQ(back.model->structure.INFO.sName, "New Owner");
}

}  // namespace
}  // namespace tessary
