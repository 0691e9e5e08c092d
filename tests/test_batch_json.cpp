// --json: one document about every file, parsed back; its counts against the
// models of the real samples and against what their lists show.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>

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

// What the samples hold, figures fixed here rather than worked out by the
// report's own formulas; they agree with the logs (a joint per "Offset" line,
// a texture per LMIP chunk, a mesh per MULT or GOBG chunk, the dock paths of
// "DOCK Num Dock Paths=") and with the samples' notes.
struct SampleCounts {
    const char* name;
    const char* kind;
    const char* outcome;
    int meshes, levels, textures, joints, markers, lights, navLights, dockPaths;
    std::map<std::string, int> formats;
};

const std::vector<SampleCounts>& KnownSamples() {
    static const std::vector<SampleCounts> known = {
        // name                          kind          outcome      mesh lvl tex joint mrk lit nav dock
        {"black.hod",                    "background", "eof",        32, 0,  0,  0,   0,  0,  0,  0, {}},
        {"hgn_artillerysentinel.hod",    "ship",       "eof",         2, 1,  5,  43,  7,  0,  5,  1, {{"DXT5", 5}}},
        {"hgn_massiveturret.hod",        "ship",       "eof",         7, 1,  9,  30,  5,  0,  4,  0, {{"DXT5", 9}}},
        {"hgn_monitor_ptrt.hod",         "ship",       "eof",         4, 4, 11,  8,   4,  0,  0,  0, {{"DXT5", 11}}},
        {"hgn_planet_uranus.hod",        "ship",       "eof",         1, 1,  2,  37,  4,  0,  0,  0, {{"DXT5", 2}}},
        {"hgn_plasma_inhibitor.hod",     "ship",       "eof",         1, 3,  4,  31, 10,  0,  7,  0, {{"DXT3", 4}}},
        {"vgr_lc_engine.hod",            "ship",       "eof",         1, 1,  0,  1,   0,  0,  0,  0, {}},
        {"vgr_minelayerdrone.hod",       "ship",       "eof",         2, 4,  4,  15,  4,  0,  0,  0, {{"DXT3", 1}, {"DXT5", 3}}},
        {"vgr_smallsmallmissile.hod",    "ship",       "eof",         1, 3,  2,  2,   0,  0,  0,  0, {{"DXT5", 2}}},
        {"vgr_weaponplatform_lance.hod", "ship",       "eof",         8, 3,  8,  15,  5,  0,  3,  0, {{"DXT3", 2}, {"DXT5", 6}}},
        {"more/black_light.hod",         "lights",     "eof",         0, 0,  0,  0,   0,  1,  0,  0, {}},
        {"more/hgn_a_rapid.hod",         "ship",       "eof",         5, 1,  4,  21,  0,  0,  0,  0, {{"8888", 2}, {"DXT5", 2}}},
        {"more/hgn_battleshipyard.hod",  "ship",       "eof",         2, 1, 15, 199, 30,  0,  8,  8, {{"DXT3", 12}, {"DXT5", 3}}},
        {"more/hgn_cf_rapid1.hod",       "ship",       "left-over",   5, 1,  4,  21,  0,  0,  0,  0, {{"8888", 2}, {"DXT5", 2}}},
        {"more/hgn_civilmodule1.hod",    "ship",       "eof",         2, 1,  2,  3,   0,  0,  2,  0, {{"DXT1", 1}, {"DXT5", 1}}},
        {"more/vgr_cruse.hod",           "ship",       "cut-short",   2, 2,  2,  14,  7,  0,  8,  0, {{"DXT5", 2}}},
        {"more/zzz_blackhole.hod",       "ship",       "eof",         1, 1,  0,  1,   1,  0,  0,  0, {}},
    };
    return known;
}

// Every real sample, both folders at once on four jobs: one object per file in
// the order of their paths, each matching a load of the file on its own; the
// samples whose contents are known, with their figures; the totals those of
// the files the folder holds.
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

    // The files the folder holds, by their paths below it, and how each ends
    // when loaded by itself.
    // (On Windows the report writes the folder with backslashes, as it is typed there.)
    const auto slashed = [](std::string path) {
        std::replace(path.begin(), path.end(), '\\', '/');
        return path;
    };
    const std::string folder = slashed(P(test::SamplesDir()));
    const auto below = [&](std::string path) {
        path = slashed(std::move(path));
        if (path.rfind(folder, 0) == 0) path.erase(0, folder.size() + 1);
        return path;
    };
    std::vector<std::string> paths;
    for (const auto& e : fs::recursive_directory_iterator(test::SamplesDir()))
        if (e.is_regular_file() && e.path().extension() == ".hod") paths.push_back(below(P(e.path())));
    std::sort(paths.begin(), paths.end());
    ASSERT_EQ(files.size(), paths.size());
    int eof = 0, leftOver = 0, failed = 0;
    std::map<std::string, json> byName;
    for (size_t i = 0; i < files.size(); ++i) {
        const json& f = files[i];
        const std::string path = f.at("path");
        SCOPED_TRACE(path);
        EXPECT_EQ(below(path), paths[i]);
        EXPECT_EQ(summaries[i], path + ": " + f.at("summary").get<std::string>());
        RecordingSink sink;
        LoadRequest request;
        request.hodPath = path;
        const LoadOutcome o = LoadHOD(request, {}, sink);
        ++(o.end == LoadEnd::EndOfFile ? eof : o.end == LoadEnd::LeftOver ? leftOver : failed);
        EXPECT_EQ(f.at("summary"), o.Summary());
        EXPECT_EQ(f.at("status"), o.ExitStatus());
        EXPECT_EQ(f.at("walked"), o.walked);
        EXPECT_EQ(f.at("size"), o.fileSize);
        EXPECT_EQ(f.at("written"), json::array());
        const HodModel& m = *o.model;
        EXPECT_EQ(f.at("owner"), m.structure.hasINFO ? json(m.structure.INFO.sName) : json(nullptr));
        const json& c = f.at("counts");
        // What the lists show.
        std::map<std::string, int> formats;
        const std::vector<TextureRow> textures = TextureRows(m);
        for (const TextureRow& row : textures) ++formats[FormatOfRow(row.format)];
        EXPECT_EQ(c.at("textures"), textures.size());
        EXPECT_EQ(c.at("textureFormats"), json(formats));
        std::set<std::string> levels;
        for (const MeshRow& row : MeshRows(m)) levels.insert(row.lod);
        if (o.model->meshes.VARY.empty()) {
            EXPECT_EQ(c.at("levels"), levels.size());
        }
        byName[below(path)] = f;
    }
    EXPECT_EQ(doc.at("totals"), (json{{"files", paths.size()}, {"eof", eof}, {"leftOver", leftOver}, {"failed", failed}}));
    EXPECT_EQ(r.status, failed > 0 ? 1 : leftOver > 0 ? 3 : 0);

    for (const SampleCounts& k : KnownSamples()) {
        SCOPED_TRACE(k.name);
        const auto it = byName.find(k.name);
        if (it == byName.end()) {
            ADD_FAILURE() << "the samples folder holds no " << k.name;
            continue;
        }
        const json& f = it->second;
        EXPECT_EQ(f.at("kind"), k.kind);
        EXPECT_EQ(f.at("outcome"), k.outcome);
        EXPECT_EQ(f.at("counts"), (json{{"meshes", k.meshes},
                                        {"levels", k.levels},
                                        {"textures", k.textures},
                                        {"textureFormats", k.formats},
                                        {"joints", k.joints},
                                        {"markers", k.markers},
                                        {"lights", k.lights},
                                        {"navLights", k.navLights},
                                        {"dockPaths", k.dockPaths}}));
    }

    const auto known = [&](const char* name) -> const json& {
        static const json none;
        const auto it = byName.find(name);
        return it == byName.end() ? none : it->second;
    };
    const json& leftOverFile = known("more/hgn_cf_rapid1.hod");
    if (!leftOverFile.is_null()) {
        EXPECT_EQ(leftOverFile.at("status"), 3);
        EXPECT_EQ(leftOverFile.at("bytesLeft"), 1);
        EXPECT_EQ(leftOverFile.at("error"), (json{{"text", "1 byte left over after the last chunk, at offset 262118"},
                                                 {"reader", nullptr},
                                                 {"offset", 262118}}));
    }
    const json& cut = known("more/vgr_cruse.hod");
    if (!cut.is_null()) {
        EXPECT_EQ(cut.at("error").at("reader"), "ReadINFO");
        EXPECT_EQ(cut.at("error").at("offset"), 627863);
    }
    const json& whole = known("hgn_plasma_inhibitor.hod");
    if (!whole.is_null()) {
        EXPECT_EQ(whole.at("error"), nullptr);
    }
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
