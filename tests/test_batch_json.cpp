// --json: one document about every file, parsed back; its counts against the
// models of the real samples and against what their lists show.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/JsonReport.h"
#include "tests/test_batch_fixtures.h"
#include "tests/test_batch_support.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::BatchRun;
using test::RunTool;
using test::TempDir;
using test::TextLines;

std::string P(const fs::path& p) { return p.string(); }

json ParseOut(const BatchRun& r) {
    json doc = json::parse(r.out, nullptr, false);
    EXPECT_FALSE(doc.is_discarded()) << r.out.substr(0, 2000);
    return doc;
}

// The format column of the texture list ("DDS (DXT5)", "TGA", "Unknown (ABCD)")
// as the texture's format.
std::string FormatOfRow(const std::string& column) {
    if (column == "TGA") return "8888";
    const size_t open = column.find('(');
    return open == std::string::npos ? column : column.substr(open + 1, column.size() - open - 2);
}

// Every real sample, both folders at once on four jobs: one object per file in
// the order of their paths, each matching a load of the file on its own.
TEST(BatchJson, MatchesTheModelsOfTheSamples) {
    TESSARY_REQUIRE_SAMPLES();
    TempDir dir;
    const BatchRun r = RunTool({"--json", "--jobs", "4", P(test::SamplesDir())}, dir);
    const json doc = ParseOut(r);
    ASSERT_TRUE(doc.is_object());
    const json& files = doc.at("files");
    const std::vector<std::string> summaries = TextLines(r.err);
    ASSERT_EQ(summaries.size(), files.size() + 1) << r.err;
    EXPECT_EQ(doc.at("status"), r.status);
    EXPECT_EQ(doc.at("totals").at("files"), files.size());

    std::map<std::string, json> byName;
    for (size_t i = 0; i < files.size(); ++i) {
        const json& f = files[i];
        const std::string path = f.at("path");
        SCOPED_TRACE(path);
        EXPECT_EQ(summaries[i], path + ": " + f.at("summary").get<std::string>());
        RecordingSink sink;
        LoadRequest request;
        request.hodPath = path;
        const LoadOutcome o = LoadHOD(request, {}, sink);
        const HodModel& m = *o.model;
        EXPECT_EQ(f.at("summary"), o.Summary());
        EXPECT_EQ(f.at("status"), o.ExitStatus());
        EXPECT_EQ(f.at("walked"), o.walked);
        EXPECT_EQ(f.at("size"), o.fileSize);
        EXPECT_EQ(f.at("written"), json::array());
        EXPECT_EQ(f.at("owner"), m.structure.hasINFO ? json(m.structure.INFO.sName) : json(nullptr));
        const json& c = f.at("counts");
        // What the lists show.
        std::map<std::string, int> formats;
        for (const TextureRow& row : sink.textures) ++formats[FormatOfRow(row.format)];
        EXPECT_EQ(c.at("textures"), sink.textures.size());
        EXPECT_EQ(c.at("textureFormats"), json(formats));
        std::set<std::string> levels;
        for (const MeshRow& row : sink.meshes) levels.insert(row.lod);
        if (m.meshes.VARY.empty()) {
            EXPECT_EQ(c.at("levels"), levels.size());
        }
        // What the model holds.
        EXPECT_EQ(c.at("meshes"), m.meshes.MULT.size() + m.meshes.GOBG.size() + m.meshes.VARY.size() +
                                      m.backgroundMeshes.size());
        EXPECT_EQ(c.at("joints"), m.structure.DTRM.HIER.size());
        EXPECT_EQ(c.at("markers"), m.structure.MRKR.size());
        EXPECT_EQ(c.at("lights"), m.lights.size());
        size_t nav = 0, paths = 0;
        for (const NavlRecord& n : m.structure.NAVL) nav += n.lights.size();
        for (const DockRecord& d : m.structure.DOCK) paths += d.paths.size();
        EXPECT_EQ(c.at("navLights"), nav);
        EXPECT_EQ(c.at("dockPaths"), paths);
        byName[fs::path(path).filename().string()] = f;
    }
    // What the samples' notes say of some of them.
    ASSERT_EQ(byName.size(), 17u);
    const auto counts = [&](const char* name) { return byName.at(name).at("counts"); };
    EXPECT_EQ(byName.at("vgr_lc_engine.hod").at("kind"), "ship");
    EXPECT_EQ(counts("vgr_lc_engine.hod").at("meshes"), 1);
    EXPECT_EQ(counts("vgr_lc_engine.hod").at("textures"), 0);
    EXPECT_EQ(byName.at("black.hod").at("kind"), "background");
    EXPECT_GT(counts("black.hod").at("meshes"), 0);
    EXPECT_EQ(byName.at("black_light.hod").at("kind"), "lights");
    EXPECT_GT(counts("black_light.hod").at("lights"), 0);
    EXPECT_TRUE(counts("hgn_civilmodule1.hod").at("textureFormats").contains("DXT1"));
    EXPECT_TRUE(counts("hgn_a_rapid.hod").at("textureFormats").contains("8888"));
    EXPECT_TRUE(counts("vgr_weaponplatform_lance.hod").at("textureFormats").contains("DXT3"));
    for (const char* key : {"dockPaths", "markers", "navLights", "joints"})
        EXPECT_GT(counts("hgn_artillerysentinel.hod").at(key), 0) << key;

    const json& leftOver = byName.at("hgn_cf_rapid1.hod");
    EXPECT_EQ(leftOver.at("outcome"), "left-over");
    EXPECT_EQ(leftOver.at("status"), 3);
    EXPECT_EQ(leftOver.at("bytesLeft"), 1);
    EXPECT_EQ(leftOver.at("error"), (json{{"text", "1 byte left over after the last chunk, at offset 262118"},
                                         {"reader", nullptr},
                                         {"offset", 262118}}));
    const json& cut = byName.at("vgr_cruse.hod");
    EXPECT_EQ(cut.at("outcome"), "cut-short");
    EXPECT_EQ(cut.at("error").at("reader"), "ReadINFO");
    EXPECT_EQ(cut.at("error").at("offset"), 627863);
    EXPECT_EQ(byName.at("hgn_plasma_inhibitor.hod").at("outcome"), "eof");
    EXPECT_EQ(byName.at("hgn_plasma_inhibitor.hod").at("error"), nullptr);
    EXPECT_EQ(doc.at("totals"), (json{{"files", 17}, {"eof", 15}, {"leftOver", 1}, {"failed", 1}}));
    EXPECT_EQ(r.status, 1);
}

// Errors as the document gives them: the reader and the offset of a chunk
// that could not be read, a file that is no HOD file, one that cannot be
// opened; the files written by one that was read.
TEST(BatchJson, ErrorsWithTheirReaderAndOffset) {
    TempDir dir;
    fs::create_directories(dir / "mod");
    test::TurretModel().WriteTo(dir / "mod" / "a.hod");
    // A mesh that promises 1000 levels and holds none.
    test::HodBuilder broken;
    broken.Start("Broken");
    broken.Typed("NRML", "MULT", [](test::HodBuilder& c) { c.LongBE(0).Name("mesh").Name("Hull").Long(1000); });
    broken.EndHVMD();
    broken.Typed("FORM", "INFO", [](test::HodBuilder& f) { f.Chunk("OWNR", [](test::HodBuilder& o) { o.Name("O"); }); });
    broken.WriteTo(dir / "mod" / "b.hod");
    test::HodBuilder().Raw("Not a model\n").WriteTo(dir / "mod" / "c.hod");
    const fs::path missing = dir / "missing.hod";

    const BatchRun r = RunTool({"--json", "--extract-textures", "--output-dir", P(dir / "out"), P(dir / "mod"), P(missing)}, dir);
    EXPECT_EQ(r.status, 1);
    const json doc = ParseOut(r);
    const json& files = doc.at("files");
    ASSERT_EQ(files.size(), 4u);

    EXPECT_EQ(files[0].at("outcome"), "eof");
    EXPECT_EQ(files[0].at("written"), json::array({P(dir / "out" / "a" / "turret[0].DDS")}));
    EXPECT_EQ(files[0].at("counts").at("textureFormats"), (json{{"DXT5", 1}}));

    const json& b = files[1];
    EXPECT_EQ(b.at("outcome"), "failed");
    EXPECT_EQ(b.at("failedChunks"), 1);
    const json& error = b.at("error");
    EXPECT_EQ(error.at("reader"), "ReadMULT");
    ASSERT_TRUE(error.at("offset").is_number_integer());
    const std::string offset = std::to_string(error.at("offset").get<int64_t>());
    EXPECT_EQ(error.at("text").get<std::string>().rfind("ReadMULT failed at offset " + offset + ": ", 0), 0u) << error;

    EXPECT_EQ(files[2].at("outcome"), "not-hod");
    EXPECT_EQ(files[2].at("error").at("offset"), 0);
    EXPECT_EQ(files[2].at("error").at("reader"), nullptr);
    EXPECT_EQ(files[2].at("kind"), "unknown");

    EXPECT_EQ(files[3].at("path"), P(missing));
    EXPECT_EQ(files[3].at("outcome"), "not-opened");
    EXPECT_EQ(files[3].at("error").at("reader"), "LoadHOD");
    EXPECT_EQ(files[3].at("counts"), nullptr);
    EXPECT_EQ(doc.at("totals"), (json{{"files", 4}, {"eof", 1}, {"leftOver", 0}, {"failed", 3}}));
}

// The document holds every key the schema in docs/ names, and no other.
TEST(BatchJson, KeysAreThoseOfTheSchema) {
    const std::string text = test::ReadFile(fs::path(TESSARY_SOURCE_DIR) / "docs" / "tessary-cli.schema.json");
    const json schema = json::parse(text, nullptr, false);
    ASSERT_FALSE(schema.is_discarded());
    TempDir dir;
    test::TurretModel().WriteTo(dir / "a.hod");
    const json doc = ParseOut(RunTool({"--json", P(dir / "a.hod"), P(dir / "missing.hod")}, dir));
    const auto keys = [](const json& object) {
        std::set<std::string> k;
        for (const auto& [key, value] : object.items()) k.insert(key);
        return k;
    };
    const json& fileSchema = schema.at("$defs").at("file");
    EXPECT_EQ(keys(doc), keys(schema.at("properties")));
    for (const json& f : doc.at("files")) {
        EXPECT_EQ(keys(f), keys(fileSchema.at("properties")));
        if (!f.at("counts").is_null()) {
            EXPECT_EQ(keys(f.at("counts")), keys(schema.at("$defs").at("counts").at("properties")));
        }
        const std::vector<std::string> outcomes = fileSchema.at("properties").at("outcome").at("enum");
        EXPECT_NE(std::find(outcomes.begin(), outcomes.end(), f.at("outcome")), outcomes.end()) << f.at("outcome");
    }
}

}  // namespace
}  // namespace tessary
