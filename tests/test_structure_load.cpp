// Whole loads through the structure chunks: built files that leave out the
// optional chunks or place a chunk after its run, and the real sample files.

#include <gtest/gtest.h>

#include <cmath>

#include "base/Text.h"
#include "tests/TestSupport.h"
#include "tests/test_structure_fixtures.h"
#include "writer/HodWriter.h"

namespace tessary {
namespace {

using test::DtrmModel;
using test::HodBuilder;
using test::ModelWithDtrm;
using test::TempDir;

// No GLOW, NAVL, DOCK, MRKR, COLD or BSRM after the hierarchy: each run
// still logs the lines that say what stands where it would start, and the
// owner form is read to the end of the file.
TEST(StructureLoad, FileWithoutOptionalChunksIsReadToItsOwner) {
    const DtrmModel m = ModelWithDtrm([](HodBuilder&) {}, 2, [](HodBuilder& h) {
        test::Joint(h, "Root", "");
        test::Joint(h, "Hull", "Root");
    });
    TempDir dir;
    LoadOptions options;
    options.showHierarchy = true;
    const test::Loaded l = test::LoadFixture(m.b, dir, options, "Frigate.hod");
    ASSERT_TRUE(l.outcome.completed) << l.outcome.error;
    EXPECT_EQ(l.outcome.ExitStatus(), 0);
    EXPECT_EQ(l.outcome.walked, static_cast<int64_t>(m.b.Size()));
    EXPECT_EQ(l.outcome.Summary(), "walked " + std::to_string(m.b.Size()) + " of " + std::to_string(m.b.Size()) +
                                       " bytes, EOF");
    const std::string offset = std::to_string(m.infoAt), at = std::to_string(m.infoAt + 1);
    const std::vector<std::string> expected = {
        std::to_string(m.infoAt + 5) + " - FORM",  // the end of the hierarchy's runs
        "ReadNAVL: FORM | INFO", "ReadNAVL: " + offset, offset,  // no lights, then no dock paths
        "ReadNAVL: FORM | INFO", "ReadNAVL: " + offset, offset,  // the second pair of runs
        "ReadMRKR: FORM | INFO", "ReadMRKR: " + at,
        "ReadCOLD: FORM | INFO", "ReadCOLD: " + at,
        "ReadBSRM: " + at,
        "-------FORM INFO---------", "sFORM=FORM", "sFORM Length=21", "sINFO=INFO", "sOWNR=OWNR",
        "nOWNRLength=9", "nNameLength=5", "sName=Owner", "EOF"};
    EXPECT_EQ(test::Lines(l.sink.log, expected.front(), "EOF"), expected);
    EXPECT_EQ(l.sink.log.back(), "EOF");

    const StructureTables& s = l.outcome.model->structure;
    EXPECT_EQ(s.DTRM.HIER.size(), 2u);
    EXPECT_TRUE(s.NAVL.empty() && s.DOCK.empty() && s.MRKR.empty() && s.GLOW.empty() && s.COLD.empty() &&
                s.BSRM.empty());
    EXPECT_TRUE(s.hasINFO);
    EXPECT_EQ(s.INFO.sName, "Owner");
    ASSERT_EQ(l.shown.tree.size(), 2u);
    EXPECT_EQ(l.shown.tree[0].text, "FRIGATE");
    EXPECT_EQ(l.shown.tree[1].parentKey, "Root");
}

// A chunk whose run has passed is read where it stands, with no run lines:
// BURN after the glow forms (as hgn_battleshipyard.hod holds its BURN
// chunks), a marker after the collision form; a chunk no reader knows is
// logged, kept and passed over.
TEST(StructureLoad, ChunksAfterTheirRunAreReadWhereTheyStand) {
    int64_t glowAt = 0, burnAt = 0, coldAt = 0, xtraAt = 0;
    const DtrmModel m = ModelWithDtrm([&](HodBuilder& d) {
        glowAt = static_cast<int64_t>(d.Size());
        test::Glow(d, "Glow1");
        burnAt = static_cast<int64_t>(d.Size());
        d.Chunk("BURN", [](HodBuilder& c) { c.Name("Burn").Name("Root").Long(0).Float(1); });
        coldAt = static_cast<int64_t>(d.Size());
        test::Cold(d, "Root");
        test::Marker(d, "late");
        xtraAt = static_cast<int64_t>(d.Size());
        d.Chunk("XTRA", [](HodBuilder& c) { c.Long(5); });
    });
    TempDir dir;
    LoadOptions options;
    options.showHierarchy = true;
    const test::Loaded l = test::LoadFixture(m.b, dir, options);
    ASSERT_TRUE(l.outcome.completed) << l.outcome.error;
    const auto& log = l.sink.log;
    const std::string g = std::to_string(glowAt + 1), c = std::to_string(coldAt), after = std::to_string(m.infoAt + 1);
    const std::vector<std::string> expected = {
        g, g, g, g, std::to_string(glowAt + 5) + " - FORM",  // the hierarchy's runs end at the glow form
        "-------FORM GLOW---------"};
    EXPECT_EQ(test::Lines(log, g, expected.back()), expected);
    EXPECT_EQ(test::Lines(log, "ReadGLOW: " + std::to_string(burnAt + 1), "Name=Burn"),
              (std::vector<std::string>{"ReadGLOW: " + std::to_string(burnAt + 1), "BURN", "BURN Length=24",
                                        "Name Length=4", "Name=Burn"}));
    const std::vector<std::string> runs = {
        "Unknown1=1",  // the BURN chunk's last lines
        "ReadNAVL: FORM | COLD", "ReadNAVL: " + c, c, "ReadNAVL: FORM | COLD", "ReadNAVL: " + c, c,
        "ReadMRKR: FORM | COLD", "ReadMRKR: " + std::to_string(coldAt + 1), "ReadCOLD: FORM | COLD",
        "-------FORM COLD---------"};
    EXPECT_EQ(test::Lines(log, runs.front(), runs.back()), runs);
    const std::vector<std::string> tail = {
        "TRIS.nNumIndexes=1", "FORMMRKR: Name=late, Parent=Root",
        "Skipped XTRA Length=4 at offset " + std::to_string(xtraAt) + ": not read",
        "ReadCOLD: FORM | INFO", "ReadCOLD: " + after, "ReadBSRM: " + after, "-------FORM INFO---------"};
    EXPECT_EQ(test::Lines(log, tail.front(), tail.back()), tail);

    const HodModel& model = *l.outcome.model;
    EXPECT_EQ(model.structure.DTRM.BURN.size(), 1u);
    EXPECT_EQ(model.structure.GLOW.size(), 1u);
    EXPECT_EQ(model.structure.COLD.size(), 1u);
    ASSERT_EQ(model.structure.MRKR.size(), 1u);
    EXPECT_EQ(model.structure.MRKR[0].sName, "late");
    ASSERT_EQ(model.unread.size(), 1u);
    EXPECT_EQ(model.unread[0].sId, "XTRA");
    EXPECT_EQ(model.unread[0].bytes.size(), 4u);
    // The BURN node joins the tree after the joints were expanded.
    ASSERT_EQ(l.shown.tree.size(), 2u);
    EXPECT_EQ(l.shown.tree[1].key, "Burn");
}

// The layout the format's description gives: the version and name as normal
// chunks, and the glow, light, dock, marker, collision and part chunks after
// FORM DTRM rather than inside it. The offsets are those of the real layout,
// so the whole log is the real layout's line for line, save the ids of the
// first two chunks and the length of FORM DTRM; the tree, the tables and the
// bytes written back are the same.
TEST(StructureLoad, ChunksAfterTheHierarchyFormAreReadAsInsideIt) {
    int64_t glowAt = 0;
    const DtrmModel inside = ModelWithDtrm(
        [&](HodBuilder& d) {
            d.Chunk("ETSH", [](HodBuilder& c) { c.Name("Exhaust").Name("Hull").Long(1).Floats({1, 2, 3}); });
            d.Chunk("BNDV", [](HodBuilder& c) { c.Name("Box").Name("Root").Long(0).Long(7); });
            glowAt = static_cast<int64_t>(d.Size());
            test::Glow(d, "Glow1");
            test::Navl(d, {"Light1"});
            test::Dock(d, "path1");
            test::Navl(d, {"Light2", "Light3"});
            test::Dock(d, "path2");
            test::Marker(d, "m1");
            test::Marker(d, "m2");
            test::Cold(d, "Root");
            test::Bsrm(d, "part");
        },
        2,
        [](HodBuilder& h) {
            test::Joint(h, "Root", "");
            test::Joint(h, "Hull", "Root");
        });
    HodBuilder described = inside.b;
    std::vector<uint8_t>& bytes = described.MutableBytes();
    for (const size_t at : {size_t{0}, size_t{16}}) std::copy_n("NRML", 4, bytes.begin() + static_cast<std::ptrdiff_t>(at));
    const auto dtrmLength = static_cast<int32_t>(glowAt - inside.dtrmAt - 8);
    described.PatchBE(static_cast<size_t>(inside.dtrmAt + 4), dtrmLength);

    LoadOptions options;
    options.showHierarchy = true;
    TempDir dirInside, dirDescribed;
    const test::Loaded real = test::LoadFixture(inside.b, dirInside, options);
    const test::Loaded l = test::LoadFixture(described, dirDescribed, options);
    ASSERT_TRUE(real.outcome.completed) << real.outcome.error;
    ASSERT_TRUE(l.outcome.completed) << l.outcome.error;
    EXPECT_EQ(l.outcome.walked, static_cast<int64_t>(bytes.size()));

    std::vector<std::string> expected = real.sink.log;
    ASSERT_EQ(expected[0], "FORM Length=8");
    ASSERT_EQ(expected[2], "FORM Length=14");
    expected[0] = "NRML Length=8";
    expected[2] = "NRML Length=14";
    const std::string realDtrm = "FORM Length=" + std::to_string(inside.infoAt - inside.dtrmAt - 8);
    const auto dtrmLine = std::find(expected.begin(), expected.end(), realDtrm);
    ASSERT_NE(dtrmLine, expected.end());
    *dtrmLine = "FORM Length=" + std::to_string(dtrmLength);
    EXPECT_EQ(l.sink.log, expected);
    // Every reader's lines are there, the hand-over lines between the runs too.
    for (const std::string& line :
         {std::string("-------FORM GLOW---------"), std::to_string(glowAt + 5) + " - FORM",
          std::string("ReadNAVL: NRML | NAVL"), std::string("FORMMRKR: Name=m1, Parent=Root"),
          std::string("-------FORM COLD---------"), std::string("ReadBSRM: ") + std::to_string(inside.infoAt + 1),
          std::string("EOF")})
        EXPECT_GE(test::Count(l.sink.log, line), 1) << line;

    ASSERT_EQ(l.shown.tree.size(), real.shown.tree.size());
    for (size_t i = 0; i < l.shown.tree.size(); ++i) {
        EXPECT_EQ(l.shown.tree[i].key, real.shown.tree[i].key);
        EXPECT_EQ(l.shown.tree[i].parentKey, real.shown.tree[i].parentKey);
    }
    EXPECT_EQ(l.shown.expanded, real.shown.expanded);
    const StructureTables& s = l.outcome.model->structure;
    EXPECT_EQ(s.GLOW.size(), 1u);
    ASSERT_EQ(s.NAVL.size(), 2u);
    EXPECT_EQ(s.NAVL[1].lights.size(), 2u);
    EXPECT_EQ(s.DOCK.size(), 2u);
    EXPECT_EQ(s.MRKR.size(), 2u);
    EXPECT_EQ(s.COLD.size(), 1u);
    EXPECT_EQ(s.BSRM.size(), 1u);
    EXPECT_TRUE(l.outcome.model->unread.empty());
    const Bytes written = WriteHOD(*l.outcome.model).bytes;
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), bytes);
}

// The real files, the main folder's and more/'s.
std::vector<std::filesystem::path> AllSamples() {
    std::vector<std::filesystem::path> files;
    for (const auto& dir : {test::SamplesDir(), test::SamplesDir() / "more"}) {
        if (!std::filesystem::is_directory(dir)) continue;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().extension() == ".hod") files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::filesystem::path Sample(const std::string& name) {
    for (const auto& p : AllSamples())
        if (p.filename() == name) return p;
    return {};
}

struct SampleLoad {
    LoadOutcome outcome;
    RecordingSink sink;
    test::ListsShown shown;  // of outcome.model
};

SampleLoad LoadSample(const std::filesystem::path& path) {
    SampleLoad s;
    LoadOptions options;
    options.showHierarchy = true;
    LoadRequest request;
    request.hodPath = path.string();
    s.outcome = LoadHOD(request, options, s.sink);
    s.shown = test::ListsShownOf(*s.outcome.model);
    return s;
}

// The sample of that name: the test skipped when the samples are absent,
// failed naming it when they are there without it.
#define TESSARY_REQUIRE_SAMPLE(path, name)                 \
    TESSARY_REQUIRE_SAMPLES();                             \
    const std::filesystem::path path = Sample(name);       \
    ASSERT_FALSE(path.empty()) << "the samples folder holds no " << (name)

// The main acceptance check: each ship, subsystem and missile file is walked
// to its last byte, the owner name read last ending there, every chunk of
// its hierarchy form read by its reader to its end, with its tree. Two files
// are known not to end that way: one has a byte after its owner chunk, one
// ends inside it.
TEST(StructureLoad, RealFilesLoadToTheEndOfTheFile) {
    TESSARY_REQUIRE_SAMPLES();
    int files = 0;
    for (const auto& path : AllSamples()) {
        const std::string name = path.filename().string();
        if (name == "black.hod" || name == "black_light.hod") continue;  // a background and its lights
        SCOPED_TRACE(name);
        ++files;
        const SampleLoad s = LoadSample(path);
        const LoadOutcome& o = s.outcome;
        const HodModel& model = *o.model;
        const auto size = static_cast<int64_t>(std::filesystem::file_size(path));
        const std::vector<std::string>& log = s.sink.log;
        ASSERT_GE(log.size(), 2u);
        if (name == "hgn_cf_rapid1.hod") {
            EXPECT_EQ(o.end, LoadEnd::LeftOver);
            EXPECT_EQ(o.ExitStatus(), 3);
            EXPECT_EQ(o.bytesLeft, 1);
            EXPECT_EQ(o.walked, size - 1);
            EXPECT_EQ(log.back(), o.error);
            EXPECT_EQ(o.error, "1 byte left over after the last chunk, at offset " + std::to_string(size - 1));
        } else if (name == "vgr_cruse.hod") {
            EXPECT_EQ(o.end, LoadEnd::CutShort);
            EXPECT_EQ(o.ExitStatus(), 1);
            EXPECT_EQ(o.bytesLeft, 8);
            EXPECT_EQ(log.back(), o.error);
            EXPECT_EQ(o.error.rfind("cut short: the file ends inside FORM INFO (at offset ", 0), 0u) << o.error;
            EXPECT_NE(o.error.find("), 8 bytes are missing"), std::string::npos) << o.error;
        } else {
            EXPECT_TRUE(o.completed) << o.Summary();
            EXPECT_EQ(o.ExitStatus(), 0);
            EXPECT_EQ(o.walked, size);
            EXPECT_EQ(log.back(), "EOF");
        }
        if (name != "vgr_cruse.hod") {
            // The owner name is the last thing read, ending at the file's last byte.
            EXPECT_EQ(log[log.size() - 2].rfind("sName=", 0), 0u) << log[log.size() - 2];
            ASSERT_FALSE(model.chunks.empty());
            EXPECT_TRUE(model.chunks.back().chunk.Is("FORM", "INFO"));
            EXPECT_EQ(model.chunks.back().chunk.end, o.walked);
            EXPECT_TRUE(model.structure.hasINFO);
            EXPECT_FALSE(model.structure.INFO.sName.empty());
        }
        EXPECT_EQ(model.kind, HodKind::Ship);
        EXPECT_TRUE(model.unread.empty());
        // Every chunk of FORM DTRM has its reader, which read it to its end.
        int dtrm = -1;
        for (size_t i = 0; i < model.chunks.size(); ++i)
            if (model.chunks[i].chunk.Is("FORM", "DTRM")) dtrm = static_cast<int>(i);
        ASSERT_GE(dtrm, 0);
        for (const ChunkEntry& e : model.chunks) {
            if (e.parent != dtrm) continue;
            EXPECT_FALSE(e.reader.empty()) << e.chunk.Name() << " at offset " << e.chunk.start;
            EXPECT_FALSE(e.failed) << e.chunk.Name() << " at offset " << e.chunk.start;
        }
        for (const std::string& line : log) {
            EXPECT_NE(line.rfind("Tree:", 0), 0u) << line;  // every node fits the tree as it stands
            EXPECT_EQ(line.find(" not read"), std::string::npos) << line;
        }
        ASSERT_FALSE(s.shown.tree.empty());
        EXPECT_EQ(s.shown.tree[0].key, "Root");
        EXPECT_EQ(s.shown.tree[0].text, ToUpperAscii(path.stem().string()));
    }
    EXPECT_GT(files, 0);
}

// The shipyard holds its glow forms between the ETSH and BURN chunks: every
// glow form and every BURN chunk is read, and the BURN chunks join the tree.
TEST(StructureLoad, ShipyardReadsItsGlowFormsAndTheBurnChunksAfterThem) {
    TESSARY_REQUIRE_SAMPLE(path, "hgn_battleshipyard.hod");
    const SampleLoad s = LoadSample(path);
    ASSERT_TRUE(s.outcome.completed) << s.outcome.Summary();
    const StructureTables& st = s.outcome.model->structure;
    EXPECT_EQ(st.GLOW.size(), 9u);
    EXPECT_EQ(test::Count(s.sink.log, "-------FORM GLOW---------"), 9);
    ASSERT_EQ(st.DTRM.BURN.size(), 3u);
    EXPECT_EQ(test::Count(s.sink.log, "BURN"), 3);
    // In the file the BURN chunks come after the last glow form.
    int64_t lastGlow = -1, firstBurn = -1;
    for (const ChunkEntry& e : s.outcome.model->chunks) {
        if (e.chunk.Is("FORM", "GLOW")) lastGlow = e.chunk.start;
        if (e.chunk.IsPlain("BURN") && firstBurn < 0) firstBurn = e.chunk.start;
    }
    EXPECT_GT(firstBurn, lastGlow);
    for (const BurnEntry& burn : st.DTRM.BURN) {
        SCOPED_TRACE(burn.sName);
        const auto node = std::find_if(s.shown.tree.begin(), s.shown.tree.end(),
                                       [&](const TreeNode& n) { return n.key == burn.sName; });
        ASSERT_NE(node, s.shown.tree.end());
        EXPECT_EQ(node->parentKey, burn.sParent);
    }
}

TEST(StructureLoad, BackgroundWalksToItsEnd) {
    TESSARY_REQUIRE_SAMPLE(path, "black.hod");
    const SampleLoad s = LoadSample(path);
    ASSERT_TRUE(s.outcome.completed) << s.outcome.Summary();
    const HodModel& model = *s.outcome.model;
    EXPECT_EQ(model.kind, HodKind::Background);
    EXPECT_EQ(model.version.nVersion, 1000);
    EXPECT_EQ(model.backgroundMeshes.size(), 32u);
    // Nothing skipped: its 16 star fields read, every star on the sphere of
    // radius 95 but the first, a bright one nearer the centre.
    EXPECT_TRUE(model.unread.empty());
    for (const std::string& line : s.sink.log) EXPECT_NE(line.rfind("Skipped", 0), 0u) << line;
    ASSERT_EQ(model.starFields.size(), 16u);
    size_t stars = 0;
    for (const StrfRecord& f : model.starFields) {
        EXPECT_EQ(SwapLong(f.nVersion), 1000);
        EXPECT_EQ(static_cast<size_t>(f.nNumStars), f.stars.size());
        stars += f.stars.size();
    }
    EXPECT_EQ(stars, 1727u);
    const Star& first = model.starFields[0].stars[0];
    EXPECT_EQ(first.Position, (std::array<float, 3>{5, 5, 10}));
    EXPECT_EQ(first.Colour, (std::array<float, 3>{0.9f, 0.9f, 0.9f}));
    EXPECT_EQ(first.fSize, 40.0f);
    const Star& second = model.starFields[0].stars[1];
    EXPECT_NEAR(std::hypot(second.Position[0], second.Position[1], second.Position[2]), 95.0, 1e-3);
    EXPECT_EQ(second.Colour[0], 126.0f / 255.0f);
    EXPECT_EQ(second.fSize, 3.2f);
    EXPECT_EQ(test::Count(s.sink.log, "File kind: background model"), 1);
    EXPECT_EQ(s.sink.log.back(), "EOF");
}

TEST(StructureLoad, BackgroundLightsWalkToTheirEnd) {
    TESSARY_REQUIRE_SAMPLE(path, "black_light.hod");
    const SampleLoad s = LoadSample(path);
    ASSERT_TRUE(s.outcome.completed) << s.outcome.Summary();
    const HodModel& model = *s.outcome.model;
    EXPECT_EQ(model.kind, HodKind::Lights);
    ASSERT_EQ(model.lights.size(), 1u);
    EXPECT_EQ(model.lights[0].lights.size(), 3u);
    ASSERT_EQ(s.shown.lights.size(), 3u);
    EXPECT_EQ(s.shown.lights[0].name, "directionalLight1");
    EXPECT_EQ(s.shown.lights[0].kind, "directional");
    EXPECT_EQ(s.shown.lights[2].kind, "ambient");
    EXPECT_EQ(model.structure.INFO.warnings.size(), 1u);
    EXPECT_EQ(test::Count(s.sink.log, "File kind: lights of a background"), 1);
    EXPECT_EQ(s.sink.log.back(), "EOF");
}

// An effect model whose material's two layers hold values in place of
// texture numbers.
TEST(StructureLoad, EffectModelWalksToItsEndWithItsTwoLayers) {
    TESSARY_REQUIRE_SAMPLE(path, "zzz_blackhole.hod");
    const SampleLoad s = LoadSample(path);
    ASSERT_TRUE(s.outcome.completed) << s.outcome.Summary();
    EXPECT_EQ(s.sink.log.back(), "EOF");
    const MaterialTables& materials = s.outcome.model->materials;
    const auto material = std::find_if(materials.materials.begin(), materials.materials.end(),
                                       [](const STATRecord& r) { return !r.layers.empty(); });
    ASSERT_NE(material, materials.materials.end());
    ASSERT_EQ(material->layers.size(), 2u);
    EXPECT_EQ(material->layers[0].sName, "$diffuse");
    EXPECT_EQ(material->layers[1].sName, "$glow");
    for (const STATLayer& layer : material->layers) {
        EXPECT_FALSE(layer.hasTexture);
        EXPECT_EQ(layer.values.size(), 4u);
    }
}

}  // namespace
}  // namespace tessary
