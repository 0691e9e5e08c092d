// The owner form, read last, and how a model's file ends after it.

#include <gtest/gtest.h>

#include "readers/ReadINFO.h"
#include "tests/TestSupport.h"
#include "tests/test_structure_fixtures.h"

namespace tessary {
namespace {

using test::HodBuilder;
using test::ReaderHarness;
using test::TempDir;

// The bytes add up by hand: 12 for the form's head, 8 for the head of OWNR, 4 for the name count
// and 9 for the name make 33. Each logged length leaves out the 8 bytes of its own id and length,
// so the form gives 25 and OWNR 13.
TEST(Owner, WellFormedFormEndsAfterTheName) {
    HodBuilder b;
    // The explicit count of 9 keeps the four zeros in the string; built from the bare literal it
    // would stop at "Relic" and nothing would be left to trim.
    test::Info(b, std::string("Relic\0\0\0\0", 9));  // trailing zero bytes are dropped
    ReaderHarness h(b);
    const Chunk form = h.Enter();
    const InfoRecord info = ReadINFO(h.ctx, form);
    EXPECT_EQ(h.stream.Offset(), 33);
    EXPECT_TRUE(h.stream.AtEnd());
    const std::vector<std::string> expected = {"-------FORM INFO---------", "sFORM=FORM", "sFORM Length=25",
                                               "sINFO=INFO", "sOWNR=OWNR", "nOWNRLength=13",
                                               "nNameLength=9", "sName=Relic"};
    EXPECT_EQ(h.sink.log, expected);
    EXPECT_EQ(info.sOWNR, "OWNR");
    // The count stays as stored, zeros included, while the name beside it is trimmed to 5
    // characters.
    EXPECT_EQ(info.nNameLength, 9);
    EXPECT_EQ(info.sName, "Relic");
    EXPECT_TRUE(info.warnings.empty());
}

// ReadINFO has to pass any number of WARN chunks before it meets OWNR. Their texts are kept and
// logged in file order, a closing line break included.
TEST(Owner, WarningsBeforeTheOwnerAreLoggedAndTheOwnerStillRead) {
    HodBuilder b;
    b.Typed("FORM", "INFO", [](HodBuilder& f) {
        f.Chunk("WARN", [](HodBuilder& w) { w.Name("Joint0_mesh has a radius of 5000001\n"); });
        f.Chunk("WARN", [](HodBuilder& w) { w.Name("second"); });
        f.Chunk("OWNR", [](HodBuilder& o) { o.Name("Administrator"); });
    });
    ReaderHarness h(b);
    const Chunk form = h.Enter();
    const InfoRecord info = ReadINFO(h.ctx, form);
    EXPECT_TRUE(h.stream.AtEnd());
    // The form's length is taken from the built size, so rewording a warning doesn't break it. The
    // owner's numbers are fixed: 13 letters plus the 4-byte count give 17.
    const std::vector<std::string> expected = {
        "-------FORM INFO---------", "sFORM=FORM", "sFORM Length=" + std::to_string(b.Size() - 8), "sINFO=INFO",
        "WARN=Joint0_mesh has a radius of 5000001\n", "WARN=second", "sOWNR=OWNR", "nOWNRLength=17",
        "nNameLength=13", "sName=Administrator"};
    EXPECT_EQ(h.sink.log, expected);
    EXPECT_EQ(info.warnings, (std::vector<std::string>{"Joint0_mesh has a radius of 5000001\n", "second"}));
    EXPECT_EQ(info.sName, "Administrator");
}

// 40000 is above 32767, the largest signed 16-bit value, so a count narrowed to that type would
// turn negative and lose the name.
TEST(Owner, NameOfFortyThousandBytesHasNoSixteenBitLimit) {
    HodBuilder b;
    test::Info(b, std::string(40000, 'x'));
    ReaderHarness h(b);
    const Chunk form = h.Enter();
    InfoRecord info;
    ASSERT_NO_THROW(info = ReadINFO(h.ctx, form));
    EXPECT_EQ(info.sName.size(), 40000u);
    EXPECT_TRUE(h.stream.AtEnd());
}

// A name that the file or its chunk cuts short is read up to that end and
// the log says which; a name count from foreign bytes reads no further, and
// a negative one reads nothing.
TEST(Owner, NameCutShortIsReadToWhereItsBytesEnd) {
    // The first three forms are written by hand, since the builder's own nesting would fill in
    // lengths that match the bytes. In the first, OWNR claims 12 bytes, a count and 8 letters, but
    // the file stops after 4 letters. The note must then blame the file and not the chunk.
    const struct {
        const char* name;
        HodBuilder::Body form;  // FORM INFO as written
        const char* read;       // the name read
        const char* note;       // the line after "sName="
        int64_t unread;         // bytes of the form after the owner chunk
    } cases[] = {
        {"the file ends inside the name",
         [](HodBuilder& b) { b.Id("FORM").LongBE(20).Id("INFO").Id("OWNR").LongBE(12).Long(8).Raw("Boss"); }, "Boss",
         "sName: the file ends after 4 of its 8 bytes", 0},
        {"a count from foreign bytes",
         [](HodBuilder& b) { b.Id("FORM").LongBE(20).Id("INFO").Id("OWNR").LongBE(12).Long(0x7fffffff).Raw("Boss"); },
         "Boss", "sName: the file ends after 4 of its 2147483647 bytes", 0},
        {"a negative count", [](HodBuilder& b) { b.Id("FORM").LongBE(20).Id("INFO").Id("OWNR").LongBE(12).Long(-3); },
         "", nullptr, 0},
        {"an owner chunk shorter than its name",
         [](HodBuilder& b) {
             b.Typed("FORM", "INFO", [](HodBuilder& f) {
                 // OWNR is 6 bytes long here, the count and "Ow", though its count says 5. The
                 // reader must stop at the chunk's end even though the file goes on, which leaves
                 // "ner" unread.
                 f.Chunk("OWNR", [](HodBuilder& o) { o.Long(5).Raw("Ow"); });
                 f.Raw("ner");  // the rest of the name, after the chunk
             });
         },
         "Ow", "sName: its chunk ends after 2 of its 5 bytes", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HodBuilder b;
        c.form(b);
        ReaderHarness h(b);
        const Chunk form = h.Enter();
        InfoRecord info;
        ASSERT_NO_THROW(info = ReadINFO(h.ctx, form));
        // The stream stops where the readable name stops: at the file's end in the first three
        // cases, 3 bytes before it in the last.
        EXPECT_EQ(h.stream.Offset(), static_cast<int64_t>(b.Size()) - c.unread);
        EXPECT_EQ(info.sName, c.read);
        const auto& log = h.sink.log;
        // Eight lines run from the form's banner to "sName="; a ninth comes only when the name was
        // cut. A negative count gives an empty name and no note.
        ASSERT_EQ(log.size(), c.note ? 9u : 8u);
        EXPECT_EQ(log[7], std::string("sName=") + c.read);
        if (c.note) {
            EXPECT_EQ(log[8], c.note);
        }
    }
}

// How a model ends after its hierarchy: with the owner at the file's last
// byte ("EOF"), with bytes after it, cut inside it, or with no owner form.
TEST(OwnerLoad, FileEndsAfterTheOwnerOrSaysWhyNot) {
    enum Tail { kWhole, kByteAfter, kCutInName, kCutInNameLength, kNoInfo };
    const struct {
        const char* name;
        Tail tail;
        LoadEnd end;
        int exitStatus;
        // Surplus bytes when the end is LeftOver, missing bytes when it is CutShort.
        int64_t bytesLeft;
        // The offsets are fixed numbers that follow from the default fixture: FORM INFO starts at
        // 137 and takes 29 bytes, so the whole file is 166 long. A change to that fixture's size
        // moves them.
        std::string report;  // the log's last line; "EOF" when completed
    } cases[] = {
        {"whole", kWhole, LoadEnd::EndOfFile, 0, 0, "EOF"},
        {"one byte after the owner", kByteAfter, LoadEnd::LeftOver, 3, 1,
         "1 byte left over after the last chunk, at offset 166"},
        {"cut inside the name", kCutInName, LoadEnd::CutShort, 1, 3,
         "cut short: the file ends inside FORM INFO (at offset 137), 3 bytes are missing"},
        {"cut inside the name length", kCutInNameLength, LoadEnd::CutShort, 1, 8,
         "cut short: the file ends inside FORM INFO (at offset 137), 8 bytes are missing"},
        // The owner form is optional: every byte is read.
        {"no owner form", kNoInfo, LoadEnd::EndOfFile, 0, 0, "EOF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, because the tail is then cut or extended in place through the
        // reference to its bytes.
        test::DtrmModel m = test::ModelWithDtrm([](HodBuilder&) {});
        std::vector<uint8_t>& bytes = m.b.MutableBytes();
        const size_t whole = bytes.size();  // the owner "Owner" ends at the last byte
        if (c.tail == kByteAfter) bytes.push_back(0);
        if (c.tail == kCutInName) bytes.resize(whole - 3);
        // Eight bytes off the end take the 5 letters of the name and 3 of the 4 bytes of its
        // count.
        if (c.tail == kCutInNameLength) bytes.resize(whole - 8);
        if (c.tail == kNoInfo) bytes.resize(static_cast<size_t>(m.infoAt));
        TempDir dir;
        const test::Loaded l = test::LoadFixture(m.b, dir);
        const LoadOutcome& o = l.outcome;
        EXPECT_EQ(o.end, c.end);
        EXPECT_EQ(o.completed, c.end == LoadEnd::EndOfFile);
        EXPECT_EQ(o.ExitStatus(), c.exitStatus);
        EXPECT_EQ(o.bytesLeft, c.bytesLeft);
        EXPECT_EQ(o.Summary(), "walked " + std::to_string(o.walked) + " of " + std::to_string(bytes.size()) +
                                   " bytes, " + c.report);
        ASSERT_FALSE(l.sink.log.empty());
        EXPECT_EQ(l.sink.log.back(), c.report);
        const std::vector<std::string>& log = l.sink.log;
        // The line before the report tells how far the owner's reader got; a log too short for one
        // gives an empty string, which fails the comparisons below.
        const std::string before = log.size() >= 2 ? log[log.size() - 2] : std::string();
        switch (c.tail) {
            case kWhole:
            case kByteAfter:
                EXPECT_EQ(before, "sName=Owner");
                // The added byte isn't counted as walked: 166 of 167.
                EXPECT_EQ(o.walked, static_cast<int64_t>(whole));
                EXPECT_EQ(o.model->structure.INFO.sName, "Owner");
                break;
            case kCutInName:
                EXPECT_EQ(before, "sName: the file ends after 2 of its 5 bytes");
                EXPECT_EQ(o.walked, static_cast<int64_t>(bytes.size()));
                EXPECT_EQ(o.model->structure.INFO.sName, "Ow");
                break;
            case kCutInNameLength:
                // The failure is reported where the count starts, offset 157 in a file of 158
                // bytes, not at the end of the file. A cut name still leaves "Ow" in the model,
                // but a cut count leaves no owner record.
                EXPECT_EQ(before, "ReadINFO failed at offset " + std::to_string(bytes.size() - 1) +
                                      ": unexpected end of file");
                EXPECT_FALSE(o.model->structure.hasINFO);
                break;
            case kNoInfo:
                EXPECT_EQ(before, "No owner chunk: the file ends after FORM DTRM with no FORM INFO");
                // The run for BSRM still logs its position, one past where the owner form would
                // start, before the missing owner is noted and "EOF" closes the log.
                EXPECT_EQ(log[log.size() - 3], "ReadBSRM: " + std::to_string(m.infoAt + 1));
                EXPECT_FALSE(o.model->structure.hasINFO);
                break;
        }
    }
}

}  // namespace
}  // namespace tessary
