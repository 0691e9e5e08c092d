#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/HodStream.h"
#include "tests/HodBuilder.h"

namespace tessary {
namespace {

using test::HodBuilder;

HodStream StreamOf(const HodBuilder& b) { return HodStream(b.Bytes()); }

TEST(HodStream, ReadsFieldsInBothByteOrders) {
    HodBuilder b;
    b.Raw(std::string("\x00\x00\x00\x08", 4)).Long(8).Short(-2).Float(0.5f).Byte(200).Id("NRML");
    HodStream s = StreamOf(b);
    EXPECT_EQ(s.Position(), 1);
    EXPECT_EQ(s.ReadLongBE(), 8);  // 00 00 00 08 is 8, not 134217728
    EXPECT_EQ(s.ReadLong(), 8);
    EXPECT_EQ(s.ReadInteger(), -2);
    EXPECT_EQ(s.ReadSingle(), 0.5f);
    EXPECT_EQ(s.ReadByte(), 200);
    EXPECT_EQ(s.ReadId(), "NRML");
    EXPECT_EQ(s.Position(), 20);
    EXPECT_TRUE(s.AtEnd());
}

TEST(HodStream, SwapLongReversesTheBytes) {
    EXPECT_EQ(SwapLong(0x78563412), 0x12345678);
    EXPECT_EQ(SwapLong(static_cast<int32_t>(0x080000FFu)), static_cast<int32_t>(0xFF000008u));
}

TEST(HodStream, TextRuleDropsZeroBytes) {
    struct Case {
        std::string bytes;
        std::string text;
        int64_t consumed;
    } cases[] = {
        {std::string("\x06\0\0\0" "Ab\0c\0\0", 10), "Abc", 10},
        {std::string("\0\0\0\0", 4), "", 4},
        {std::string("\xFF\xFF\xFF\xFF" "xy", 6), "", 4},  // a negative count reads nothing
    };
    for (const Case& c : cases) {
        HodBuilder b;
        b.Raw(c.bytes);
        HodStream s = StreamOf(b);
        EXPECT_EQ(s.ReadCountedName(), c.text);
        EXPECT_EQ(s.Offset(), c.consumed);
    }
}

TEST(HodStream, CountAbove32767OverflowsTheSixteenBitCounter) {
    HodBuilder b;
    b.Long(32768).Zeros(40000);
    HodStream s = StreamOf(b);
    try {
        s.ReadCountedName();
        FAIL() << "no overflow";
    } catch (const HodError& e) {
        EXPECT_NE(std::string(e.what()).find("overflow"), std::string::npos);
    }
}

TEST(HodStream, LookAheadAtTheEndIsAMismatchAndStepsBackWhole) {
    HodBuilder b;
    b.Zeros(10).Raw("NRMLxxxxVER");  // the last 11 bytes hold no whole typed header
    HodStream s = StreamOf(b);
    s.Seek(11);
    const TypedHeader h = s.PeekReadTypedHeader();
    EXPECT_NE(h.sId, "NRML");
    EXPECT_EQ(s.Position(), 23);  // moved by what was asked for
    s.StepBack(12);
    EXPECT_EQ(s.Position(), 11);
}

TEST(HodStream, PayloadReadPastTheEndFailsWithItsOffset) {
    HodBuilder b;
    b.Long(1).Short(2);
    HodStream s = StreamOf(b);
    s.ReadLong();
    try {
        s.ReadLong();
        FAIL() << "read past the end";
    } catch (const HodError& e) {
        EXPECT_STREQ(e.what(), "unexpected end of file");
        EXPECT_EQ(e.offset(), 4);
    }
    EXPECT_EQ(s.Offset(), 4);  // a failed read consumes nothing
}

TEST(HodStream, IdsCompareExactly) {
    HodBuilder b;
    b.Id("nrml");
    HodStream s = StreamOf(b);
    EXPECT_NE(s.ReadId(), "NRML");
}

TEST(HodStream, RecordCountsMustFitInWhatIsLeft) {
    HodBuilder b;
    b.Zeros(80);
    HodStream s = StreamOf(b);
    EXPECT_NO_THROW(s.RequireRecords(2, 40, "nNumVertices"));
    EXPECT_THROW(s.RequireRecords(3, 40, "nNumVertices"), HodError);
    EXPECT_THROW(s.RequireRecords(2000000000, 40, "nNumVertices"), HodError);
    EXPECT_NO_THROW(s.RequireRecords(-5, 40, "nNumVertices"));

    // Inside a chunk only the chunk's bytes count, not the rest of the file.
    s.Seek(11);
    s.SetLimit(50);
    EXPECT_NO_THROW(s.RequireRecords(1, 40, "nNumVertices"));
    try {
        s.RequireRecords(2, 40, "nNumVertices");
        FAIL() << "two records fit in a chunk of 40 bytes";
    } catch (const HodError& e) {
        EXPECT_STREQ(e.what(), "nNumVertices=2 records of 40 bytes do not fit in the 40 bytes left");
        EXPECT_EQ(e.offset(), 10);
    }
}

// A reader sees only its chunk: a read past the limit fails and names the
// chunk's end, unless the chunk runs to the end of the file.
TEST(HodStream, ReadsStopAtTheLimit) {
    HodBuilder b;
    b.Long(1).Long(2).Long(3).Short(4);  // 14 bytes
    HodStream s = StreamOf(b);
    EXPECT_EQ(s.Limit(), 14);  // a new stream reads to the end of the file

    s.SetLimit(6);
    EXPECT_EQ(s.ReadLong(), 1);
    EXPECT_EQ(s.Remaining(), 2);
    // A look-ahead past the limit matches nothing, though the bytes are there.
    EXPECT_TRUE(s.PeekReadId().empty());
    EXPECT_EQ(s.Position(), 9);
    s.StepBack(4);
    try {
        s.ReadLong();
        FAIL() << "read past the limit";
    } catch (const HodError& e) {
        EXPECT_STREQ(e.what(), "reads past the end of its chunk at offset 6");
        EXPECT_EQ(e.offset(), 4);
    }
    EXPECT_EQ(s.Offset(), 4);  // nothing consumed
    EXPECT_EQ(s.ReadInteger(), 2);
    EXPECT_TRUE(s.AtEnd());

    // A limit is clipped to the file; reading past it is the end of the file.
    s.SetLimit(1000);
    EXPECT_EQ(s.Limit(), 14);
    s.Seek(9);
    EXPECT_EQ(s.ReadLong(), 3);
    try {
        s.ReadLong();
        FAIL() << "read past the end of the file";
    } catch (const HodError& e) {
        EXPECT_STREQ(e.what(), "unexpected end of file");
        EXPECT_EQ(e.offset(), 12);
    }
    s.SetLimit(-3);
    EXPECT_EQ(s.Limit(), 0);
    EXPECT_TRUE(s.AtEnd());
}

// Chunk headers are read at an offset, whatever the limit: big-endian length,
// a type id for FORM and NRML, the end as the length says.
TEST(HodStream, ChunkAtReadsTheHeaderAtAnOffset) {
    struct Case {
        const char* what;
        HodBuilder::Body bytes;
        int64_t offset;
        bool found;
        std::string name;
        int32_t length;
        int64_t payload, end;
    } cases[] = {
        {"plain chunk", [](HodBuilder& b) { b.Id("LMIP").LongBE(4).Raw("abcd"); }, 0, true, "LMIP", 4, 8, 12},
        {"typed chunk after 2 bytes", [](HodBuilder& b) { b.Raw("xx").Id("FORM").LongBE(4).Id("DTRM"); }, 2, true,
         "FORM DTRM", 4, 14, 14},
        {"NRML is typed too", [](HodBuilder& b) { b.Id("NRML").LongBE(6).Id("MULT").Raw("ab"); }, 0, true,
         "NRML MULT", 6, 12, 14},
        // The end may lie past the file's end: the file cuts the chunk.
        {"chunk longer than the file", [](HodBuilder& b) { b.Id("BURN").LongBE(256).Raw("ab"); }, 0, true, "BURN",
         256, 8, 264},
        {"header cut by the file's end", [](HodBuilder& b) { b.Id("LMIP").Zeros(3); }, 0, false, "", 0, 0, 0},
        {"type id cut by the file's end", [](HodBuilder& b) { b.Id("FORM").LongBE(4).Raw("DTR"); }, 0, false, "", 0,
         0, 0},
        {"typed length too short for the type", [](HodBuilder& b) { b.Id("FORM").LongBE(3).Id("DTRM"); }, 0, false,
         "", 0, 0, 0},
        {"offset past the end", [](HodBuilder& b) { b.Id("LMIP").LongBE(0); }, 9, false, "", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HodBuilder b;
        c.bytes(b);
        HodStream s = StreamOf(b);
        s.SetLimit(1);  // the limit of a reader does not hide the headers after it
        const std::optional<Chunk> chunk = s.ChunkAt(c.offset);
        ASSERT_EQ(chunk.has_value(), c.found);
        if (!c.found) continue;
        EXPECT_EQ(chunk->Name(), c.name);
        EXPECT_EQ(chunk->Length(), c.length);
        EXPECT_EQ(chunk->start, c.offset);
        EXPECT_EQ(chunk->Payload(), c.payload);
        EXPECT_EQ(chunk->end, c.end);
    }
}

}  // namespace
}  // namespace tessary
