#include <gtest/gtest.h>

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
}

}  // namespace
}  // namespace tessary
