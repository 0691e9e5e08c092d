// The exports as a pass over the model: run over a model read before (the
// window's "Extract"), without its file, they write what the load with the
// same options wrote, and log the same lines in the same order.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "load/LoadHOD.h"
#include "tests/TestSupport.h"
#include "tests/test_meshes_fixtures.h"
#include "tests/test_textures_fixtures.h"
#include "tests/test_writer_fixtures.h"

namespace tessary {
namespace {

using test::TempDir;

const char* const kExtractLine = "Extract: the exports of the model read before; the file is not read again";

// Every export on: OBJ/MTL, DDS/TGA and PNG files, the glTF of every level.
LoadOptions EveryExport() {
    LoadOptions options;
    options.extractObjects = options.extractTextures = options.extractGltf = true;
    options.textureFormat = TextureFileFormat::Both;
    options.SetLodText("all");
    return options;
}

std::map<std::string, std::string> FilesIn(const std::filesystem::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& f : std::filesystem::directory_iterator(dir))
        files[f.path().filename().string()] = test::ReadFile(f.path());
    return files;
}

// True when `part` stands in `whole` in the same order (other lines between).
bool InOrder(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
    size_t at = 0;
    for (const std::string& line : part) {
        while (at < whole.size() && whole[at] != line) ++at;
        if (at++ >= whole.size()) return false;
    }
    return true;
}

std::vector<std::filesystem::path> EverySample() {
    std::vector<std::filesystem::path> files;
    for (const std::filesystem::path& dir :
         {test::SamplesDir(), test::SamplesDir() / "more", test::NewSamplesDir()}) {
        if (!std::filesystem::is_directory(dir)) continue;
        for (const auto& f : std::filesystem::directory_iterator(dir))
            if (f.path().extension() == ".hod") files.push_back(f.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(ExportsOverTheModel, WriteWhatTheLoadWroteWithoutTheFile) {
    TESSARY_REQUIRE_SAMPLES();
    for (const std::filesystem::path& sample : EverySample()) {
        SCOPED_TRACE(sample.filename().string());
        TempDir loaded, extracted, gone;
        // The file's bytes in memory, its path one where no file stands: the
        // exports over the model cannot read it. (A read-only sample's copy
        // cannot be removed on Windows.)
        const std::string bytes = test::ReadFile(sample);
        LoadRequest request;
        request.hodPath = (gone / sample.filename().string()).string();
        request.bytes = std::make_shared<const Bytes>(bytes.begin(), bytes.end());
        request.outputDir = loaded.path();
        RecordingSink loadLog;
        const LoadOutcome load = LoadHOD(request, EveryExport(), loadLog);
        ASSERT_TRUE(CanExportFrom(load)) << load.Summary();
        request.bytes = nullptr;

        request.outputDir = extracted.path();
        request.readBefore = std::make_shared<const LoadOutcome>(load);
        RecordingSink extractLog;
        const LoadOutcome extract = LoadHOD(request, EveryExport(), extractLog);
        EXPECT_EQ(extract.Summary(), load.Summary());
        EXPECT_EQ(extract.model, load.model);
        EXPECT_EQ(extract.written.size(), load.written.size());
        const auto before = FilesIn(loaded.path()), after = FilesIn(extracted.path());
        ASSERT_FALSE(before.empty());
        EXPECT_EQ(after.size(), before.size());
        for (const auto& [name, bytes] : before) {
            const auto it = after.find(name);
            ASSERT_NE(it, after.end()) << name;
            EXPECT_TRUE(it->second == bytes) << name << " differs";
        }
        // Its log: what it is, the exports' lines as the load logged them, how the load ended.
        ASSERT_GE(extractLog.log.size(), 3u);
        EXPECT_EQ(extractLog.log.front(), kExtractLine);
        EXPECT_EQ(extractLog.log.back(), loadLog.log.back());
        const std::vector<std::string> exports(extractLog.log.begin() + 1, extractLog.log.end() - 1);
        EXPECT_TRUE(InOrder(exports, loadLog.log));
    }
}

// An export that fails over the model is a failure of the load, as it would
// be in the walk: the outcome and the log's last line name it. One that
// failed beside the walk is not carried into the exports run again.
TEST(ExportsOverTheModel, AnExportThatFailsIsTheLoadsFailure) {
    TESSARY_REQUIRE_SAMPLES();
    const std::filesystem::path sample = test::SamplesDir() / "hgn_artillerysentinel.hod";
    if (!test::SampleThere(sample)) return;
    TempDir dir;
    LoadRequest request;
    request.hodPath = sample.string();
    request.outputDir = dir.path();
    LoadSink quiet;
    const LoadOutcome load = LoadHOD(request, LoadOptions{}, quiet);
    ASSERT_EQ(load.end, LoadEnd::EndOfFile) << load.Summary();
    EXPECT_TRUE(load.written.empty());

    // The output folder stands under a file: nothing can be written there.
    std::ofstream(dir / "blocker") << "x";
    request.outputDir = dir / "blocker" / "out";
    request.readBefore = std::make_shared<const LoadOutcome>(load);
    RecordingSink log;
    const LoadOutcome extract = LoadHOD(request, EveryExport(), log);
    EXPECT_EQ(extract.end, LoadEnd::Failed);
    EXPECT_FALSE(extract.completed);
    EXPECT_EQ(extract.errorReader, "ExtractTexture") << extract.error;
    EXPECT_NE(extract.error.find("failed at offset"), std::string::npos) << extract.error;
    EXPECT_GT(extract.failedChunks, 1);
    ASSERT_FALSE(log.log.empty());
    EXPECT_EQ(log.log.back(), "Not read completely: " + extract.error);
    EXPECT_TRUE(extract.written.empty());
    EXPECT_EQ(extract.read.end, LoadEnd::EndOfFile);

    // Into a folder that can be written: every file, and the walk's own ending.
    std::filesystem::create_directory(dir / "out");
    request.outputDir = dir / "out";
    request.readBefore = std::make_shared<const LoadOutcome>(extract);
    const LoadOutcome again = LoadHOD(request, EveryExport(), log);
    EXPECT_EQ(again.end, LoadEnd::EndOfFile) << again.Summary();
    EXPECT_EQ(again.failedChunks, 0);
    EXPECT_FALSE(again.written.empty());
    EXPECT_EQ(log.log.back(), "EOF");

    // The same from a load whose exports failed beside the walk.
    RecordingSink walkLog;
    request.readBefore = nullptr;
    request.outputDir = dir / "blocker" / "out";
    const LoadOutcome failedLoad = LoadHOD(request, EveryExport(), walkLog);
    EXPECT_EQ(failedLoad.end, LoadEnd::Failed);
    EXPECT_EQ(failedLoad.read.end, LoadEnd::EndOfFile);
    EXPECT_EQ(failedLoad.read.failedChunks, 0);
    std::filesystem::create_directory(dir / "out2");
    request.outputDir = dir / "out2";
    request.readBefore = std::make_shared<const LoadOutcome>(failedLoad);
    EXPECT_EQ(LoadHOD(request, EveryExport(), log).Summary(), again.Summary());
}

// ---- Exports written by the workers while the walk goes on ----

// A model whose first texture takes long to write (a 1024 x 1024 PNG of
// varied pixels), whose second fails (an 8888 texture too wide for a TGA
// file's head) and whose meshes follow: a MULT mesh, one that its reader
// cannot read, a GOBG mesh whose texture-group entry is outside the table
// (its export fails) and another MULT mesh. `hullEnd` gets the end of the first mesh.
test::HodBuilder SlowAndFailingExports(int64_t* hullEnd = nullptr) {
    test::HodBuilder b;
    b.Start();
    b.Chunk("LMIP", [](test::HodBuilder& c) {
        c.Name("x/big.abc[0]");
        c.Id("DXT5");
        c.Long(1);
        c.Long(1024).Long(1024);
        std::vector<uint8_t> blocks(1024 * 1024);
        uint32_t seed = 12345;
        for (uint8_t& v : blocks) v = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
        c.Raw(blocks);
    });
    test::AddLMIP(b, "x/wide.abc[0]", "8888", {{32768, 1, 32768 * 4}});
    test::AddSmallDXT5(b, "x/small.abc[0]");
    const test::TexGroup triangle{
        0, 0x1B, {{0, 0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 0, 1, 1, 0}, {0, 1, 0, 0, 0, 1, 0, 1}}, {{0, {0, 1, 2}}}};
    test::WriteMULT(b, "Hull", {{0, {triangle}}});
    if (hullEnd) *hullEnd = static_cast<int64_t>(b.Size());
    // A mesh whose reader fails at once, while the textures' files are still written.
    b.Typed("NRML", "MULT", [](test::HodBuilder& c) {
        c.LongBE(1234);  // nMULTLength
        c.Name("mult name").Name("Cut");
        c.Long(1);  // nNumBMSH: none follows
    });
    test::TexGroup outside = triangle;
    outside.nTexture = 50;
    test::WriteGOBG(b, "Broken", 0, {outside});
    test::WriteMULT(b, "Tail", {{0, {triangle}}});
    test::EndMeshModel(b);
    return b;
}

LoadOptions FilesAndDebugFile() {
    LoadOptions options = EveryExport();
    options.SetLodText("0");
    options.debugToFile = true;
    return options;
}

// The lines a load logs about the exports and the mesh chunks they stand
// among, in their order; a failure's report without its offset.
std::vector<std::string> ExportLines(const std::vector<std::string>& log) {
    std::vector<std::string> out;
    for (const std::string& line : log) {
        const size_t failed = line.find(" failed at offset ");
        if (line.rfind("Not read completely: ", 0) == 0) continue;  // the load's ending
        if (failed != std::string::npos)
            out.push_back(line.substr(0, failed) + " failed:" + line.substr(line.find(':', failed) + 1));
        else if (line.rfind("Extracted ", 0) == 0 || line.rfind("MULT Length=", 0) == 0 ||
                 line.rfind("GOBG Length=", 0) == 0)
            out.push_back(line);
    }
    return out;
}

// The textures' and meshes' files are written on the workers while the walk
// reads on; the log (the sink's and the debug file's), its failure reports
// and the list of files written stand as one thread writing each export in
// its place leaves them, whichever export ends first.
TEST(ExportsBesideTheWalk, LogAndFilesStandInTheWalksOrder) {
    const test::HodBuilder b = SlowAndFailingExports();
    // A few times: which export ends first varies from run to run.
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        TempDir dir;
        const std::filesystem::path hod = dir / "fixture.hod";
        b.WriteTo(hod);
        test::SaveFixtureCopy(b);
        LoadRequest request;
        request.hodPath = hod.string();
        RecordingSink sink;
        const LoadOutcome l = LoadHOD(request, FilesAndDebugFile(), sink);

        // The first failure in the log's order is the load's: the texture's,
        // though the mesh reader's after it came first.
        EXPECT_EQ(l.end, LoadEnd::Failed);
        EXPECT_EQ(l.failedChunks, 3);
        EXPECT_EQ(l.errorReader, "ExtractTexture");
        EXPECT_NE(l.error.find("too large for a TGA file"), std::string::npos) << l.error;
        EXPECT_NE(l.error.find("(and 2 more)"), std::string::npos) << l.error;
        ASSERT_FALSE(sink.log.empty());
        EXPECT_EQ(sink.log.back(), "Not read completely: " + l.error);

        // Each export's lines and failure after its chunk's, before the next chunk's.
        const std::vector<std::string> lines = {
            "Extracted big[0].png (1024 x 1024)",
            "ExtractTexture failed: texture wide[0] of 32768 x 1 is too large for a TGA file (at most 32767 each way)",
            "Extracted small[0].png (4 x 4)",
            "MULT Length=1234",
            "MULT Length=1234",
            "ReadMULT failed: nNumBMSH=1 records of 24 bytes do not fit in the 0 bytes left",
            "GOBG Length=4321",
            "ReadGOBG failed: texture-group entry 48 is outside the texture-group table of 3 entries",
            "MULT Length=1234"};
        EXPECT_EQ(ExportLines(sink.log), lines);

        // The debug file holds the sink's lines, line for line.
        EXPECT_EQ(test::CrLfLines(test::ReadFile(dir / "fixture_debug.txt")), sink.log);

        std::vector<std::string> written;
        for (const std::filesystem::path& p : l.written) written.push_back(p.filename().string());
        const std::vector<std::string> expected = {"big[0].DDS",
                                                   "big[0].png",
                                                   "small[0].DDS",
                                                   "small[0].png",
                                                   "fixture_Hull_1_lod0.mtl",
                                                   "fixture_Hull_1_lod0.obj",
                                                   "fixture_Tail_3_lod0.mtl",
                                                   "fixture_Tail_3_lod0.obj",
                                                   "fixture.glb",
                                                   "fixture_debug.txt"};
        EXPECT_EQ(written, expected);
        std::vector<std::string> inFolder;
        for (const auto& f : std::filesystem::directory_iterator(dir.path()))
            if (f.path().filename() != "fixture.hod") inFolder.push_back(f.path().filename().string());
        std::sort(inFolder.begin(), inFolder.end());
        std::sort(written.begin(), written.end());
        EXPECT_EQ(inFolder, written);
    }
}

// A sink that asks the load to stop once the walk has passed `at`.
struct CancellingSink : RecordingSink {
    std::atomic<bool> cancel{false};
    int64_t at = 0;
    void SetProgress(int64_t walked, int64_t) override {
        if (walked >= at) cancel = true;
    }
};

// Cancelled after the first mesh: the exports handed to the workers before
// end, their lines before the cancel's, their files whole and listed; none
// after it runs.
TEST(ExportsBesideTheWalk, ACancelEndsWhatWasHandedOffAndKeepsItsFilesWhole) {
    int64_t hullEnd = 0;
    const test::HodBuilder b = SlowAndFailingExports(&hullEnd);
    TempDir dir;
    const std::filesystem::path hod = dir / "fixture.hod";
    b.WriteTo(hod);
    LoadRequest request;
    request.hodPath = hod.string();
    CancellingSink sink;
    sink.at = hullEnd;
    request.cancel = &sink.cancel;
    const LoadOutcome l = LoadHOD(request, FilesAndDebugFile(), sink);

    EXPECT_EQ(l.end, LoadEnd::Cancelled) << l.Summary();
    EXPECT_EQ(l.walked, hullEnd);
    ASSERT_FALSE(sink.log.empty());
    EXPECT_EQ(sink.log.back(), "cancelled at offset " + std::to_string(hullEnd));
    const std::vector<std::string> lines = {
        "Extracted big[0].png (1024 x 1024)",
        "ExtractTexture failed: texture wide[0] of 32768 x 1 is too large for a TGA file (at most 32767 each way)",
        "Extracted small[0].png (4 x 4)", "MULT Length=1234"};
    EXPECT_EQ(ExportLines(sink.log), lines);

    std::vector<std::string> written;
    for (const std::filesystem::path& p : l.written) written.push_back(p.filename().string());
    const std::vector<std::string> expected = {"big[0].DDS", "big[0].png", "small[0].DDS", "small[0].png",
                                               "fixture_Hull_1_lod0.mtl", "fixture_Hull_1_lod0.obj",
                                               "fixture_debug.txt"};
    EXPECT_EQ(written, expected);
    const auto png = test::ReadFile(dir / "big[0].png");
    EXPECT_GT(png.size(), 1000u);
    EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND");
    EXPECT_EQ(test::CrLfLines(test::ReadFile(dir / "fixture_debug.txt")), sink.log);
}

}  // namespace
}  // namespace tessary
