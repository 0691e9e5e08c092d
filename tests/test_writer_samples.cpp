// The writer over the real samples: every one that walks to its end is
// written back byte for byte, the others up to what was read; cut and
// corrupted copies of small samples are written as files the reader takes
// whole; a new owner changes the owner and nothing else.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tests/test_meshes_fixtures.h"
#include "tests/test_writer_fixtures.h"
#include "writer/Edits.h"

namespace tessary {
namespace {

using test::LoadBytes;
using test::ModelText;

std::vector<std::filesystem::path> Samples() {
    std::vector<std::filesystem::path> samples;
    for (const auto& dir : {test::SamplesDir(), test::SamplesDir() / "more"}) {
        if (!std::filesystem::is_directory(dir)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            if (entry.path().extension() == ".hod") samples.push_back(entry.path());
    }
    std::sort(samples.begin(), samples.end());
    return samples;
}

Bytes FileBytes(const std::filesystem::path& path) {
    const std::string text = test::ReadFile(path);
    return Bytes(text.begin(), text.end());
}

bool WalksToItsEnd(const LoadOutcome& o) { return o.end == LoadEnd::EndOfFile || o.end == LoadEnd::LeftOver; }

// What every written file must show: it reads back with every chunk whole
// and is written again as the same bytes; when nothing was left out, it
// reads back as the same model. Returns false when nothing is written: the
// file's FORM VERS did not read whole.
bool ExpectReadsBack(const HodModel& model, const WrittenHod& written) {
    if (written.bytes.empty()) {
        EXPECT_EQ(written.notes.back(), "FORM VERS did not read whole; without it nothing is written");
        return false;
    }
    const LoadOutcome back = LoadBytes(written.bytes);
    EXPECT_EQ(RefusedBy(back), std::nullopt);
    if (written.notes.empty()) {
        EXPECT_EQ(test::FieldDifference(ModelText(*back.model).Lines(), ModelText(model).Lines()), "");
    }
    EXPECT_EQ(test::AsVector(WriteHOD(*back.model).bytes), test::AsVector(written.bytes));
    return true;
}

TEST(WriterSamples, EverySampleThatWalksToItsEndIsWrittenBackByteForByte) {
    TESSARY_REQUIRE_SAMPLES();
    int identical = 0;
    for (const auto& hod : Samples()) {
        SCOPED_TRACE(hod.filename().string());
        const LoadOutcome read = LoadBytes(FileBytes(hod), hod.filename().string());
        const WrittenHod written = WriteHOD(*read.model);
        const std::vector<uint8_t> in = test::AsVector(*read.model->fileBytes), out = test::AsVector(written.bytes);
        if (WalksToItsEnd(read)) {
            EXPECT_TRUE(written.notes.empty());
            EXPECT_EQ(out.size(), in.size());
            EXPECT_EQ(test::FirstDifference(out, in), in.size());
            identical += out == in;
        } else {
            // Up to what was read: the chunk that did not read is named, the rest is the file's.
            EXPECT_FALSE(written.notes.empty());
            EXPECT_LT(out.size(), in.size());
        }
        EXPECT_TRUE(ExpectReadsBack(*read.model, written));
    }
    EXPECT_GE(identical, 10);
}

TEST(WriterSamples, TheSampleCutInsideItsOwnerIsWrittenUpToItsInfoForm) {
    TESSARY_REQUIRE_SAMPLES();
    const auto hod = test::SamplesDir() / "more" / "vgr_cruse.hod";
    if (!test::SampleThere(hod)) return;
    const LoadOutcome read = LoadBytes(FileBytes(hod));
    ASSERT_EQ(read.end, LoadEnd::CutShort);
    const WrittenHod written = WriteHOD(*read.model);
    EXPECT_EQ(written.notes,
              std::vector<std::string>{"FORM INFO at offset 627863: the file ends inside it; not written"});
    const std::vector<uint8_t> in = test::AsVector(*read.model->fileBytes);
    EXPECT_EQ(test::AsVector(written.bytes), std::vector<uint8_t>(in.begin(), in.begin() + 627863));
}

// Copies of a small file cut at and around each chunk's start and end, and
// with each chunk's length told too long and too short.
std::vector<std::pair<std::string, Bytes>> CutAndCorrupted(const HodModel& model) {
    const Bytes& file = *model.fileBytes;
    std::vector<std::pair<std::string, Bytes>> variants;
    std::set<int64_t> cuts;
    for (const ChunkEntry& e : model.chunks)
        for (int64_t at : {e.chunk.start + 1, e.chunk.start + 6, e.chunk.start + 10, e.chunk.end - 1})
            if (at > 0 && at < static_cast<int64_t>(file.size())) cuts.insert(at);
    for (int64_t at : cuts)
        variants.emplace_back("cut at " + std::to_string(at), Bytes(file.begin(), file.begin() + at));
    for (const ChunkEntry& e : model.chunks) {
        for (int32_t length : {e.chunk.Length() + 7, e.chunk.Length() / 2}) {
            Bytes lying = file;
            const auto u = static_cast<uint32_t>(length);
            for (int i = 0; i < 4; ++i) lying[static_cast<size_t>(e.chunk.start + 4 + i)] = static_cast<uint8_t>(u >> (24 - 8 * i));
            variants.emplace_back(e.chunk.Name() + " at " + std::to_string(e.chunk.start) + " of length " +
                                      std::to_string(length),
                                  std::move(lying));
        }
    }
    return variants;
}

TEST(WriterSamples, CutAndCorruptedCopiesAreWrittenAsFilesThatReadWhole) {
    TESSARY_REQUIRE_SAMPLES();
    int written = 0, whole = 0;
    for (const char* name : {"vgr_lc_engine.hod", "vgr_smallsmallmissile.hod", "more/black_light.hod",
                             "more/zzz_blackhole.hod", "more/hgn_civilmodule1.hod"}) {
        const auto hod = test::SamplesDir() / name;
        if (!test::SampleThere(hod)) continue;
        const LoadOutcome original = LoadBytes(FileBytes(hod));
        for (auto& [what, bytes] : CutAndCorrupted(*original.model)) {
            SCOPED_TRACE(std::string(name) + ", " + what);
            const std::vector<uint8_t> in = test::AsVector(bytes);
            const LoadOutcome read = LoadBytes(std::move(bytes));
            if (read.end == LoadEnd::NotHod) continue;
            const WrittenHod out = WriteHOD(*read.model);
            if (!ExpectReadsBack(*read.model, out)) {
                // Nothing whole to write: no file is put in place.
                test::TempDir dir;
                EXPECT_EQ(test::ThrownError([&] { SaveHOD(*read.model, dir / "x.hod"); }),
                          "FORM VERS did not read whole; without it nothing is written");
                EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
                continue;
            }
            ++written;
            if (!WalksToItsEnd(read)) continue;
            // A copy that still walks to its end is written back as it is.
            EXPECT_EQ(test::AsVector(out.bytes), in);
            ++whole;
        }
    }
    EXPECT_GT(written, 300);
    EXPECT_GT(whole, 0);
}

TEST(WriterSamples, ANewOwnerChangesTheOwnerAndNothingElse) {
    TESSARY_REQUIRE_SAMPLES();
    // One owner alone in its form, one after a warning.
    for (const char* name : {"vgr_lc_engine.hod", "hgn_planet_uranus.hod"}) {
        const auto hod = test::SamplesDir() / name;
        if (!test::SampleThere(hod)) continue;
        SCOPED_TRACE(name);
        const LoadOutcome read = LoadBytes(FileBytes(hod));
        HodModel edited = *read.model;
        SetOwner(edited, "Somebody Else");
        const WrittenHod written = WriteHOD(edited);
        EXPECT_TRUE(written.notes.empty());
        const LoadOutcome back = LoadBytes(written.bytes);
        ASSERT_EQ(back.end, LoadEnd::EndOfFile) << back.Summary();
        const InfoRecord& info = back.model->structure.INFO;
        EXPECT_EQ(info.sName, "Somebody Else");
        EXPECT_EQ(info.nNameLength, 14);  // with the zero byte that ended the old name
        EXPECT_EQ(info.warnings, read.model->structure.INFO.warnings);

        // Everything else reads as it did, and the bytes before FORM INFO are the file's.
        std::vector<std::string> before = ModelText(*read.model).Lines(), after = ModelText(*back.model).Lines();
        auto owner = [](const std::string& line) { return line.starts_with("INFO.sName=") || line.starts_with("INFO.nNameLength="); };
        std::erase_if(before, owner);
        std::erase_if(after, owner);
        EXPECT_EQ(test::FieldDifference(after, before), "");
        const size_t infoAt = static_cast<size_t>(read.model->structure.INFO.offset);
        EXPECT_GE(test::FirstDifference(test::AsVector(written.bytes), test::AsVector(*read.model->fileBytes)), infoAt + 4);
    }
}

}  // namespace
}  // namespace tessary
