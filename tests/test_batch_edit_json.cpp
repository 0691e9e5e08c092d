// --to-json and --apply-json on the command line: the documents of a folder
// applied to it write every file back as it was; one document edits every
// file of a mod's folder; a document with a bad value writes nothing for the
// file it cannot edit and says where.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/test_batch_support.h"
#include "tests/test_edit_fixtures.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using test::RunTool;
using test::TempDir;

void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

TEST(BatchEditJson, EverySampleWrittenFromItsOwnDocumentIsTheSameFile) {
    TESSARY_REQUIRE_SAMPLES();
    const TempDir dir;
    const std::string samples = test::SamplesDir().string();
    const test::BatchRun printed = RunTool({"--to-json", samples}, dir);
    const json doc = json::parse(printed.out);
    ASSERT_EQ(doc["format"], "tessary-hod-models");
    WriteText(dir / "all.json", printed.out);
    const test::BatchRun applied =
        RunTool({"--quiet", "--apply-json", (dir / "all.json").string(), "--output-dir", (dir / "out").string(), samples}, dir);
    const test::BatchRun plain =
        RunTool({"--quiet", "--write-hod", "--output-dir", (dir / "plain").string(), samples}, dir);
    size_t whole = 0;
    for (const json& file : doc["files"]) {
        const std::string below = file["file"].get<std::string>();
        SCOPED_TRACE(below);
        const fs::path input = test::SamplesDir() / below;
        const fs::path written = fs::path(below).replace_extension() / input.filename();
        ASSERT_TRUE(fs::exists(dir / "out" / written)) << applied.err;
        // As --write-hod writes it; that is the file itself unless the file is cut short.
        const std::string bytes = test::ReadFile(dir / "out" / written);
        EXPECT_TRUE(bytes == test::ReadFile(dir / "plain" / written));
        if (bytes == test::ReadFile(input)) ++whole;
    }
    EXPECT_GE(whole + 1, doc["files"].size()) << "more than one sample not written back byte for byte";
}

TEST(BatchEditJson, OneDocumentEditsEveryFileOfAModsFolder) {
    const TempDir dir;
    const test::HodBuilder ship = test::EditableShip();
    fs::create_directories(dir / "mod" / "ship" / "a");
    fs::create_directories(dir / "mod" / "ship" / "b");
    ship.WriteTo(dir / "mod" / "ship" / "a" / "a.hod");
    ship.WriteTo(dir / "mod" / "ship" / "b" / "b.hod");
    WriteText(dir / "edits.json", R"({"owner": "Mod Team", "navLights": [{"name": "nl1", "colour": [0, 1, 0, 1]}]})");
    const test::BatchRun run = RunTool({"--quiet", "--apply-json", (dir / "edits.json").string(), "--output-dir",
                                        (dir / "out").string(), (dir / "mod").string()},
                                       dir);
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* name : {"ship/a/a/a.hod", "ship/b/b/b.hod"}) {
        SCOPED_TRACE(name);
        const TempDir check;
        const test::BatchRun doc = RunTool({"--to-json", (dir / "out" / name).string()}, check);
        const json written = json::parse(doc.out);
        EXPECT_EQ(written["owner"], "Mod Team");
        EXPECT_EQ(written["navLights"][0]["colour"], json::parse("[0.0, 1.0, 0.0, 1.0]"));
        EXPECT_EQ(written["joints"], json::parse(RunTool({"--to-json", (dir / "mod" / "ship" / "a" / "a.hod").string()}, check).out)["joints"]);
    }
}

TEST(BatchEditJson, AValueThatCannotBeTakenWritesNothingForItsFile) {
    const TempDir dir;
    const test::HodBuilder ship = test::EditableShip();
    fs::create_directories(dir / "mod");
    ship.WriteTo(dir / "mod" / "a.hod");
    ship.WriteTo(dir / "mod" / "b.hod");
    // A document of several files: b's colour is out of its range.
    WriteText(dir / "edits.json", R"({"files": [
        {"file": "a.hod", "owner": "A"},
        {"file": "b.hod", "navLights": [{"name": "nl1", "colour": [0, 1.5, 0, 1]}]}]})");
    const test::BatchRun run = RunTool({"--quiet", "--apply-json", (dir / "edits.json").string(), "--output-dir",
                                        (dir / "out").string(), (dir / "mod").string()},
                                       dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("b.hod: no HOD file written: " + (dir / "edits.json").string() +
                           ", at /navLights/0/colour: Navigation light \"nl1\"'s green value must lie between 0 and 1; "
                           "1.5 does not."),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(fs::exists(dir / "out" / "a" / "a.hod"));
    EXPECT_FALSE(fs::exists(dir / "out" / "b" / "b.hod"));

    // A file that is not JSON stops the run before any file is read.
    WriteText(dir / "broken.json", R"({"owner": )");
    const test::BatchRun broken = RunTool({"--apply-json", (dir / "broken.json").string(), "--output-dir",
                                           (dir / "out2").string(), (dir / "mod" / "a.hod").string()},
                                          dir);
    EXPECT_EQ(broken.status, 2);
    EXPECT_NE(broken.err.find("broken.json is not JSON"), std::string::npos) << broken.err;
    EXPECT_FALSE(fs::exists(dir / "out2"));
    // Nor is a file written without an output folder.
    const test::BatchRun noFolder = RunTool({"--apply-json", (dir / "edits.json").string(), (dir / "mod" / "a.hod").string()}, dir);
    EXPECT_EQ(noFolder.status, 2);
    EXPECT_NE(noFolder.err.find("--apply-json needs --output-dir"), std::string::npos) << noFolder.err;
}

}  // namespace
}  // namespace tessary
