// Glow meshes, collision data, bounded part meshes, and the meshes and
// lights of background models.

#include <gtest/gtest.h>

#include <functional>

#include "model/Geometry.h"
#include "readers/ReadBSRM.h"
#include "readers/ReadBackground.h"
#include "readers/ReadCOLD.h"
#include "readers/ReadGLOW.h"
#include "tests/TestSupport.h"
#include "tests/test_structure_fixtures.h"

namespace tessary {
namespace {

using test::DtrmModel;
using test::HodBuilder;
using test::ModelWithDtrm;
using test::ReaderHarness;
using test::TempDir;

// The reader's report for a chunk whose bytes it cannot read.
template <typename Read>
std::string ErrorOf(Read&& read) {
    // Only a HodError becomes text here. Any other exception passes through and fails the calling
    // test, so an error of the wrong type is not taken for a report.
    try {
        read();
    } catch (const HodError& e) {
        return e.what();
    }
    // Returned when the read succeeds. Callers search or compare the result against an expected
    // message, so an unexpected success fails with this text in the output.
    return "no error";
}

// The index count is divided by 3 and rounded to a whole triangle: 11 gives 3.67 and so 4, 10
// gives 3.33 and so 3. Against 0x1B's 40 bytes, 0x601B adds 24 and 0x201B adds 12, while 0x0B
// stays at 40.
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
        // The name is given two trailing zero bytes to separate the stored length, 6, from the
        // four letters kept. A triangle is three 16-bit indexes, so the last argument writes 6
        // bytes for each one the reader should find.
        test::Glow(b, std::string("Glow\0\0", 6), c.format, 2, c.vertexBytes, c.numIndexes, c.triangles * 6);
        ReaderHarness h(b);
        const Chunk form = h.Enter();
        const GlowRecord g = ReadGLOW(h.ctx, form);
        EXPECT_EQ(h.stream.Offset(), form.end);
        // Chunk lengths leave out the 8 bytes of id and length, hence Size() - 8. BMSH adds up its
        // type (4), nUnknown3 (4), five 32-bit fields (20), the vertices, the index group's head
        // (10) and the triangles: 4 + 4 + 20 + 80 + 10 + 24 = 142 in the first case. The closing
        // position is one-based, hence Size() + 1.
        const std::vector<std::string> expected = {
            "-------FORM GLOW---------", "sFORM=FORM", "GLOW Length=" + std::to_string(b.Size() - 8), "sGLOW=GLOW",
            "sNRMLINFO=NRML", "INFO Length=32", "sINFO=INFO", "nUnknown1=1000",
            "Name Length=6, Name=Glow",  // the stored count, the letters only
            "Parent Length=6, Parent=Nozzle", "nUnknown2=0", "sNRMLBMSH=NRML",
            "BMSH Length=" + std::to_string(4 + 4 + 20 + 2 * c.vertexBytes + 10 + c.triangles * 6), "sBMSH=BMSH",
            "nUnknown3=1400", "0 | 1 | 0 | " + std::to_string(c.format) + " | 2",
            "1 | 514 | 0 | " + std::to_string(c.numIndexes), "ReadGLOW: " + std::to_string(b.Size() + 1)};
        EXPECT_EQ(h.sink.log, expected);
        EXPECT_EQ(g.sName, "Glow");
        EXPECT_EQ(g.sParent, "Nozzle");
        EXPECT_EQ(g.nUnknown, c.format);
        ASSERT_EQ(g.vertices.size(), 2u);
        // The second vertex is the one that proves the record size: with a wrong size it would be
        // read from the wrong offset, while the first would still look right.
        EXPECT_EQ(g.vertices[1].x, 1.0f);
        EXPECT_EQ(g.vertices[1].v, 0.25f);
        // For 11 indexes this is 4 triangles, so 12 corners are read from the file, one more than
        // the stored count.
        EXPECT_EQ(g.triangles.size(), static_cast<size_t>(c.triangles));
    }
}

// Each row trips a different check. 40000 is past the 16-bit limit of 32767, and 120000 indexes
// reach the same limit after division by 3. 30000 vertices pass that limit but would need
// 1,200,000 bytes where 10 are left.
TEST(Glow, BadCountsFailTheForm) {
    const struct {
        int32_t numVertices, numIndexes;
        const char* message;
    } cases[] = {
        {-1, 0, "nNumVertices=-1 is negative"},
        {40000, 0, "overflow: nNumVertices=40000"},
        {0, -6, "nNumIndexes=-6 is negative"},
        {0, 3 * 40000, "overflow: triangle count=40000"},
        {30000, 0, "nNumVertices=30000 records of 40 bytes do not fit in the 10 bytes left"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        HodBuilder b;
        // With no vertices and no triangles, both counts sit at fixed distances from the end of
        // the form, which the patch offsets below rely on.
        test::Glow(b, "G", 0x1B, 0, 40, 0, 0);
        // Patch the two counts where the glow form holds them.
        std::vector<uint8_t>& bytes = b.MutableBytes();
        // Writes a 32-bit value with its low byte first. The cast to unsigned keeps the shifts
        // well defined for negative counts: -6 is stored as FA FF FF FF.
        auto put = [&](size_t at, int32_t v) {
            for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
        };
        // The last 10 bytes are the index group's head, so the vertex count is the 4 bytes before
        // them and the index count is the final 4. Patching in place leaves the chunk lengths
        // alone, so the form claims more records than it holds.
        put(b.Size() - 10 - 4, c.numVertices);
        put(b.Size() - 4, c.numIndexes);
        ReaderHarness h(b);
        const Chunk form = h.Enter();
        const std::string error = ErrorOf([&] { ReadGLOW(h.ctx, form); });
        // A search rather than an equality, since the report may carry more text around the
        // message.
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(Collision, FormLogsItsBlocksAndReadsTheIndexThirds) {
    HodBuilder b;
    // 12 indexes in 24 bytes make 4 triangles. The log's TRIS.nNumIndexes shows that third, 4, and
    // not the stored 12.
    test::Cold(b, "Root", 12, 24);
    ReaderHarness h(b);
    const Chunk form = h.Enter();
    const ColdRecord cold = ReadCOLD(h.ctx, form);
    EXPECT_EQ(h.stream.Offset(), form.end);
    const std::vector<std::string> expected = {
        "-------FORM COLD---------", "Name=Root",
        "BBOX.sBBOX=BBOX", "BBOX.nBBOXLength=24", "BBOX.Min=-1 | -2 | -3", "BBOX.Max=1 | 2 | 3",
        "BSPH.sBBOX=BSPH", "BSPH.nBSPHLength=16", "BSPH=0 | 0.5 | 0 | 4",
        "TRIS.sTRISVNRM=TRIS", "TRIS.nNumVertices=3", "TRIS.nNumIndexes=4"};
    EXPECT_EQ(h.sink.log, expected);
    EXPECT_EQ(cold.sName, "Root");
    EXPECT_EQ(cold.BBOX.Max.z, 3.0f);
    EXPECT_EQ(cold.BSPH.sphere[3], 4.0f);
    EXPECT_EQ(cold.TRIS.triangles.size(), 4u);
    ASSERT_EQ(cold.TRIS.vertices.size(), 3u);
    EXPECT_EQ(cold.TRIS.vertices[2].x, 2.0f);
}

// 40000 is past 32767, the limit that fails other counts in these readers. Here the whole name
// must be read and kept.
TEST(Collision, LongNameHasNoSixteenBitLimit) {
    HodBuilder b;
    test::Cold(b, std::string(40000, 'n'));
    ReaderHarness h(b);
    const Chunk form = h.Enter();
    // Declared outside the assertion because ASSERT_NO_THROW runs its statement in a scope of its
    // own, and the record is checked afterwards.
    ColdRecord cold;
    ASSERT_NO_THROW(cold = ReadCOLD(h.ctx, form));
    EXPECT_EQ(cold.sName.size(), 40000u);
    EXPECT_EQ(h.stream.Offset(), form.end);
}

// Triangles of a glow mesh, collision or bounded-part table with a corner
// past the table's vertices (a negative index reads as a 16-bit number above
// 32767): the record keeps them as read, one log line says how many, and the
// model's arrays leave them out. A sound table logs no such line.
TEST(StructureForms, TrianglesPastTheirTablesVerticesAreLoggedAndLeftOutOfTheModel) {
    // With two vertices, 0 and 1 are the valid indexes. The first triangle repeats a corner but
    // stays in range, so it is kept.
    const std::vector<int16_t> oneBad = {0, 1, 1, 0, 1, 2};  // the second triangle uses vertex 2 of 2
    // In the collision row, -1 reads as 65535 and 3 is the first index past three vertices, so two
    // of its three triangles go. The expected lines also fix the wording: "has" and "is" for one
    // bad triangle, "have" and "are" for more.
    const struct {
        const char* what;
        std::function<void(HodBuilder&)> form;
        std::string line;  // empty: none
        // Corner indexes in one flat list, three to a triangle.
        std::vector<uint32_t> kept;
        size_t dropped;
    } cases[] = {
        {"glow mesh", [&](HodBuilder& b) { test::Glow(b, "Flare", 0x1B, 2, 40, 6, 12, oneBad); },
         "ReadGLOW: glow mesh of \"Flare\": 1 of 2 triangles has a corner past its 2 vertices and is left out",
         {0, 1, 1}, 1},
        {"collision", [](HodBuilder& b) { test::Cold(b, "Root", 9, 18, {0, 1, 2, -1, 0, 1, 3, 3, 3}); },
         "ReadCOLD: TRIS of \"Root\": 2 of 3 triangles have a corner past its 3 vertices and are left out",
         {0, 1, 2}, 2},
        {"bounded part", [&](HodBuilder& b) { test::Bsrm(b, "Front", 6, 12, 22, oneBad); },
         "ReadBSRM: TRIS of \"Front\": 1 of 2 triangles has a corner past its 2 vertices and is left out",
         {0, 1, 1}, 1},
        {"sound collision", [](HodBuilder& b) { test::Cold(b, "Root", 6, 12, {0, 1, 2, 2, 1, 0}); }, "",
         {0, 1, 2, 2, 1, 0}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HodBuilder b;
        c.form(b);
        ReaderHarness h(b);
        const Chunk form = h.Enter();
        size_t dropped = 0;
        std::vector<uint32_t> kept;
        size_t stored = 0;
        // The three readers return different record types, so each branch reduces its record to
        // the same three values: triangles stored, corners kept and triangles dropped.
        if (form.sType == "GLOW") {
            const GlowRecord g = ReadGLOW(h.ctx, form);
            stored = g.triangles.size();
            kept = TableTriangleIndices(g.triangles, g.vertices.size(), dropped);
        } else if (form.sType == "COLD") {
            const ColdRecord cold = ReadCOLD(h.ctx, form);
            stored = cold.TRIS.triangles.size();
            kept = TableTriangleIndices(cold.TRIS.triangles, cold.TRIS.vertices.size(), dropped);
        } else {
            const BsrmRecord bsrm = ReadBSRM(h.ctx, form);
            stored = bsrm.TRIS.triangles.size();
            kept = TableTriangleIndices(bsrm.TRIS.triangles, bsrm.TRIS.vertices.size(), dropped);
            // A separate counter keeps this second table from disturbing the dropped count of the
            // TRIS table, which is checked below. Its 3 triangles give 9 corners, all in range.
            size_t vnrmDropped = 0;  // the VNRM block's zeros name its one vertex
            EXPECT_EQ(TableTriangleIndices(bsrm.VNRM.triangles, bsrm.VNRM.vertices.size(), vnrmDropped).size(), 9u);
            EXPECT_EQ(vnrmDropped, 0u);
        }
        EXPECT_EQ(h.stream.Offset(), form.end);
        // Kept corners are counted in threes: the collision row has 3 stored = 3 / 3 + 2 dropped.
        EXPECT_EQ(stored, kept.size() / 3 + c.dropped);  // the record keeps every triangle
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(dropped, c.dropped);
        // Matches the end of both the singular and the plural wording, so a second report or one
        // for a sound table is caught whatever its numbers are.
        const long lines = std::count_if(h.sink.log.begin(), h.sink.log.end(), [](const std::string& line) {
            return line.find(" left out") != std::string::npos;
        });
        EXPECT_EQ(lines, c.line.empty() ? 0 : 1);
        if (!c.line.empty()) {
            EXPECT_EQ(std::count(h.sink.log.begin(), h.sink.log.end(), c.line), 1);
        }
    }
}

TEST(BoundedParts, FormLogsEveryFieldWithTheDoubleIndexThirds) {
    HodBuilder b;
    test::Bsrm(b, "Part", 11, 24, 32);  // 11 indexes: 4 triangles; 32: 6 SSUB indexes
    ReaderHarness h(b);
    const Chunk form = h.Enter();
    const BsrmRecord r = ReadBSRM(h.ctx, form);
    EXPECT_EQ(h.stream.Offset(), form.end);
    // TRIS.nNumIndexes is logged as the unrounded quotient, 11 / 3, while the record holds the
    // rounded 4 triangles. BBOX.nBBOXLength is logged as stored, 1000, although the box's six
    // floats take 24 bytes: the chunk's 32 less the type and this field.
    const std::vector<std::string> expected = {
        "-------FORM BSRM---------", "sFORM=FORM", "BSRM Length=" + std::to_string(b.Size() - 8), "sBSRM=BSRM",
        "sNRML=NRML", "DESC Length=28", "sDESC=DESC", "nUnknown1=1000", "Name Length=4, Name=Part",
        "Parent Length=4, Parent=Root", "nUnknown2=1",
        "BBOX.sNRML=NRML", "BBOX.nLength=32", "BBOX.sBBOX=BBOX", "BBOX.nBBOXLength=1000", "BBOX.Min=-1 | -1 | -1",
        "BBOX.Max=1 | 1 | 1",
        "BSPH.sNRML=NRML", "BSPH.nLength=24", "BSPH.sBBOX=BSPH", "BSPH.nBSPHLength=16", "BSPH=0 | 0 | 0 | 2",
        "TRIS.sNRML=NRML", "TRIS.nLength=64", "TRIS.sTRISVNRM=TRIS", "TRIS.nNumVertices=2",
        "TRIS.nNumIndexes=3.66666666666667",
        "VNRM.sNRML=NRML", "VNRM.nLength=46", "VNRM.sTRISVNRM=VNRM", "VNRM.nNumVertices=1", "VNRM.nNumIndexes=3",
        "SSUB.sNRML=NRML", "SSUB.nNRMLLength=32", "SSUB.sSSUB=SSUB", "SSUB.nFlags= 1 | 2 | 3", "SSUB.nIndexes=6"};
    EXPECT_EQ(h.sink.log, expected);
    EXPECT_EQ(r.sName, "Part");
    EXPECT_EQ(r.TRIS.triangles.size(), 4u);
    EXPECT_EQ(r.VNRM.triangles.size(), 3u);
    EXPECT_EQ(r.SSUB.indexes.size(), 6u);
}

// The SSUB index count is (length - 20) / 2, rounded half to even: a byte
// it leaves is logged as not read, and a count that rounds up past the
// chunk's bytes fails the form.
TEST(BoundedParts, SsubIndexCountComesFromItsLength) {
    // Worked through: 32 gives 12 / 2 = 6. 21 gives 0.5, which rounds to the even 0 and leaves one
    // byte. 23 gives 1.5, which rounds to 2, and two indexes need 4 bytes where 3 are left. The
    // log shows the quotient before rounding.
    const struct {
        int32_t length;
        size_t indexes;
        const char* logged;  // the SSUB.nIndexes value, or the error
        bool fails;
    } cases[] = {
        {32, 6, "6", false},
        {20, 0, "0", false},
        {21, 0, "0.5", false},  // its last byte is not read
        {23, 2, "SSUB index count=2 records of 2 bytes do not fit in the 3 bytes left", true},
        {19, 0, "reads past the end of its chunk", true},  // shorter than its own fields
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        HodBuilder b;
        test::Bsrm(b, "Part", 3, 6, c.length);
        // SSUB is the last chunk of the form, so its start is found by counting back over its body
        // and its 8 bytes of id and length. The body is taken as at least 20 bytes, even when the
        // stored length is 19.
        const int64_t ssubAt = static_cast<int64_t>(b.Size()) - 8 - std::max(c.length, 20);
        ReaderHarness h(b);
        const Chunk form = h.Enter();
        if (c.fails) {
            const std::string error = ErrorOf([&] { ReadBSRM(h.ctx, form); });
            EXPECT_NE(error.find(c.logged), std::string::npos) << error;
            // A failed read yields no record, so the checks below do not apply.
            continue;
        }
        BsrmRecord r;
        ASSERT_NO_THROW(r = ReadBSRM(h.ctx, form));
        EXPECT_EQ(r.SSUB.indexes.size(), c.indexes);
        // This must be the last line logged, so for length 21 the report of the unread byte comes
        // before it.
        EXPECT_EQ(h.sink.log.back(), std::string("SSUB.nIndexes=") + c.logged);
        const std::string unread = "ReadBSRM: 1 bytes at the end of NRML SSUB at offset " + std::to_string(ssubAt) +
                                   " not read";
        EXPECT_EQ(test::Count(h.sink.log, unread), c.length == 21 ? 1 : 0);
        // Holds for length 21 too: the stream has to move past the unread byte, or the next form
        // would be read from the wrong place.
        EXPECT_EQ(h.stream.Offset(), form.end);
    }
}

// Every glow, collision and bounded part form of a run is kept, in file
// order.
TEST(StructureForms, EveryFormOfARunIsKept) {
    // The lambdas capture nothing, so they convert to plain function pointers. Each names function
    // walks its own table, letting one loop body check three record types.
    const struct {
        const char* banner;
        void (*write)(HodBuilder&, std::string_view);
        std::vector<std::string> (*names)(const StructureTables&);
    } cases[] = {
        {"-------FORM GLOW---------", [](HodBuilder& d, std::string_view n) { test::Glow(d, n); },
         [](const StructureTables& s) {
             std::vector<std::string> out;
             for (const GlowRecord& r : s.GLOW) out.push_back(r.sName);
             return out;
         }},
        {"-------FORM COLD---------", [](HodBuilder& d, std::string_view n) { test::Cold(d, n); },
         [](const StructureTables& s) {
             std::vector<std::string> out;
             for (const ColdRecord& r : s.COLD) out.push_back(r.sName);
             return out;
         }},
        {"-------FORM BSRM---------", [](HodBuilder& d, std::string_view n) { test::Bsrm(d, n); },
         [](const StructureTables& s) {
             std::vector<std::string> out;
             for (const BsrmRecord& r : s.BSRM) out.push_back(r.sName);
             return out;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.banner);
        const DtrmModel m = ModelWithDtrm([&](HodBuilder& d) {
            c.write(d, "First");
            c.write(d, "Second");
        });
        TempDir dir;
        // This goes through a whole model load instead of calling a reader directly, because what
        // is tested is the run: a second form must neither end it nor replace the first record.
        const test::Loaded l = test::LoadFixture(m.b, dir);
        ASSERT_TRUE(l.outcome.completed) << l.outcome.error;
        EXPECT_EQ(test::Count(l.sink.log, c.banner), 2);
        EXPECT_EQ(c.names(l.outcome.model->structure), (std::vector<std::string>{"First", "Second"}));
    }
}

// Sizes add up bit by bit. Position 16, colour 4, tangent and binormal 24 make 44 for 0x6005. 0x7
// is position and colour plus a normal of 16, giving 36. 0x1B is position and normal plus 8 for
// texture coordinates, giving 40. An unknown bit makes the whole size -1, since a guessed size
// would misplace every later vertex.
TEST(BackgroundMesh, VertexSizeFollowsTheFormatBits) {
    const struct {
        int32_t format;
        int64_t size;
    } cases[] = {
        {0x6005, 44},  // position, colour, tangent, binormal: the backgrounds' format
        {0x1B, 40},    // position, normal, texture coordinates; 0x10 adds nothing
        {0x7, 36},
        {0x10000, -1},  // a bit no background format has
    };
    for (const auto& c : cases) EXPECT_EQ(BackgroundVertexSize(c.format), c.size) << c.format;
}

// A background mesh: one level with one texture group of 0x6005 vertices
// (44 bytes each) and one triangle list.
void BackgroundMesh(HodBuilder& b, int32_t format) {
    b.Typed("NRML", "BMSH", [&](HodBuilder& m) {
        // Written high byte first, unlike the fields after it. The value is logged as stored and
        // does not match the real size of this small chunk.
        m.LongBE(1400);          // nBMSHLength
        m.Long(0).Long(1);       // nLoD, nTextureGroups
        // The vertices below take 44 bytes whatever format is passed, so a mesh meant to be read
        // must use 0x6005. Another format suits a read that fails before the vertices.
        m.Long(0).Long(format);  // nTexture, nUnknown (the vertex format)
        m.Long(2);               // nNumVertices
        for (float x : {5.0f, 6.0f}) {
            m.Floats({x, 0, 0, 1});  // position
            m.Long(-1);              // colour
            m.Zeros(24);             // tangent and binormal
        }
        m.Short(1);                              // nIndexGroups
        m.Short(0x202).Short(0).Long(3);         // a triangle list of three indexes
        // The highest index is 1, which is in range for two vertices and becomes the group's
        // nMaxIndex.
        m.Short(0).Short(1).Short(1);
    });
}

TEST(BackgroundMesh, LevelIsReadWithItsVertexSize) {
    HodBuilder b;
    BackgroundMesh(b, 0x6005);
    ReaderHarness h(b);
    const Chunk c = h.Enter();
    const BMSHRecord mesh = ReadBackgroundMesh(h.ctx, c);
    EXPECT_EQ(h.stream.Offset(), c.end);
    // The format is logged in decimal: 24581 is 0x6005. The last line is the one-based position
    // after the chunk.
    EXPECT_EQ(h.sink.log, (std::vector<std::string>{"NRML Length=" + std::to_string(b.Size() - 8),
                                                    "BMSH Length=1400", "LoD=0 | Texture Groups=1",
                                                    "Texture=0 | 24581 | Vertex Indexes=2", "Index Groups=1",
                                                    std::to_string(b.Size() + 1)}));
    ASSERT_EQ(mesh.groups.size(), 1u);
    const TextureGroupRecord& group = mesh.groups[0];
    EXPECT_EQ(group.Vertices.RecordSize(), 44u);
    ASSERT_EQ(group.Vertices.size(), 2u);
    EXPECT_EQ(group.Vertices[1].x, 6.0f);
    ASSERT_EQ(group.indexGroups.size(), 1u);
    EXPECT_EQ(group.indexGroups[0].IndexCount(), 3u);
    EXPECT_EQ(group.nMaxIndex, 1);

    // 0x10005 keeps the known bits 0x5 and adds 0x10000. The reader must refuse it rather than
    // ignore the extra bit and size the vertex from the rest.
    HodBuilder unknown;
    BackgroundMesh(unknown, 0x10005);
    ReaderHarness u(unknown);
    const Chunk uc = u.Enter();
    EXPECT_EQ(ErrorOf([&] { ReadBackgroundMesh(u.ctx, uc); }),
              "the vertex format 0x10005 of a background mesh is not known");
}

// The logged length of 59 is the count (4), the name with its length (4 + 3), the type (4), three
// vectors of 12 and two closing fields of 4.
TEST(BackgroundLights, LiteChunkLogsKeepsAndListsItsLights) {
    HodBuilder b;
    b.Chunk("LITE", [](HodBuilder& c) {
        c.Long(1);                      // nNumLights
        c.Name("sun");                  // sName
        c.Long(2);                      // nType: directional
        c.Floats({-9000, 3000, 0.5f});  // Position
        c.Floats({0.5f, 0.25f, 1});     // Colour
        c.Floats({0.25f, 0.125f, 0});   // SecondColour
        c.Long(0).Long(7);              // nUnknown1, nUnknown2
    });
    ReaderHarness h(b);
    const Chunk c = h.Enter();
    const LiteRecord lite = ReadLITE(h.ctx, c);
    EXPECT_EQ(h.stream.Offset(), c.end);
    EXPECT_EQ(h.sink.log, (std::vector<std::string>{
                              "-------LITE---------", "LITE Length=59, Num Lights=1",
                              "Name=sun, Type=2 (directional)", "Position= -9000 | 3000 | 0.5",
                              "Colour= 0.5 | 0.25 | 1", "Second Colour= 0.25 | 0.125 | 0", "Unknown= 0 | 7"}));
    ASSERT_EQ(lite.lights.size(), 1u);
    const LiteLight& l = lite.lights[0];
    EXPECT_EQ(l.sName, "sun");
    EXPECT_EQ(l.nType, 2);
    EXPECT_EQ(l.Position, (std::array<float, 3>{-9000, 3000, 0.5f}));
    EXPECT_EQ(l.Colour, (std::array<float, 3>{0.5f, 0.25f, 1}));
    EXPECT_EQ(l.SecondColour, (std::array<float, 3>{0.25f, 0.125f, 0}));
    EXPECT_EQ(l.nUnknown2, 7);
    // ReadLITE hands the record back without adding it to the model, and LightRows works from the
    // model, so the test adds it here. A single row then shows that the light is listed once.
    h.model.lights.push_back(lite);
    const std::vector<LightRow> rows = LightRows(h.model);
    ASSERT_EQ(rows.size(), 1u);
    const LightRow& row = rows[0];
    EXPECT_EQ(row.name, "sun");
    EXPECT_EQ(row.kind, "directional");
    // Rows join their numbers with commas, while the log uses bars, so the two formats are checked
    // separately.
    EXPECT_EQ(row.position, "-9000, 3000, 0.5");
    EXPECT_EQ(row.colour, "0.5, 0.25, 1");

    EXPECT_EQ(LightKindText(0), "ambient");
    // A type without a name of its own falls back to its number instead of failing.
    EXPECT_EQ(LightKindText(5), "kind 5");
}

}  // namespace
}  // namespace tessary
