// A background's star fields: NRML STRF point stars and FORM BGSG textured
// stars, read field by field, logged, kept, listed in the tree and written
// back; and the two real backgrounds' stars and vertex colours.

#include <gtest/gtest.h>

#include <algorithm>

#include "base/HodError.h"
#include "model/Background.h"
#include "model/Hierarchy.h"
#include "readers/ReadStars.h"
#include "tests/TestSupport.h"
#include "tests/test_background_fixtures.h"
#include "tests/test_writer_fixtures.h"

namespace tessary {
namespace {

using test::HodBuilder;
using test::ReaderHarness;

std::string ErrorOf(const std::function<void()>& read) {
    try {
        read();
    } catch (const HodError& e) {
        return e.what();
    }
    return "no error";
}

using test::PointStars;
using test::StarBytes;
using test::StarryBackground;
using test::TexturedStars;

TEST(StarFields, StrfAndBgsgAreReadAndLoggedFieldByField) {
    HodBuilder strf;
    PointStars(strf);
    ReaderHarness h(strf);
    const Chunk c = h.Enter();
    const StrfRecord r = ReadSTRF(h.ctx, c);
    EXPECT_EQ(h.stream.Offset(), c.end);
    EXPECT_EQ(h.sink.log, (std::vector<std::string>{
                              "-------NRML STRF---------", "NRML Length=68", "STRF Version=1000 | Stars=2",
                              "Star 1: Position= 0 | 95 | 0, Colour= 0.5 | 0.25 | 1, Size= 3.2",
                              "Star 2: Position= -95 | 0 | 0, Colour= 0.9 | 0.9 | 0.9, Size= 40"}));
    EXPECT_EQ(SwapLong(r.nVersion), 1000);
    ASSERT_EQ(r.stars.size(), 2u);
    EXPECT_EQ(r.stars[1].Position, (std::array<float, 3>{-95, 0, 0}));
    EXPECT_EQ(r.stars[0].Colour, (std::array<float, 3>{0.5f, 0.25f, 1}));
    EXPECT_EQ(r.stars[1].fSize, 40.0f);

    HodBuilder bgsg;
    TexturedStars(bgsg);
    ReaderHarness g(bgsg);
    const Chunk gc = g.Enter();
    const BgsgRecord t = ReadBGSG(g.ctx, gc);
    EXPECT_EQ(g.stream.Offset(), gc.end);
    EXPECT_EQ(g.sink.log, (std::vector<std::string>{"-------FORM BGSG---------", "FORM Length=47",
                                                    "BGSG Texture=B02.tga | Stars=1",
                                                    "Star 1: Position= 0 | 0 | 95, Colour= 1 | 0.5 | 0, Size= 12"}));
    EXPECT_EQ(t.sTexture, "B02.tga");
    ASSERT_EQ(t.stars.size(), 1u);
    EXPECT_EQ(t.stars[0].fSize, 12.0f);
    // The texture list shows the stars' texture, which is the game's file.
    g.model.starGroups.push_back(t);
    const std::vector<TextureRow> rows = TextureRows(g.model);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "B02.tga");
    EXPECT_EQ(rows[0].format, "game file");
}

TEST(StarFields, CountsTheBytesCannotHoldAreErrorsNamingTheirField) {
    const struct {
        const char* what;
        std::function<void(HodBuilder&)> build;
        std::string error;
    } cases[] = {
        {"more stars than bytes",
         [](HodBuilder& b) {
             b.Typed("NRML", "STRF", [](HodBuilder& c) {
                 c.LongBE(1000).Long(2);
                 StarBytes(c, {0, 95, 0}, {1, 1, 1}, 3);
             });
         },
         "nNumStars"},
        {"a name past the form",
         [](HodBuilder& b) { b.Typed("FORM", "BGSG", [](HodBuilder& f) { f.Long(40).Raw("B02.tga"); }); },
         "nNameLength=40 bytes do not fit"},
        {"a huge count",
         [](HodBuilder& b) {
             b.Typed("FORM", "BGSG", [](HodBuilder& f) { f.Long(1).Raw("B").Long(0x7FFFFFFF); });
         },
         "nNumStars"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HodBuilder b;
        c.build(b);
        ReaderHarness h(b);
        const Chunk chunk = h.Enter();
        const std::string error = ErrorOf([&] {
            if (chunk.sType == "STRF")
                ReadSTRF(h.ctx, chunk);
            else
                ReadBGSG(h.ctx, chunk);
        });
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    // A count of 0 or less reads no star.
    HodBuilder none;
    none.Typed("NRML", "STRF", [](HodBuilder& c) { c.LongBE(1000).Long(-3); });
    ReaderHarness h(none);
    const Chunk chunk = h.Enter();
    EXPECT_TRUE(ReadSTRF(h.ctx, chunk).stars.empty());
}

TEST(StarFields, ABackgroundWalksWithNothingSkippedAndIsWrittenBackByteForByte) {
    const HodBuilder b = StarryBackground();
    const LoadOutcome read = test::LoadBytes(b);
    ASSERT_TRUE(read.completed) << read.Summary();
    const HodModel& model = *read.model;
    EXPECT_EQ(model.kind, HodKind::Background);
    EXPECT_TRUE(model.unread.empty());
    ASSERT_EQ(model.starFields.size(), 1u);
    ASSERT_EQ(model.starGroups.size(), 1u);
    EXPECT_EQ(model.starGroups[0].sTexture, "B02.tga");

    const WrittenHod written = WriteHOD(model);
    EXPECT_TRUE(written.notes.empty());
    EXPECT_EQ(test::AsVector(written.bytes), b.Bytes());

    // The tree has a node for each; the details list every field.
    const std::vector<HierarchyNode> nodes = HierarchyNodes(model);
    auto node = [&](TreeNodeKind kind) {
        const auto it = std::find_if(nodes.begin(), nodes.end(), [&](const HierarchyNode& n) { return n.kind == kind; });
        return it == nodes.end() ? HierarchyNode{} : *it;
    };
    const HierarchyNode field = node(TreeNodeKind::StarField), textured = node(TreeNodeKind::TexturedStars);
    EXPECT_EQ(field.node.text, "Star field 1 (point stars)");
    EXPECT_EQ(textured.node.text, "B02.tga (textured stars)");
    const std::vector<DetailRow> rows = NodeDetails(model, field);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].field + "=" + rows[0].value, "Version=1000");
    EXPECT_EQ(rows[1].field + "=" + rows[1].value, "Stars=2");
    EXPECT_EQ(rows[3].field + "=" + rows[3].value, "Star 2=-95 | 0 | 0, colour 0.9 | 0.9 | 0.9, size 40");
    EXPECT_EQ(rows[3].depth, 1);
    EXPECT_EQ(NodeDetails(model, textured)[0].value, "B02.tga");

    // The model's arrays: the meshes' colours stored A R G B, the stars' as bytes.
    const BackgroundPart part = BackgroundGroupPart(model.backgroundMeshes[0].groups[0]);
    EXPECT_EQ(part.colours, (std::vector<std::array<uint8_t, 4>>{{10, 20, 30, 0}, {40, 50, 60, 255}, {0, 0, 0, 1}}));
    EXPECT_EQ(part.indices, (std::vector<uint32_t>{0, 1, 2}));
    const std::vector<StarSet> sets = StarSets(model);
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].stars[0].colour, (std::array<uint8_t, 4>{128, 64, 255, 255}));
    EXPECT_EQ(sets[1].texture, "B02.tga");
}

TEST(StarFields, ColoursOverBlackKeepWhatTheGameAddsInLinearLight) {
    EXPECT_EQ(LinearFromSrgb(0), 0.0f);
    EXPECT_EQ(LinearFromSrgb(255), 1.0f);
    EXPECT_NEAR(LinearFromSrgb(128), 0.2158605f, 1e-6);
    EXPECT_NEAR(LinearFromSrgb(10), 10 / 255.0 / 12.92, 1e-7);  // the straight part near black
    const std::array<uint8_t, 4> cases[] = {
        {54, 82, 44, 0},    // alpha 0 (pale_green.hod's lit vertices): the colour still shows
        {40, 50, 60, 255},  // opaque
        {0, 0, 0, 1},
        {0, 0, 0, 0},
        {255, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const std::array<float, 4> l = LinearOverBlack(c);
        // Over black, colour times alpha is the colour added, in linear light; alpha never below the stored.
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(l[k] * l[3], LinearFromSrgb(c[k]), 1e-6);
        for (int k = 0; k < 3; ++k) EXPECT_LE(l[k], 1.0f);
        EXPECT_GE(l[3] + 1e-6f, c[3] / 255.0f);
    }
    EXPECT_EQ(LinearOverBlack({40, 50, 60, 255})[3], 1.0f);
    EXPECT_EQ(LinearOverBlack({255, 0, 0, 0}), (std::array<float, 4>{1, 0, 0, 1}));
}

// The stored order of the vertex colours, from the real files: every lit
// vertex of pale_green.hod has its third byte (green) largest and its first
// 0; black.hod's are all 0. Its star fields: two BGSG forms without stars,
// sixteen empty STRF chunks, nothing skipped.
TEST(StarFields, TheRealBackgroundsColoursAndStars) {
    const std::filesystem::path path = test::NewSamplesDir() / "pale_green.hod";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no " << path.string();
    LoadRequest request;
    request.hodPath = path.string();
    LoadSink quiet;
    const LoadOutcome read = LoadHOD(request, LoadOptions{}, quiet);
    const HodModel& model = *read.model;
    EXPECT_TRUE(model.unread.empty());
    ASSERT_EQ(model.starGroups.size(), 2u);
    EXPECT_EQ(model.starGroups[0].sTexture, "B02.tga");
    EXPECT_EQ(model.starGroups[1].sTexture, "B03.tga");
    EXPECT_EQ(model.starFields.size(), 16u);
    for (const StrfRecord& f : model.starFields) EXPECT_TRUE(f.stars.empty());
    size_t lit = 0;
    for (const BMSHRecord& mesh : model.backgroundMeshes)
        for (const TextureGroupRecord& g : mesh.groups)
            for (const auto& c : BackgroundGroupPart(g).colours) {
                if (std::max({c[0], c[1], c[2]}) < 20) continue;
                ++lit;
                EXPECT_GT(c[1], c[0]);
                EXPECT_GT(c[1], c[2]);
                EXPECT_EQ(c[3], 0);
            }
    EXPECT_GT(lit, 20000u);
    // Written back as read, up to where the file ends.
    EXPECT_EQ(test::AsVector(WriteHOD(model).bytes), test::AsVector(*model.fileBytes));
}

}  // namespace
}  // namespace tessary
