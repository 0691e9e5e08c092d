// Whole loads through the structure readers: a built file without the
// optional chunks, and the real sample files.

#include <gtest/gtest.h>

#include <cstring>

#include "base/Text.h"
#include "readers/ReadBSRM.h"
#include "readers/ReadCOLD.h"
#include "readers/ReadDTRM.h"
#include "readers/ReadGLOW.h"
#include "readers/ReadINFO.h"
#include "readers/ReadMRKR.h"
#include "readers/ReadNAVL.h"
#include "tests/TestSupport.h"
#include "tests/test_structure_fixtures.h"

namespace tessary {
namespace {

using test::HodBuilder;
using test::TempDir;

// No GLOW, NAVL, DOCK, MRKR, COLD or BSRM after the hierarchy: each of
// their readers writes only its id and position lines and leaves the
// position where it was, and the owner form is read to the end of the file.
TEST(StructureLoad, FileWithoutOptionalChunksIsReadToItsOwner) {
    HodBuilder b;
    b.Start().EndHVMD();
    test::Dtrm(b, 2, [](HodBuilder& h) {
        test::Joint(h, "Root", "");
        test::Joint(h, "Hull", "Root");
    });
    const int64_t infoAt = static_cast<int64_t>(b.Size()) + 1;
    test::Info(b, "Owner");
    TempDir dir;
    FixedOptions options;
    options.showHierarchy = true;
    const test::Loaded l = test::LoadFixture(b, dir, options, "Frigate.hod");
    ASSERT_TRUE(l.outcome.completed) << l.outcome.error;
    EXPECT_EQ(l.outcome.walked, static_cast<int64_t>(b.Size()));
    const std::vector<std::string>& log = l.sink.log;
    const auto end = std::find(log.begin(), log.end(), std::to_string(infoAt + 4) + " - FORM");
    ASSERT_NE(end, log.end());
    const std::string at = std::to_string(infoAt), offset = std::to_string(infoAt - 1);
    const std::vector<std::string> rest(end + 1, log.end());
    const std::vector<std::string> expected = {
        "ReadNAVL: FORM | INFO", "ReadNAVL: " + offset, offset,  // from ReadGLOW, which logs nothing
        "ReadNAVL: FORM | INFO", "ReadNAVL: " + offset, offset,  // the driver's second call
        "ReadMRKR: FORM | INFO", "ReadMRKR: " + at,
        "ReadCOLD: FORM | INFO", "ReadCOLD: " + at,
        "ReadBSRM: " + at,
        "-------FORM INFO---------", "sFORM=FORM", "sFORM Length=21", "sINFO=INFO", "sOWNR=OWNR",
        "nOWNRLength=9", "nNameLength=5", "sName=Owner", "EOF"};
    EXPECT_EQ(rest, expected);
    ASSERT_EQ(l.sink.tree.size(), 2u);
    EXPECT_EQ(l.sink.tree[0].text, "FRIGATE");
    EXPECT_EQ(l.sink.tree[1].parentKey, "Root");
}

bool IsShipOrSubsystem(const std::filesystem::path& p) {
    return p.extension() == ".hod" && p.filename() != "black.hod";
}

std::vector<std::filesystem::path> Samples() {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(test::SamplesDir()))
        if (IsShipOrSubsystem(e.path())) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

// The structure readers alone on each real file, from its FORM DTRM on as the
// driver calls them: the owner name ends at the file's last byte, and every
// tree node fits the tree as it stands.
TEST(StructureLoad, RealFilesFromTheHierarchyOnEndAtTheLastByte) {
    TESSARY_REQUIRE_SAMPLES();
    for (const auto& path : Samples()) {
        SCOPED_TRACE(path.filename().string());
        HodStream stream = HodStream::Open(path);
        const Bytes& bytes = *stream.Buffer();
        int64_t dtrm = -1;
        for (size_t i = 0; i + 12 <= bytes.size() && dtrm < 0; ++i)
            if (!std::memcmp(&bytes[i], "FORM", 4) && !std::memcmp(&bytes[i + 8], "DTRM", 4))
                dtrm = static_cast<int64_t>(i);
        ASSERT_GE(dtrm, 0);
        FixedOptions options;
        options.showHierarchy = true;
        RecordingSink sink;
        HodTables tables;
        LoadContext ctx(stream, path.string(), options, sink, tables);
        stream.Seek(dtrm + 1 + 12);
        ASSERT_NO_THROW({
            ReadDTRM(ctx);
            stream.StepBack(4);
            ReadGLOW(ctx);
            ReadNAVL(ctx);
            ReadMRKR(ctx);
            ReadCOLD(ctx);
            ReadBSRM(ctx);
            ReadINFO(ctx);
        });
        EXPECT_EQ(stream.Position(), stream.Size() + 1);
        EXPECT_EQ(tables.structure.INFO.sOWNR, "OWNR");
        EXPECT_FALSE(tables.structure.INFO.sName.empty());
        for (const std::string& line : sink.log) EXPECT_NE(line.rfind("Tree:", 0), 0u) << line;
        ASSERT_FALSE(sink.tree.empty());
        EXPECT_EQ(sink.tree[0].key, "Root");
    }
}

// The main acceptance check: each ship and subsystem file loads to "EOF",
// the owner name read last ending at the end of the file, with its tree.
TEST(StructureLoad, RealFilesLoadToTheEndOfTheFile) {
    TESSARY_REQUIRE_SAMPLES();
    for (const auto& path : Samples()) {
        SCOPED_TRACE(path.filename().string());
        FixedOptions options;
        options.showHierarchy = true;
        RecordingSink sink;
        LoadRequest request;
        request.hodPath = path.string();
        const LoadOutcome outcome = LoadHOD(request, options, sink);
        EXPECT_TRUE(outcome.completed) << outcome.error;
        EXPECT_EQ(outcome.walked, static_cast<int64_t>(std::filesystem::file_size(path)));
        ASSERT_GE(sink.log.size(), 2u);
        EXPECT_EQ(sink.log.back(), "EOF");
        EXPECT_EQ(sink.log[sink.log.size() - 2].rfind("sName=", 0), 0u);
        ASSERT_FALSE(sink.tree.empty());
        EXPECT_EQ(sink.tree[0].text, ToUpperAscii(path.stem().string()));
    }
}

TEST(StructureLoad, BackgroundFileEndsWithAReport) {
    TESSARY_REQUIRE_SAMPLES();
    const auto path = test::SamplesDir() / "black.hod";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no black.hod";
    RecordingSink sink;
    LoadRequest request;
    request.hodPath = path.string();
    const LoadOutcome outcome = LoadHOD(request, FixedOptions{}, sink);
    EXPECT_FALSE(outcome.completed);
    EXPECT_NE(outcome.error.find(" failed at offset "), std::string::npos) << outcome.error;
    ASSERT_FALSE(sink.log.empty());
    EXPECT_EQ(sink.log.back(), outcome.error);
}

}  // namespace
}  // namespace tessary
