// Glow meshes, collision data and bounded part meshes.

#include <gtest/gtest.h>

#include "readers/ReadBSRM.h"
#include "readers/ReadCOLD.h"
#include "readers/ReadGLOW.h"
#include "tests/TestSupport.h"
#include "tests/test_structure_fixtures.h"

namespace tessary {
namespace {

using test::HodBuilder;
using test::ReaderHarness;

// A glow form: `format` is the texture group's vertex format, `vertexBytes`
// the size each vertex is written with, `triangleBytes` the index bytes.
void Glow(HodBuilder& b, std::string_view name, int32_t format, int32_t numVertices, int32_t vertexBytes,
          int32_t numIndexes, int32_t triangleBytes) {
    b.Typed("FORM", "GLOW", [&](HodBuilder& f) {
        f.Typed("NRML", "INFO", [&](HodBuilder& i) {
            i.LongBE(1000);  // nUnknown1
            i.Name(name).Name("Nozzle");
            i.Long(0);       // nUnknown2
        });
        f.Typed("NRML", "BMSH", [&](HodBuilder& m) {
            m.LongBE(1400);  // nUnknown3
            m.Long(0).Long(1).Long(0).Long(format);  // nLoD, nTextureGroups, nTexture, nUnknown
            m.Long(numVertices);
            for (int32_t v = 0; v < numVertices; ++v) {
                m.Floats({float(v), 1, 2, 1, 0, 1, 0, 0, 0.5f, 0.25f});
                m.Zeros(static_cast<size_t>(vertexBytes - 40));
            }
            m.Short(1).Short(514).Short(0).Long(numIndexes);
            m.Zeros(static_cast<size_t>(triangleBytes));
        });
    });
}

TEST(Glow, VertexSizeFollowsTheFormatAndTrianglesTheIndexThirds) {
    const struct {
        int32_t format, vertexBytes, numIndexes, triangles;
    } cases[] = {
        {0x1B, 40, 12, 4},
        {0x601B, 64, 11, 4},  // 11 / 3 rounds to 4: 24 bytes, 2 more than the indexes hold
        {0x201B, 52, 10, 3},
        {0x0B, 40, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        HodBuilder b;
        Glow(b, std::string("Glow\0\0", 6), c.format, 2, c.vertexBytes, c.numIndexes, c.triangles * 6);
        const int64_t end = static_cast<int64_t>(b.Size()) + 1;
        test::Info(b, "Owner");
        ReaderHarness h(b);
        ReadGLOW(h.ctx);
        const std::vector<std::string>& log = h.sink.log;
        ASSERT_GE(log.size(), 18u);
        const std::vector<std::string> head(log.begin(), log.begin() + 18);
        const std::vector<std::string> expected = {
            "-------FORM GLOW---------", "sFORM=FORM",
            "GLOW Length=" + std::to_string(b.Size() - 29 - 8), "sGLOW=GLOW",
            "sNRMLINFO=NRML", "INFO Length=32", "sINFO=INFO", "nUnknown1=1000",
            "Name Length=6, Name=Glow",  // the stored count, the letters only
            "Parent Length=6, Parent=Nozzle", "nUnknown2=0", "sNRMLBMSH=NRML",
            "BMSH Length=" + std::to_string(4 + 4 + 20 + 2 * c.vertexBytes + 10 + c.triangles * 6), "sBMSH=BMSH",
            "nUnknown3=1400", "0 | 1 | 0 | " + std::to_string(c.format) + " | 2",
            "1 | 514 | 0 | " + std::to_string(c.numIndexes), "ReadGLOW: " + std::to_string(end)};
        EXPECT_EQ(head, expected);
        const GlowRecord& g = h.tables.structure.GLOW;
        ASSERT_EQ(g.vertices.size(), 2u);
        EXPECT_EQ(g.vertices[1].x, 1.0f);
        EXPECT_EQ(g.vertices[1].v, 0.25f);
        EXPECT_EQ(g.triangles.size(), static_cast<size_t>(c.triangles));
        // Then the light reader and the dock reader, at the foreign header.
        EXPECT_EQ(log[18], "ReadNAVL: FORM | INFO");
        EXPECT_EQ(h.stream.Position(), end);
    }
}

TEST(Glow, TwoFormsKeepTheSecondAndNoFormLogsNothing) {
    HodBuilder b;
    Glow(b, "First", 0x1B, 1, 40, 3, 6);
    Glow(b, "Second", 0x1B, 1, 40, 3, 6);
    test::Info(b, "Owner");
    ReaderHarness h(b);
    ReadGLOW(h.ctx);
    const auto& log = h.sink.log;
    EXPECT_EQ(std::count(log.begin(), log.end(), "-------FORM GLOW---------"), 2);
    EXPECT_EQ(h.tables.structure.GLOW.sName, "Second");
    EXPECT_EQ(h.tables.structure.nNumGLOW, 2);

    // Without a glow form only the light and dock readers write their lines.
    HodBuilder none;
    test::Info(none, "Owner");
    ReaderHarness n(none);
    ReadGLOW(n.ctx);
    EXPECT_EQ(n.stream.Position(), 1);
    EXPECT_EQ(n.sink.log, (std::vector<std::string>{"ReadNAVL: FORM | INFO", "ReadNAVL: 0", "0"}));
}

TEST(Glow, BadCountsEndTheLoad) {
    const struct {
        int32_t numVertices, numIndexes;
        const char* message;
    } cases[] = {
        {-1, 0, "nNumVertices=-1 is negative"},
        {40000, 0, "overflow: nNumVertices=40000"},
        {0, -6, "nNumIndexes=-6 is negative"},
        {0, 3 * 40000, "overflow: triangle count=40000"},
        {30000, 0, "nNumVertices=30000 records of 40 bytes do not fit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        HodBuilder b;
        Glow(b, "G", 0x1B, 0, 40, 0, 0);
        // Patch the two counts where the glow form holds them.
        std::vector<uint8_t>& bytes = b.MutableBytes();
        auto put = [&](size_t at, int32_t v) {
            for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
        };
        const size_t vertexCountAt = b.Size() - 10 - 4;
        put(vertexCountAt, c.numVertices);
        put(b.Size() - 4, c.numIndexes);
        ReaderHarness h(b);
        try {
            ReadGLOW(h.ctx);
            ADD_FAILURE() << "no error";
        } catch (const HodError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

void Cold(HodBuilder& b, std::string_view name, int32_t numIndexes, int32_t triangleBytes) {
    b.Typed("FORM", "COLD", [&](HodBuilder& f) {
        f.Name(name);
        f.Id("BBOX").LongBE(24).Floats({-1, -2, -3}).Floats({1, 2, 3});
        f.Id("BSPH").LongBE(16).Floats({0, 0.5f, 0, 4});
        f.Id("TRIS").Long(0);
        test::TriangleBody(f, 3, numIndexes, triangleBytes);
    });
}

TEST(Collision, FormLogsItsBlocksAndReadsTheIndexThirds) {
    HodBuilder b;
    Cold(b, "Root", 12, 24);
    const int64_t foreignAt = static_cast<int64_t>(b.Size()) + 1;
    test::Info(b, "Owner");
    ReaderHarness h(b);
    ReadCOLD(h.ctx);
    EXPECT_EQ(h.stream.Position(), foreignAt);
    const std::vector<std::string> expected = {
        "ReadCOLD: FORM | COLD", "-------FORM COLD---------", "Name=Root",
        "BBOX.sBBOX=BBOX", "BBOX.nBBOXLength=24", "BBOX.Min=-1 | -2 | -3", "BBOX.Max=1 | 2 | 3",
        "BSPH.sBBOX=BSPH", "BSPH.nBSPHLength=16", "BSPH=0 | 0.5 | 0 | 4",
        "TRIS.sTRISVNRM=TRIS", "TRIS.nNumVertices=3", "TRIS.nNumIndexes=4",
        "ReadCOLD: FORM | INFO", "ReadCOLD: " + std::to_string(foreignAt)};
    EXPECT_EQ(h.sink.log, expected);
    EXPECT_EQ(h.tables.structure.COLD.TRIS.triangles.size(), 4u);
    EXPECT_EQ(h.tables.structure.COLD.TRIS.vertices[2].x, 2.0f);
}

TEST(Collision, LongNameHasNoSixteenBitLimitAndNoFormLeavesThePosition) {
    HodBuilder b;
    Cold(b, std::string(40000, 'n'), 0, 0);
    test::Info(b, "Owner");
    ReaderHarness h(b);
    ASSERT_NO_THROW(ReadCOLD(h.ctx));
    EXPECT_EQ(h.tables.structure.COLD.sName.size(), 40000u);

    HodBuilder none;
    test::Info(none, "Owner");
    ReaderHarness n(none);
    ReadCOLD(n.ctx);
    EXPECT_EQ(n.stream.Position(), 1);
    EXPECT_EQ(n.sink.log, (std::vector<std::string>{"ReadCOLD: FORM | INFO", "ReadCOLD: 1"}));
}

// A bounded part: `tris` and `vnrm` give the index counts and the bytes of
// triangles written, `ssubLength` the SSUB chunk's length.
void Bsrm(HodBuilder& b, std::string_view name, int32_t trisIndexes, int32_t trisBytes, int32_t ssubLength) {
    b.Typed("FORM", "BSRM", [&](HodBuilder& f) {
        f.Typed("NRML", "DESC", [&](HodBuilder& d) {
            d.LongBE(1000);  // nUnknown1
            d.Name(name).Name("Root");
            d.Long(1);       // nUnknown2
        });
        f.Typed("NRML", "BBOX", [](HodBuilder& x) { x.LongBE(1000).Floats({-1, -1, -1}).Floats({1, 1, 1}); });
        f.Typed("NRML", "BSPH", [](HodBuilder& x) { x.LongBE(16).Floats({0, 0, 0, 2}); });
        f.Typed("NRML", "TRIS", [&](HodBuilder& t) {
            t.Long(0);
            test::TriangleBody(t, 2, trisIndexes, trisBytes);
        });
        f.Typed("NRML", "VNRM", [](HodBuilder& t) {
            t.Long(0);
            test::TriangleBody(t, 1, 9, 18);
        });
        // The SSUB chunk's length is written as given; its indexes fill it.
        f.Id("NRML").LongBE(ssubLength).Id("SSUB").Long(0).Long(1).Long(2).Long(3);
        f.Zeros(static_cast<size_t>(std::max(ssubLength - 20, 0)));
    });
}

TEST(BoundedParts, FormLogsEveryFieldWithTheDoubleIndexThirds) {
    HodBuilder b;
    Bsrm(b, "Part", 11, 24, 32);  // 11 indexes: 4 triangles; 32: 6 SSUB indexes
    const int64_t foreignAt = static_cast<int64_t>(b.Size()) + 1;
    test::Info(b, "Owner");
    ReaderHarness h(b);
    ReadBSRM(h.ctx);
    EXPECT_EQ(h.stream.Position(), foreignAt);
    const std::vector<std::string> expected = {
        "-------FORM BSRM---------", "sFORM=FORM", "BSRM Length=" + std::to_string(foreignAt - 1 - 8), "sBSRM=BSRM",
        "sNRML=NRML", "DESC Length=28", "sDESC=DESC", "nUnknown1=1000", "Name Length=4, Name=Part",
        "Parent Length=4, Parent=Root", "nUnknown2=1",
        "BBOX.sNRML=NRML", "BBOX.nLength=32", "BBOX.sBBOX=BBOX", "BBOX.nBBOXLength=1000", "BBOX.Min=-1 | -1 | -1",
        "BBOX.Max=1 | 1 | 1",
        "BSPH.sNRML=NRML", "BSPH.nLength=24", "BSPH.sBBOX=BSPH", "BSPH.nBSPHLength=16", "BSPH=0 | 0 | 0 | 2",
        "TRIS.sNRML=NRML", "TRIS.nLength=64", "TRIS.sTRISVNRM=TRIS", "TRIS.nNumVertices=2",
        "TRIS.nNumIndexes=3.66666666666667",
        "VNRM.sNRML=NRML", "VNRM.nLength=46", "VNRM.sTRISVNRM=VNRM", "VNRM.nNumVertices=1", "VNRM.nNumIndexes=3",
        "SSUB.sNRML=NRML", "SSUB.nNRMLLength=32", "SSUB.sSSUB=SSUB", "SSUB.nFlags= 1 | 2 | 3", "SSUB.nIndexes=6",
        "ReadBSRM: " + std::to_string(foreignAt)};
    EXPECT_EQ(h.sink.log, expected);
    const BsrmRecord& r = h.tables.structure.BSRM;
    EXPECT_EQ(r.TRIS.triangles.size(), 4u);
    EXPECT_EQ(r.VNRM.triangles.size(), 3u);
    EXPECT_EQ(r.SSUB.indexes.size(), 6u);
}

TEST(BoundedParts, SsubIndexCountComesFromItsLength) {
    const struct {
        int32_t length;
        size_t indexes;
        const char* logged;
    } cases[] = {{32, 6, "6"}, {21, 0, "0.5"}, {23, 2, "1.5"}, {20, 0, "0"}, {19, 0, "-0.5"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        HodBuilder b;
        Bsrm(b, "Part", 3, 6, c.length);
        // The form ends where the indexes it announces end.
        b.MutableBytes().resize(b.Size() - static_cast<size_t>(std::max(c.length - 20, 0)) +
                                2 * c.indexes);
        const int64_t end = static_cast<int64_t>(b.Size()) + 1;
        test::Info(b, "Owner");
        ReaderHarness h(b);
        ASSERT_NO_THROW(ReadBSRM(h.ctx));
        EXPECT_EQ(h.tables.structure.BSRM.SSUB.indexes.size(), c.indexes);
        EXPECT_EQ(h.sink.log[h.sink.log.size() - 2], std::string("SSUB.nIndexes=") + c.logged);
        EXPECT_EQ(h.stream.Position(), end);
    }
    // Shorter than its own fields: a clear error.
    HodBuilder b;
    Bsrm(b, "Part", 3, 6, 18);
    ReaderHarness h(b);
    EXPECT_THROW(ReadBSRM(h.ctx), HodError);
}

TEST(BoundedParts, TwoFormsKeepTheSecond) {
    HodBuilder b;
    Bsrm(b, "First", 3, 6, 22);
    Bsrm(b, "Second", 3, 6, 22);
    test::Info(b, "Owner");
    ReaderHarness h(b);
    ReadBSRM(h.ctx);
    EXPECT_EQ(std::count(h.sink.log.begin(), h.sink.log.end(), "-------FORM BSRM---------"), 2);
    EXPECT_EQ(h.tables.structure.BSRM.sName, "Second");
}

}  // namespace
}  // namespace tessary
