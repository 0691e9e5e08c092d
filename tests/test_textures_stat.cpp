#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "readers/ReadSTAT.h"
#include "tests/TestSupport.h"
#include "tests/test_textures_fixtures.h"

namespace tessary {
namespace {

using test::AddSTAT;
using test::HodBuilder;
using test::ReaderHarness;

// The header that ends a material run in these fixtures; ReadSTAT stops 12
// bytes into it.
int64_t AddEnd(HodBuilder& b) {
    const int64_t at = static_cast<int64_t>(b.Size()) + 1;
    b.Typed("FORM", "DTRM", [](HodBuilder& c) { c.Zeros(8); });
    return at;
}

std::string StatLength(const HodBuilder& b, size_t chunkStart) {
    return "STAT Length=" + std::to_string(b.Size() - chunkStart - 8);
}

TEST(ReadSTAT, MaterialsAreLoggedAndFillTheTextureNameList) {
    HodBuilder b;
    const size_t hullAt = b.Size();
    AddSTAT(b, "Hull", "ship", {{5, 4, 0, "$diffuse"}, {5, 4, 1, "$glow"}});
    const std::string hullLength = StatLength(b, hullAt);
    const size_t badgeAt = b.Size();
    // The later layer's name wins for texture 1; texture 5 grows the list over 2..4.
    AddSTAT(b, std::string("Badge\0\0", 7), "badge", {{1, 2, 1, "$team"}, {1, 2, 5, "$stripe"}});
    const std::string badgeLength = StatLength(b, badgeAt);
    const int64_t endAt = AddEnd(b);

    ReaderHarness h(b);
    ReadSTAT(h.ctx);

    const std::vector<std::string> expected = {
        "NRML1", hullLength, "Name: Hull, Type: ship", "No. Layers: 2",
        "Layer 1: 5 | 4 | 0 | $diffuse", "Layer 2: 5 | 4 | 1 | $glow",
        "NRML2", badgeLength, "Name: Badge, Type: badge", "No. Layers: 2",
        "Layer 1: 1 | 2 | 1 | $team", "Layer 2: 1 | 2 | 5 | $stripe"};
    EXPECT_EQ(h.sink.log, expected);
    const std::vector<std::string> names = {"$diffuse", "$team", "", "", "", "$stripe"};
    EXPECT_EQ(h.tables.materials.textureNames, names);
    EXPECT_EQ(h.tables.materials.nNumMaterials, 2);
    ASSERT_EQ(h.tables.materials.materials.size(), 2u);
    EXPECT_EQ(h.tables.materials.materials[1].sName, "Badge");
    EXPECT_EQ(h.stream.Position(), endAt + 12);
}

TEST(ReadSTAT, NoMaterialChunksReadsOneHeaderAndLogsNothing) {
    HodBuilder b;
    test::AddSmallDXT5(b, "x/a.abc[0]");
    ReaderHarness h(b);
    ReadSTAT(h.ctx);
    EXPECT_TRUE(h.sink.log.empty());
    EXPECT_EQ(h.tables.materials.nNumMaterials, 0);
    EXPECT_EQ(h.tables.materials.textureNames, std::vector<std::string>{""});
    EXPECT_EQ(h.stream.Position(), 13);
}

TEST(ReadSTAT, LayerListEndsEarlyAtTheNextMaterial) {
    HodBuilder b;
    // Three layers promised, one present; the second layer's first word is
    // followed by the next chunk's "NRML".
    b.Typed("NRML", "STAT", [](HodBuilder& c) {
        c.Long(0).Name("Hull").Name("ship").Long(3);
        c.Long(5).Long(4).Long(0).Name("$diffuse");
        c.Long(7);
    });
    const size_t nextAt = b.Size();
    AddSTAT(b, "Engine", "thruster", {{5, 4, 1, "$glow"}});
    const std::string nextLength = StatLength(b, nextAt);
    AddEnd(b);

    ReaderHarness h(b);
    ReadSTAT(h.ctx);

    ASSERT_GE(h.sink.log.size(), 8u);
    EXPECT_EQ(h.sink.log[5], "Layer 2: 7");
    EXPECT_EQ(h.sink.log[6], "NRML2");  // the next material read from its own "NRML"
    EXPECT_EQ(h.sink.log[7], nextLength);
    EXPECT_EQ(h.tables.materials.nNumMaterials, 2);
    EXPECT_EQ(h.tables.materials.materials[0].layers.size(), 2u);
    EXPECT_EQ(h.tables.materials.materials[1].sName, "Engine");
    EXPECT_EQ(h.tables.materials.textureNames, (std::vector<std::string>{"$diffuse", "$glow"}));
}

// An elite chunk: name, type, element count, then the elements as raw bytes.
void AddElite(HodBuilder& b, int32_t n, size_t elementBytes) {
    b.Chunk("STAT", [&](HodBuilder& c) {
        c.Name("Elite").Name("shader");
        c.Long(n);
        c.Zeros(elementBytes);
    });
}

TEST(ReadSTAT, EliteElementsSplitByTheirCount) {
    struct Case {
        int32_t n;
        size_t shortCount;
        size_t longCount;
    } cases[] = {
        {1, 1, 0},   // one element is a single short one
        {6, 1, 5},
        {7, 1, 6},
        {9, 3, 6},
        {10, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        HodBuilder b;
        AddElite(b, c.n, c.shortCount * 12 + c.longCount * 24);
        const int64_t endAt = AddEnd(b);
        ReaderHarness h(b);
        ReadSTAT(h.ctx);
        EXPECT_EQ(h.stream.Position(), endAt + 12);
        const std::vector<std::string> expected = {"----Elite STAT----", "Name=Elite, Type=shader",
                                                   "Num Elements=" + std::to_string(c.n)};
        EXPECT_EQ(h.sink.log, expected);
        ASSERT_EQ(h.tables.materials.elite.size(), 1u);
        const EliteSTATRecord& e = h.tables.materials.elite[0];
        EXPECT_EQ(e.shortElements.size(), c.shortCount);
        EXPECT_EQ(e.longElement6.size(), c.longCount == 6 ? 24u : 0u);
        EXPECT_EQ(h.tables.materials.nNumMaterials, 1);
    }
}

TEST(ReadSTAT, EliteCountsWithoutALayoutEndTheLoad) {
    for (int32_t n : {0, 2, 3, 4, 5, -1}) {
        SCOPED_TRACE(n);
        HodBuilder b;
        AddElite(b, n, 200);
        ReaderHarness h(b);
        try {
            ReadSTAT(h.ctx);
            FAIL() << "no error";
        } catch (const HodError& e) {
            EXPECT_NE(std::string(e.what()).find("negative count of short elements"), std::string::npos) << e.what();
        }
    }
}

TEST(ReadSTAT, EliteAndNormalMaterialsShareOneCounter) {
    HodBuilder b;
    AddElite(b, 1, 12);
    AddSTAT(b, "Hull", "ship", {});
    AddElite(b, 6, 12 + 5 * 24);
    AddEnd(b);
    ReaderHarness h(b);
    ReadSTAT(h.ctx);
    ASSERT_GE(h.sink.log.size(), 4u);
    EXPECT_EQ(h.sink.log[3], "NRML2");
    const MaterialTables& mt = h.tables.materials;
    EXPECT_EQ(mt.nNumMaterials, 3);
    ASSERT_EQ(mt.materials.size(), 2u);
    EXPECT_TRUE(mt.materials[0].sNRML.empty());  // entry 1 is the elite chunk's
    EXPECT_EQ(mt.materials[1].sName, "Hull");
    ASSERT_EQ(mt.elite.size(), 3u);
    EXPECT_TRUE(mt.elite[1].sSTAT.empty());
    EXPECT_EQ(mt.elite[2].nNumElements, 6);
}

TEST(ReadSTAT, TextureNumbersThatNameNoTextureEndTheLoad) {
    struct Case {
        int32_t index;
        const char* message;
    } cases[] = {
        {-1, "negative"},
        {1 << 30, "overflow"},  // never sizes a list of a billion names
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        HodBuilder b;
        AddSTAT(b, "Hull", "ship", {{5, 4, c.index, "$diffuse"}});
        AddEnd(b);
        ReaderHarness h(b);
        try {
            ReadSTAT(h.ctx);
            FAIL() << "no error";
        } catch (const HodError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            EXPECT_STREQ(h.ctx.reader, "ReadSTAT");
        }
    }
}

}  // namespace
}  // namespace tessary
