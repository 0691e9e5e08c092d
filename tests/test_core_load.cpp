#include <gtest/gtest.h>

#include <filesystem>

#include "base/DebugLog.h"
#include "readers/TopLevel.h"
#include "tests/TestSupport.h"

namespace tessary {
namespace {

using test::HodBuilder;
using test::LoadFixture;
using test::ReaderHarness;
using test::TempDir;

int OpenFileCount() {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)e;
        ++n;
    }
    return n;
}

TEST(TopLevel, VersionAndNameChunks) {
    HodBuilder b;
    b.Typed("NRML", "VERS", [](HodBuilder& c) { c.Raw(std::string("\x00\x02\x00\x00", 4)); });
    b.Typed("NRML", "NAME", [](HodBuilder& c) { c.Raw(std::string("Ships\0\0\0", 8)); });
    b.Typed("NRML", "NAME", [](HodBuilder&) {});  // length 4: an empty name
    ReaderHarness h(b);
    ReadVERS(h.ctx);
    EXPECT_EQ(h.stream.Position(), 17);
    ReadNAME(h.ctx);
    ReadNAME(h.ctx);
    EXPECT_TRUE(h.stream.AtEnd());
    const std::vector<std::string> expected = {"NRML Length=8", "VERS= 512",   // not byte-swapped
                                               "NRML Length=12", "NAME= Ships",  // zero bytes dropped
                                               "NRML Length=4", "NAME= "};
    EXPECT_EQ(h.sink.log, expected);
}

TEST(TopLevel, NameLongerThanTheSixteenBitCounterOverflows) {
    HodBuilder b;
    b.Typed("NRML", "NAME", [](HodBuilder& c) { c.Zeros(32768); });
    ReaderHarness h(b);
    EXPECT_THROW(ReadNAME(h.ctx), HodError);
}

// Without meshes the dispatch loop reads one typed header, normally FORM
// DTRM's, and returns 12 bytes into it. An NRML chunk of another type in the
// mesh run is not skipped: the loop reads on just after its typed header,
// here straight into the next chunk's header.
TEST(TopLevel, HvmdReturnsTwelveBytesIntoTheFormAfterTheMeshRun) {
    struct Case {
        const char* what;
        HodBuilder::Body meshRun;
    } cases[] = {
        {"no meshes", [](HodBuilder&) {}},
        {"a foreign NRML chunk", [](HodBuilder& b) { b.Typed("NRML", "XXXX", [](HodBuilder&) {}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HodBuilder b;
        b.Start();
        const int64_t meshRunAt = static_cast<int64_t>(b.Size()) + 1;
        c.meshRun(b);
        b.EndHVMD();
        const int64_t dtrmAt = static_cast<int64_t>(b.Size()) + 1;
        b.Typed("FORM", "DTRM", [](HodBuilder& d) { d.Zeros(16); });
        ReaderHarness h(b);
        ReadVERS(h.ctx);
        ReadNAME(h.ctx);
        ReadHVMD(h.ctx);
        EXPECT_EQ(h.stream.Position(), dtrmAt + 12);
        ASSERT_EQ(h.sink.log.size(), 7u);
        EXPECT_EQ(h.sink.log[5], "HVMD");
        EXPECT_EQ(h.sink.log[6], std::to_string(meshRunAt));  // the position after the texture chunks
    }
}

TEST(LoadDriver, FailedLoadReportsReaderAndOffsetAndClosesItsFiles) {
    TempDir dir;
    HodBuilder b;
    b.Typed("NRML", "VERS", [](HodBuilder& c) { c.Long(512); });
    b.Id("NRML").LongBE(40).Id("NAME").Raw("cut");  // the name runs past the end
    FixedOptions options;
    options.debugToFile = true;
    const int before = OpenFileCount();
    test::Loaded l = LoadFixture(b, dir, options, "cut.hod");
    EXPECT_EQ(OpenFileCount(), before);
    EXPECT_FALSE(l.outcome.completed);
    EXPECT_EQ(l.outcome.error, "ReadNAME failed at offset 28: unexpected end of file");
    EXPECT_EQ(l.outcome.Summary(),
              "walked 28 of 31 bytes, ReadNAME failed at offset 28: unexpected end of file");
    ASSERT_FALSE(l.sink.log.empty());
    EXPECT_EQ(l.sink.log.back(), l.outcome.error);
    EXPECT_EQ(test::ReadFile(dir / "cut_debug.txt"),
              "NRML Length=8\r\nVERS= 512\r\n" + l.outcome.error + "\r\n");
}

TEST(LoadDriver, BadPathsEndTheLoadWithAMessage) {
    TempDir dir;
    std::filesystem::create_directory(dir / "folder.hod");
    std::filesystem::path empty = dir / "empty.hod";
    HodBuilder().WriteTo(empty);
    struct Case {
        std::string path;
        std::string error;
    } cases[] = {
        {(dir / "missing.hod").string(), "No such file"},
        {(dir / "folder.hod").string(), "is a folder"},
        {"", "no HOD file given"},
        {empty.string(), "ReadVERS failed at offset 0: unexpected end of file"},
    };
    for (const Case& c : cases) {
        RecordingSink sink;
        sink.log = {"previous load"};
        LoadRequest request;
        request.hodPath = c.path;
        const LoadOutcome outcome = LoadHOD(request, FixedOptions{}, sink);
        EXPECT_FALSE(outcome.completed);
        EXPECT_NE(outcome.error.find(c.error), std::string::npos) << outcome.error;
        if (c.path != empty.string()) {
            EXPECT_EQ(sink.log, std::vector<std::string>{"previous load"});  // the old log stays
        }
    }
}

TEST(LoadDriver, DebugFileThatCannotBeCreatedEndsTheLoadBeforeAnyReader) {
    TempDir dir;
    HodBuilder b;
    b.Start().EndHVMD();
    b.WriteTo(dir / "ship.hod");
    HodBuilder().WriteTo(dir / "not-a-folder");
    FixedOptions options;
    options.debugToFile = true;
    RecordingSink sink;
    sink.log = {"previous load"};
    LoadRequest request;
    request.hodPath = (dir / "ship.hod").string();
    request.outputDir = dir / "not-a-folder";  // the debug file cannot be created in a file
    const LoadOutcome outcome = LoadHOD(request, options, sink);
    EXPECT_FALSE(outcome.completed);
    EXPECT_NE(outcome.error.find("LoadHOD failed at offset 0: cannot create the debug file"), std::string::npos)
        << outcome.error;
    EXPECT_EQ(sink.log, std::vector<std::string>{"previous load"});
}

TEST(LoadDriver, DebugFileOfASecondLoadHoldsOnlyItsLines) {
    TempDir dir;
    FixedOptions options;
    options.debugToFile = true;
    HodBuilder first;
    first.Typed("NRML", "VERS", [](HodBuilder& c) { c.Long(1); });
    first.Typed("NRML", "NAME", [](HodBuilder& c) { c.Raw("First model name, a long one"); });
    LoadFixture(first, dir, options, "ship.hod");
    HodBuilder second;
    second.Typed("NRML", "VERS", [](HodBuilder& c) { c.Long(2); });
    test::Loaded l = LoadFixture(second, dir, options, "ship.hod");
    std::string expected;
    for (const std::string& line : l.sink.log) expected += line + "\r\n";
    EXPECT_EQ(test::ReadFile(dir / "ship_debug.txt"), expected);
    EXPECT_EQ(l.sink.log.front(), "NRML Length=8");
    EXPECT_EQ(l.sink.log[1], "VERS= 2");
}

TEST(LoadDriver, DebugFileNameDropsTheLastFourCharacters) {
    EXPECT_EQ(DebugFile::NameFor("D:\\ships\\frigate.hod").string(), "D:\\ships\\frigate_debug.txt");
    EXPECT_EQ(DebugFile::NameFor("ship.HOD2").string(), "ship._debug.txt");
    EXPECT_THROW(DebugFile::NameFor("a.h"), HodError);

    TempDir dir;
    FixedOptions options;
    options.debugToFile = true;
    HodBuilder b;
    b.Typed("NRML", "VERS", [](HodBuilder& c) { c.Long(1); });
    LoadFixture(b, dir, options, "ship.HOD2");
    EXPECT_TRUE(std::filesystem::exists(dir / "ship._debug.txt"));
}

TEST(LoadDriver, ProcessesEventsBetweenTopLevelReaders) {
    TempDir dir;
    HodBuilder b;
    b.Start().EndHVMD();
    test::Loaded l = LoadFixture(b, dir);
    EXPECT_GE(l.sink.eventPoints, 3);  // after VERS, NAME and HVMD at least
}

// A load cannot start while another runs: the sink's event point is where a
// front end could try.
TEST(LoadDriver, SecondLoadDuringALoadStartsNothing) {
    TempDir dir;
    HodBuilder b;
    b.Start().EndHVMD();
    b.WriteTo(dir / "a.hod");
    struct Reentrant : RecordingSink {
        std::string path;
        LoadOutcome inner;
        bool tried = false;
        void ProcessEvents() override {
            if (tried) return;
            tried = true;
            RecordingSink other;
            LoadRequest request;
            request.hodPath = path;
            inner = LoadHOD(request, FixedOptions{}, other);
        }
    } sink;
    sink.path = (dir / "a.hod").string();
    LoadRequest request;
    request.hodPath = sink.path;
    const LoadOutcome outer = LoadHOD(request, FixedOptions{}, sink);
    EXPECT_TRUE(outer.started);
    EXPECT_FALSE(sink.inner.started);
    EXPECT_FALSE(IsLoadRunning());
}

}  // namespace
}  // namespace tessary
