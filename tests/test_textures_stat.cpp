/*
 * Tests the reading of material chunks, both the normal kind inside NRML and the elite kind, into
 * the tables that textures later take their type names from. Most tests build chunks with a
 * HodBuilder, run ReadSTAT through a ReaderHarness and compare the log, the records and the
 * texture-name list; the last loads a whole file to see a failure reported by the walk. The two
 * kinds share one counter, and the name list is carried from one material to the next, so the
 * order of the chunks affects the results.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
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

// Call it right after the chunk is added and before the next one, because it measures up to the
// builder's present end. The 8 bytes taken off are the outer id and length words, so the STAT word
// inside NRML counts towards the length.
std::string StatLength(const HodBuilder& b, size_t chunkStart) {
    return "STAT Length=" + std::to_string(b.Size() - chunkStart - 8);
}

// Reads the material chunks laid end to end in the harness's bytes, one
// ReadSTAT each, into `h.model.materials`; each read ends at its chunk's end.
void ReadMaterialChunks(ReaderHarness& h) {
    for (int64_t at = 0; at < h.stream.Size();) {
        const Chunk c = h.Enter(at);
        ReadSTAT(h.ctx, c, h.model.materials);
        EXPECT_EQ(h.stream.Offset(), c.end) << "the read of the chunk at " << at << " ends at its end";
        // The next read starts from the chunk's stated end, not from where the reader stopped, so
        // one bad read does not make the chunks after it fail too.
        at = c.end;
    }
}

// Keeps the log's order, and leaves out lines such as "No. Layers: 2", where the word is not at
// the start.
std::vector<std::string> LayerLines(const std::vector<std::string>& log) {
    std::vector<std::string> out;
    for (const std::string& line : log)
        if (line.rfind("Layer ", 0) == 0) out.push_back(line);
    return out;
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

    ReaderHarness h(b);
    ReadMaterialChunks(h);

    const std::vector<std::string> expected = {
        "NRML1", hullLength, "Name: Hull, Type: ship", "No. Layers: 2",
        "Layer 1: 5 | 4 | 0 | $diffuse", "Layer 2: 5 | 4 | 1 | $glow",
        "NRML2", badgeLength, "Name: Badge, Type: badge", "No. Layers: 2",
        "Layer 1: 1 | 2 | 1 | $team", "Layer 2: 1 | 2 | 5 | $stripe"};
    EXPECT_EQ(h.sink.log, expected);
    const MaterialTables& mt = h.model.materials;
    // After Hull the list is $diffuse, $glow. Badge replaces entry 1 with $team, then number 5
    // grows the list to six entries, with 2 to 4 left empty.
    const std::vector<std::string> names = {"$diffuse", "$team", "", "", "", "$stripe"};
    EXPECT_EQ(mt.textureNames, names);
    EXPECT_EQ(mt.nNumMaterials, 2);
    ASSERT_EQ(mt.materials.size(), 2u);
    // The name was written with two zero bytes after it and a stored length of 7; the record keeps
    // only the text before them.
    EXPECT_EQ(mt.materials[1].sName, "Badge");
    EXPECT_EQ(mt.materials[1].layers.size(), 2u);
}

// A material's layers hold either a texture number (nUnknown1, nUnknown2,
// number, name) or, in effect files such as zzz_blackhole.hod, a value of
// nUnknown2 bytes in its place. The reader takes the layout that ends exactly
// at the chunk's end, texture numbers first.
TEST(ReadSTAT, LayersAreReadInTheLayoutThatFillsTheChunk) {
    const auto texture = [](HodBuilder& c, int32_t index, const std::string& name) {
        c.Long(5).Long(4).Long(index).Name(name);
    };
    // The second word is the size of the values in bytes, so four floats write 16. It has to agree
    // with the floats that follow, or the name would be looked for in the wrong place.
    const auto values = [](HodBuilder& c, std::initializer_list<float> v, const std::string& name) {
        c.Long(4).Long(static_cast<int32_t>(v.size() * 4)).Floats(v).Name(name);
    };
    // In the case of four zero floats, a read as texture numbers succeeds but ends early: it takes
    // 4, 16, number 0 and an empty name, 16 of the layer's 33 bytes. Filling the chunk is
    // therefore the test of a layout, not the lack of an error. A list of one empty name means
    // that no texture number was taken, not even by a layout that was tried and dropped.
    struct Case {
        const char* what;
        int32_t declared;
        std::function<void(HodBuilder&)> layers;
        std::vector<std::string> lines;  // the "Layer" lines
        std::vector<std::string> names;  // the texture-name list after the read
        int64_t left;                    // bytes the reader leaves at the chunk's end
        const char* error;               // part of the error; empty when the read succeeds
    } cases[] = {
        {"texture numbers", 2,
         [&](HodBuilder& c) {
             texture(c, 0, "$diffuse");
             texture(c, 1, "$glow");
         },
         {"Layer 1: 5 | 4 | 0 | $diffuse", "Layer 2: 5 | 4 | 1 | $glow"}, {"$diffuse", "$glow"}, 0, ""},
        {"values of four floats, which read as texture numbers fail", 2,
         [&](HodBuilder& c) {
             values(c, {1, 1, 1, 1}, "$diffuse");
             values(c, {0.5f, 0.25f, 0, 1}, "$glow");
         },
         {"Layer 1: 4 | 16 | 1 | 1 | 1 | 1 | $diffuse", "Layer 2: 4 | 16 | 0.5 | 0.25 | 0 | 1 | $glow"}, {""}, 0,
         ""},
        {"values that read as a texture number stop short of the chunk's end", 1,
         [&](HodBuilder& c) { values(c, {0, 0, 0, 0}, "$glow"); }, {"Layer 1: 4 | 16 | 0 | 0 | 0 | 0 | $glow"}, {""},
         0, ""},
        {"a value layer, then a texture layer (nUnknown2 = 4)", 2,
         [&](HodBuilder& c) {
             values(c, {1, 0, 0, 1}, "$colour");
             // This layer's texture number must still be taken as a number after a value layer, so
             // the name list grows to three entries with $glow in the last.
             texture(c, 2, "$glow");
         },
         {"Layer 1: 4 | 16 | 1 | 0 | 0 | 1 | $colour", "Layer 2: 5 | 4 | 2 | $glow"}, {"", "", "$glow"}, 0, ""},
        {"texture numbers with bytes after them: neither layout fills", 1,
         [&](HodBuilder& c) {
             texture(c, 0, "$diffuse");
             c.Zeros(4);
         },
         {"Layer 1: 5 | 4 | 0 | $diffuse"}, {"$diffuse"}, 4, ""},
        {"texture layers that the chunk's end cuts after a first word", 3,
         [&](HodBuilder& c) {
             texture(c, 0, "$diffuse");
             // Three layers are declared, but after this word the chunk is over. The reader shows
             // the part it has as "Layer 2: 7" and ends without an error.
             c.Long(7);
         },
         {"Layer 1: 5 | 4 | 0 | $diffuse", "Layer 2: 7"}, {"$diffuse"}, 0, ""},
        {"value layers that the chunk's end cuts after a first word", 3,
         [&](HodBuilder& c) {
             values(c, {1, 1, 1, 1}, "$diffuse");
             c.Long(7);
         },
         {"Layer 1: 4 | 16 | 1 | 1 | 1 | 1 | $diffuse", "Layer 2: 7"}, {""}, 0, ""},
        {"values with bytes after them: the texture numbers' error", 1,
         [&](HodBuilder& c) {
             values(c, {1, 1, 1, 1}, "$diffuse");
             // The four extra bytes keep the value layout from filling the chunk, so the texture
             // layout's error is the one reported. Its number is the first float: 1.0 has the bits
             // 0x3F800000, which is 1065353216 as an integer.
             c.Zeros(4);
         },
         {}, {""}, -1, "overflow: nTextureIndex=1065353216"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HodBuilder b;
        b.Typed("NRML", "STAT", [&](HodBuilder& s) {
            s.Long(0).Name("fx").Name("ship").Long(c.declared);
            c.layers(s);
        });
        ReaderHarness h(b);
        // The chunk is read directly because ReadMaterialChunks expects each read to end at the
        // chunk's end, and one case here leaves 4 bytes on purpose.
        const Chunk chunk = h.Enter();
        std::string error;
        try {
            ReadSTAT(h.ctx, chunk, h.model.materials);
        } catch (const HodError& e) {
            error = e.what();
        }
        // The bytes left are compared only when the read succeeds; the -1 in the failing case is
        // just a filler. The lines and names below are checked either way.
        if (*c.error) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        } else {
            EXPECT_EQ(error, "");
            EXPECT_EQ(h.stream.Remaining(), c.left);
        }
        EXPECT_EQ(LayerLines(h.sink.log), c.lines);
        EXPECT_EQ(h.model.materials.textureNames, c.names);
    }
}

TEST(ReadSTAT, ValueLayersKeepTheirValues) {
    HodBuilder b;
    b.Typed("NRML", "STAT", [](HodBuilder& c) {
        c.Long(0).Name("hw2Shader").Name("ship").Long(1);
        c.Long(4).Long(16).Floats({0.5f, 0.25f, 0, 1}).Name("$diffuse");
    });
    ReaderHarness h(b);
    ReadMaterialChunks(h);
    ASSERT_EQ(h.model.materials.materials.size(), 1u);
    const std::vector<STATLayer>& layers = h.model.materials.materials[0].layers;
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_FALSE(layers[0].hasTexture);
    EXPECT_EQ(layers[0].values, (std::vector<float>{0.5f, 0.25f, 0, 1}));
    EXPECT_EQ(layers[0].sName, "$diffuse");
}

// An elite chunk: name, type, element count, then the elements as raw bytes.
void AddElite(HodBuilder& b, int32_t n, size_t elementBytes) {
    b.Chunk("STAT", [&](HodBuilder& c) {
        c.Name("Elite").Name("shader");
        c.Long(n);
        // The elements are all zeros, as only their total size matters. It is passed apart from
        // `n`, so a test can pair a count with any number of bytes.
        c.Zeros(elementBytes);
    });
}

TEST(ReadSTAT, EliteElementsSplitByTheirCount) {
    struct Case {
        int32_t n;
        size_t shortCount;
        size_t longCount;
    } cases[] = {
        {1, 1, 0},  // one element is a single short one
        {6, 1, 5},
        {7, 1, 6},
        {9, 3, 6},
        {10, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        HodBuilder b;
        // Short elements take 12 bytes and long ones 24. A count of 9 splits into 3 short and 6
        // long, so 36 + 144 = 180 bytes.
        AddElite(b, c.n, c.shortCount * 12 + c.longCount * 24);
        ReaderHarness h(b);
        ReadMaterialChunks(h);  // the elements fill the chunk exactly
        const std::vector<std::string> expected = {"----Elite STAT----", "Name=Elite, Type=shader",
                                                   "Num Elements=" + std::to_string(c.n)};
        EXPECT_EQ(h.sink.log, expected);
        ASSERT_EQ(h.model.materials.elite.size(), 1u);
        const EliteSTATRecord& e = h.model.materials.elite[0];
        EXPECT_EQ(e.shortElements.size(), c.shortCount);
        // The sixth long element exists only when the split gives six, so for the counts 6 and 10,
        // with five long ones, it stays empty.
        EXPECT_EQ(e.longElement6.size(), c.longCount == 6 ? 24u : 0u);
        EXPECT_EQ(h.model.materials.nNumMaterials, 1);
    }
}

TEST(ReadSTAT, EliteCountsWithoutALayoutAreRefused) {
    // The most negative counts once overflowed the arithmetic that sizes the short elements.
    for (int32_t n : {0, 2, 3, 4, 5, -1, INT32_MIN, INT32_MIN + 3}) {
        SCOPED_TRACE(n);
        HodBuilder b;
        // With 200 bytes there is data enough for these small counts, so the refusal has to come
        // from the count and not from a short chunk.
        AddElite(b, n, 200);
        ReaderHarness h(b);
        const Chunk c = h.Enter();
        try {
            ReadSTAT(h.ctx, c, h.model.materials);
            // FAIL returns from the test instead of throwing, so the catch below cannot swallow
            // it.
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
    ReaderHarness h(b);
    ReadMaterialChunks(h);
    ASSERT_GE(h.sink.log.size(), 4u);
    // The elite chunk logs three lines, so entry 3 is the first of the normal material. It is
    // numbered 2 because the elite one before it already took 1.
    EXPECT_EQ(h.sink.log[3], "NRML2");
    const MaterialTables& mt = h.model.materials;
    EXPECT_EQ(mt.nNumMaterials, 3);
    // Each table is grown only up to its own latest material, with blank entries at the numbers
    // the other kind took. Index i therefore means material i + 1 in both, and a reader of either
    // table must expect blanks.
    ASSERT_EQ(mt.materials.size(), 2u);
    EXPECT_TRUE(mt.materials[0].sNRML.empty());  // entry 1 is the elite chunk's
    EXPECT_EQ(mt.materials[1].sName, "Hull");
    ASSERT_EQ(mt.elite.size(), 3u);
    EXPECT_TRUE(mt.elite[1].sSTAT.empty());
    EXPECT_EQ(mt.elite[2].nNumElements, 6);
}

TEST(ReadSTAT, TextureNumbersThatNameNoTextureAreRefused) {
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
        // The bad number stands in the second layer, so the test can show that what the first
        // layer logged and named stays after the throw.
        AddSTAT(b, "Hull", "ship", {{5, 4, 0, "$diffuse"}, {5, 4, c.index, "$glow"}});
        ReaderHarness h(b);
        const Chunk chunk = h.Enter();
        try {
            ReadSTAT(h.ctx, chunk, h.model.materials);
            FAIL() << "no error";
        } catch (const HodError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            EXPECT_STREQ(h.ctx.reader, "ReadSTAT");
        }
        // The layer before it is shown and names its texture; the bad one neither.
        EXPECT_EQ(LayerLines(h.sink.log), std::vector<std::string>{"Layer 1: 5 | 4 | 0 | $diffuse"});
        EXPECT_EQ(h.model.materials.textureNames, std::vector<std::string>{"$diffuse"});
    }
}

// A material that cannot be read is reported where it stands; the walk goes
// on with the next chunk, and the textures still take the names read.
TEST(ReadSTAT, FailedMaterialIsReportedAndTheWalkGoesOn) {
    HodBuilder b;
    b.Start();
    AddSTAT(b, "Hull", "ship", {{5, 4, 0, "$diffuse"}});
    int64_t failAt = 0;
    b.Typed("NRML", "STAT", [&](HodBuilder& c) {
        c.Long(0).Name("Badge").Name("badge").Long(2);
        c.Long(5).Long(4).Long(1).Name("$glow");
        c.Long(5).Long(4).Long(-1);
        // Taken inside the chunk, this is an offset from the start of the file, which is how the
        // report gives it.
        failAt = static_cast<int64_t>(c.Size());  // the error's offset: after the bad number
        c.Name("$bad");
    });
    test::AddSmallDXT5(b, "x/a.abc[0]");
    test::AddSmallDXT5(b, "x/b.abc[0]");
    test::EndModel(b);
    test::TempDir dir;
    const test::Loaded l = test::LoadFixture(b, dir);

    const std::string report = "ReadSTAT failed at offset " + std::to_string(failAt) + ": nTextureIndex=-1 is negative";
    EXPECT_EQ(l.outcome.end, LoadEnd::Failed);
    EXPECT_EQ(l.outcome.error, report);
    // The walk reaches the end of the file, but the failure decides how the load is summed up: the
    // last line repeats the report where a complete load has "EOF".
    EXPECT_EQ(l.sink.log.back(), "Not read completely: " + report);
    const auto at = std::find(l.sink.log.begin(), l.sink.log.end(), report);
    ASSERT_NE(at, l.sink.log.end());
    EXPECT_EQ(at[-1], "Layer 1: 5 | 4 | 1 | $glow");
    // The length 46 is 14 for the name, 8 for type and level count, 8 for the size words and 16 of
    // data.
    EXPECT_EQ(at[1], "LMIP Length=46");  // the next chunk, read after it
    ASSERT_EQ(l.shown.textures.size(), 2u);
    EXPECT_EQ(l.shown.textures[0].type, "$diffuse");
    // $glow comes from the first layer of the material that failed: names taken before the error
    // stay in the list.
    EXPECT_EQ(l.shown.textures[1].type, "$glow");
    // The failed material is counted as well, so the numbers of any materials after it would not
    // shift.
    EXPECT_EQ(l.outcome.model->materials.nNumMaterials, 2);
}

}  // namespace
}  // namespace tessary
