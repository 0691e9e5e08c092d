// The exports as a pass over the model: run over a model read before (the
// window's "Extract"), without its file, they write what the load with the
// same options wrote, and log the same lines in the same order.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "load/LoadHOD.h"
#include "tests/TestSupport.h"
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

}  // namespace
}  // namespace tessary
