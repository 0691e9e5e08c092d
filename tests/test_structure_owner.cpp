// The owner form, read last.

#include <gtest/gtest.h>

#include "readers/ReadINFO.h"
#include "tests/TestSupport.h"
#include "tests/test_structure_fixtures.h"

namespace tessary {
namespace {

using test::HodBuilder;
using test::ReaderHarness;

TEST(Owner, WellFormedFormEndsAfterTheName) {
    HodBuilder b;
    test::Info(b, std::string("Relic\0\0\0\0", 9));  // trailing zero bytes are dropped
    ReaderHarness h(b);
    ReadINFO(h.ctx);
    EXPECT_EQ(h.stream.Position(), 1 + 33);
    EXPECT_TRUE(h.stream.AtEnd());
    const std::vector<std::string> expected = {"-------FORM INFO---------", "sFORM=FORM", "sFORM Length=25",
                                               "sINFO=INFO", "sOWNR=OWNR", "nOWNRLength=13",
                                               "nNameLength=9", "sName=Relic"};
    EXPECT_EQ(h.sink.log, expected);
}

TEST(Owner, WarningsBeforeTheOwnerAreLoggedAndTheOwnerStillRead) {
    HodBuilder b;
    b.Typed("FORM", "INFO", [](HodBuilder& f) {
        f.Chunk("WARN", [](HodBuilder& w) { w.Name("Joint0_mesh has a radius of 5000001\n"); });
        f.Chunk("WARN", [](HodBuilder& w) { w.Name("second"); });
        f.Chunk("OWNR", [](HodBuilder& o) { o.Name("Administrator"); });
    });
    ReaderHarness h(b);
    ReadINFO(h.ctx);
    EXPECT_TRUE(h.stream.AtEnd());
    const std::vector<std::string> expected = {
        "-------FORM INFO---------", "sFORM=FORM", "sFORM Length=" + std::to_string(b.Size() - 8), "sINFO=INFO",
        "WARN=Joint0_mesh has a radius of 5000001\n", "WARN=second", "sOWNR=OWNR", "nOWNRLength=17",
        "nNameLength=13", "sName=Administrator"};
    EXPECT_EQ(h.sink.log, expected);
    EXPECT_EQ(h.tables.structure.INFO.warnings.size(), 2u);
    EXPECT_EQ(h.tables.structure.INFO.sName, "Administrator");
}

TEST(Owner, NameOfFortyThousandBytesHasNoSixteenBitLimit) {
    HodBuilder b;
    test::Info(b, std::string(40000, 'x'));
    ReaderHarness h(b);
    ASSERT_NO_THROW(ReadINFO(h.ctx));
    EXPECT_EQ(h.tables.structure.INFO.sName.size(), 40000u);
    EXPECT_TRUE(h.stream.AtEnd());
}

// A name that the file cuts short is read to the end of the file and the
// log says so; a name count from foreign bytes reads no further either.
TEST(Owner, NameCutByTheEndOfTheFileIsReadToTheEnd) {
    const struct {
        int32_t count;
        const char* bytes;
        const char* note;
    } cases[] = {
        {8, "Boss", "sName: the file ends after 4 of its 8 bytes"},
        {0x7fffffff, "Boss", "sName: the file ends after 4 of its 2147483647 bytes"},
        {-3, "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        HodBuilder b;
        b.Id("FORM").LongBE(20).Id("INFO").Id("OWNR").LongBE(12).Long(c.count).Raw(c.bytes);
        ReaderHarness h(b);
        ASSERT_NO_THROW(ReadINFO(h.ctx));
        EXPECT_EQ(h.stream.Position(), static_cast<int64_t>(b.Size()) + 1);
        const auto& log = h.sink.log;
        if (c.note) {
            ASSERT_EQ(log.size(), 9u);
            EXPECT_EQ(log[7], std::string("sName=") + c.bytes);
            EXPECT_EQ(log[8], c.note);
        } else {
            ASSERT_EQ(log.size(), 8u);
            EXPECT_EQ(log[7], "sName=");
        }
    }
}

}  // namespace
}  // namespace tessary
