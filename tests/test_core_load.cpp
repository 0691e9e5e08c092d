/*
 * Builds small HOD files in memory and checks how the top-level readers and the whole load treat
 * them. The reader tests enter one chunk at a time through a harness; the load tests write a file,
 * or hand over its bytes, run LoadHOD and compare the outcome, the model, the log and the files
 * written. Expected offsets and lengths are mostly taken from the builder's size while a file is
 * being put together, so they follow its layout. Several tests put a line into the sink before the
 * load, to see whether a refused load leaves the earlier log alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "base/DebugLog.h"
#include "readers/TopLevel.h"
#include "tests/TestSupport.h"
#include "tests/test_core_fixtures.h"

namespace tessary {
namespace {

using test::HodBuilder;
using test::LoadFixture;
using test::ReaderHarness;
using test::SmallModel;
using test::TempDir;

// Counts this process's open descriptors through /proc, so it works only where that folder exists.
// The descriptor that lists the folder may be counted too, but equally in each call, so two
// results can be compared with each other though not with a fixed number.
int OpenFileCount() {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)e;
        ++n;
    }
    return n;
}

// The lines appear in the log in this order, other lines between them.
::testing::AssertionResult InOrder(const std::vector<std::string>& log, const std::vector<std::string>& lines) {
    auto from = log.begin();
    for (const std::string& line : lines) {
        // The search goes on from the last match, so a line that stands too early in the log is
        // not found.
        from = std::find(from, log.end(), line);
        if (from == log.end()) return ::testing::AssertionFailure() << "no line \"" << line << "\" in order";
        // Stepping past the match makes a line that is listed twice need two places in the log.
        ++from;
    }
    return ::testing::AssertionSuccess();
}

// Joins the log into one text, shown when a check on the order of lines fails.
std::string Lines(const std::vector<std::string>& log) {
    std::string text;
    for (const std::string& line : log) text += line + "\n";
    return text;
}

TEST(TopLevel, VersionAndNameChunks) {
    HodBuilder b;
    // The explicit length keeps the zero bytes, at which a plain C string would end. Read with the
    // low byte first, 00 02 00 00 is 0x200, or 512.
    b.Typed("FORM", "VERS", [](HodBuilder& c) { c.Raw(std::string("\x00\x02\x00\x00", 4)); });
    b.Typed("FORM", "NAME", [](HodBuilder& c) { c.Raw(std::string("Ships\0\0\0", 8)); });
    b.Typed("FORM", "NAME", [](HodBuilder&) {});  // length 4: an empty name
    ReaderHarness h(b);
    const Chunk vers = h.Enter(0);
    EXPECT_EQ(ReadVERS(h.ctx, vers).nVersion, 512);  // the version is not byte-swapped
    // A reader must leave the stream at the end of its chunk, since the next chunk is entered from
    // there; for the name this includes the zero bytes that were dropped.
    EXPECT_EQ(h.stream.Offset(), vers.end);
    const Chunk name = h.Enter(vers.end);
    EXPECT_EQ(ReadNAME(h.ctx, name).sName, "Ships");  // zero bytes dropped
    EXPECT_EQ(h.stream.Offset(), name.end);
    EXPECT_EQ(ReadNAME(h.ctx, h.Enter(name.end)).sName, "");
    EXPECT_TRUE(h.stream.AtEnd());
    // The length counts the four type bytes as well: 4 + 4 = 8 for the version, 4 + 8 = 12 for the
    // padded name and 4 for the empty one.
    const std::vector<std::string> expected = {"FORM Length=8",  "VERS= 512",   "FORM Length=12",
                                               "NAME= Ships",    "FORM Length=4", "NAME= "};
    EXPECT_EQ(h.sink.log, expected);
}

// The first file's chunk has length 4 and so ends at offset 8 + 4 = 12, where the version would
// begin. The second name has 32768 bytes, one more than a signed 16-bit counter can hold.
TEST(TopLevel, ChunkTooShortOrNameTooLongFails) {
    struct Case {
        const char* what;
        HodBuilder::Body file;
        std::string error;
    } cases[] = {
        // The version would be read from the next chunk's header.
        {"FORM VERS without its version",
         [](HodBuilder& b) {
             b.Typed("FORM", "VERS", [](HodBuilder&) {});
             b.Typed("FORM", "NAME", [](HodBuilder& c) { c.Raw("Ships"); });
         },
         "reads past the end of its chunk at offset 12"},
        {"name longer than the 16-bit counter",
         [](HodBuilder& b) { b.Typed("FORM", "NAME", [](HodBuilder& c) { c.Zeros(32768); }); },
         "overflow: NAME length - 4=32768 exceeds the 16-bit counter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HodBuilder b;
        c.file(b);
        ReaderHarness h(b);
        const Chunk chunk = h.Enter(0);
        try {
            if (chunk.sType == "VERS")
                ReadVERS(h.ctx, chunk);
            else
                ReadNAME(h.ctx, chunk);
            // Reached only when the reader returned normally, which is a failure for both rows.
            ADD_FAILURE() << "read";
        } catch (const HodError& e) {
            EXPECT_EQ(e.what(), c.error);
        }
    }
}

// After the texture chunks FORM HVMD logs the position where its meshes
// begin; a chunk there that no reader knows is passed over by its length,
// and FORM DTRM after the form logs its own position and header.
TEST(LoadDriver, MeshRunEndsWhereFormDtrmBegins) {
    struct Case {
        const char* what;
        HodBuilder::Body meshRun;
        std::vector<std::string> lines;  // between the position line and FORM DTRM's
    } cases[] = {
        {"no meshes", [](HodBuilder&) {}, {}},
        {"a foreign NRML chunk", [](HodBuilder& b) { b.Typed("NRML", "XXXX", [](HodBuilder&) {}); },
         {"Skipped NRML XXXX Length=4 at offset 50: not read"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        HodBuilder b;
        b.Start();
        // The builder's size before a chunk is added is the offset at which that chunk will start;
        // here it is 50, right after the header of FORM HVMD.
        const int64_t meshRunAt = static_cast<int64_t>(b.Size());
        c.meshRun(b);
        b.EndHVMD();
        const int64_t dtrmAt = static_cast<int64_t>(b.Size());
        test::Dtrm(b, 1, [](HodBuilder& h) { test::Joint(h, "Root", ""); });
        // A chunk's length leaves out its own 8 header bytes, the identifier and the length field.
        const int64_t dtrmLength = static_cast<int64_t>(b.Size()) - dtrmAt - 8;
        test::Info(b, "Owner");
        const test::Loaded l = LoadFixture(b, dir);
        // FORM HVMD starts at 38 and its length counts from 46. Without meshes FORM DTRM starts at
        // 50, which gives 4; the 12 bytes of the foreign chunk make it 16. Positions are logged
        // counted from one, hence the added 1.
        std::vector<std::string> expected = {"FORM Length=" + std::to_string(dtrmAt - 46), "HVMD",
                                             std::to_string(meshRunAt + 1)};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        // FORM DTRM holds nothing but HIER here, so HIER's length is smaller by 12: the 4 type
        // bytes of the form and HIER's own 8 header bytes.
        for (const std::string& line : {std::to_string(dtrmAt + 1), "FORM Length=" + std::to_string(dtrmLength),
                                        std::string("DTRM"), "HIER Length=" + std::to_string(dtrmLength - 12)})
            expected.push_back(line);
        // Guards the range taken below, which would run past the end of a shorter log.
        ASSERT_GE(l.sink.log.size(), 4 + expected.size());
        // The first four lines belong to FORM VERS and FORM NAME, a length line and a value line
        // each.
        EXPECT_EQ(std::vector<std::string>(l.sink.log.begin() + 4, l.sink.log.begin() + 4 + expected.size()),
                  expected);
        EXPECT_EQ(l.sink.log.back(), "EOF");
    }
}

// A file that is no HOD file loaded with every option on: nothing shown, the
// debug file alone written, holding the report.
void ExpectOnlyTheReportWithEveryOption(const std::filesystem::path& hod, const std::string& report) {
    // A fresh folder apart from the HOD file, so that the listing below shows only what this load
    // wrote.
    TempDir out;
    LoadOptions every;
    every.extractObjects = every.extractTextures = every.showHierarchy = every.debugToFile = true;
    every.extractGltf = true;
    every.textureFormat = TextureFileFormat::Both;
    RecordingSink sink;
    LoadRequest request;
    request.hodPath = hod.string();
    request.outputDir = out.path();
    const LoadOutcome outcome = LoadHOD(request, every, sink);
    EXPECT_EQ(outcome.error, report);
    const test::ListsShown shown = test::ListsShownOf(*outcome.model);
    EXPECT_TRUE(shown.textures.empty() && shown.meshes.empty() && shown.tree.empty());
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(out.path())) files.push_back(e.path().filename().string());
    // Comparing the whole listing also catches a model, texture or glTF file that should not be
    // there.
    EXPECT_EQ(files, std::vector<std::string>{hod.stem().string() + "_debug.txt"});
    EXPECT_EQ(test::ReadFile(out / (hod.stem().string() + "_debug.txt")), report + "\r\n");
}

// How the walk ends, on whole small files: the outcome, the exit status of
// the command line, the lines that show it and the log's last line.
TEST(LoadDriver, OutcomeOfTheWalk) {
    // One file and all that its load must report. The defaults describe a walk that covers the
    // whole file with nothing left and no failure, so a row names only what differs.
    struct Row {
        std::string what;
        HodBuilder file;
        LoadEnd end;
        std::string error;               // empty for "EOF"
        int64_t walked = -1;             // -1: the whole file
        int64_t bytesLeft = 0;
        std::vector<std::string> lines;  // in this order in the log
        bool onlyThese = false;          // and nothing else
        int failedChunks = 0;
        // Where the report points: the first failing reader, the offset, the chunk a cut ends in.
        std::string reader = "";
        // Stays -1 when there is no error to point at.
        int64_t errorAt = -1;
        std::string cutChunk = "";
    };
    std::vector<Row> rows;
    const std::string notHod = "not a HOD file: it does not begin with FORM VERS";

    rows.push_back({"clean model", SmallModel(), LoadEnd::EndOfFile, "", -1, 0, {"sName=Owner"}});
    {
        HodBuilder zeros;
        zeros.Zeros(5000);
        rows.push_back({"5,000 zero bytes", zeros, LoadEnd::NotHod, notHod, 0, 0, {notHod}, true});
        rows.back().errorAt = 0;
        HodBuilder text;
        text.Raw("FORMs are filled in by hand.\r\nVERSION 2\r\n");
        rows.push_back({"a text file", text, LoadEnd::NotHod, notHod, 0, 0, {notHod}, true});
        rows.back().errorAt = 0;
        // A fixed seed gives the same bytes in every run, so a failure can be repeated.
        std::mt19937 rng(20240611);
        std::vector<uint8_t> noise(4096);
        for (uint8_t& byte : noise) byte = static_cast<uint8_t>(rng());
        HodBuilder random;
        random.Raw(noise);
        rows.push_back({"4,096 random bytes", random, LoadEnd::NotHod, notHod, 0, 0, {notHod}, true});
        rows.back().errorAt = 0;
        HodBuilder nameFirst;  // the two forms a file begins with, the other way round
        nameFirst.Typed("FORM", "NAME", [](HodBuilder& c) { c.Raw("Model"); });
        nameFirst.Typed("FORM", "VERS", [](HodBuilder& c) { c.Long(512); });
        rows.push_back({"FORM NAME before FORM VERS", nameFirst, LoadEnd::NotHod, notHod, 0, 0, {notHod}, true});
        rows.back().errorAt = 0;
        // The version and name as normal chunks of the same layout, and no owner.
        HodBuilder nrml;
        nrml.Typed("NRML", "VERS", [](HodBuilder& c) { c.Long(512); });
        nrml.Typed("NRML", "NAME", [](HodBuilder& c) { c.Raw("Test Model"); });
        rows.push_back({"a file that begins with NRML VERS", nrml, LoadEnd::EndOfFile, "", -1, 0,
                        {"NRML Length=8", "VERS= 512", "NRML Length=14", "NAME= Test Model",
                         "No owner chunk: the file ends after NRML NAME with no FORM INFO", "EOF"},
                        true});
    }
    {
        HodBuilder b = SmallModel();
        // Taken before the extra byte is added: it is the end of the last whole chunk, and so the
        // number of bytes walked, the offset in the report and the error offset at once.
        const int64_t end = static_cast<int64_t>(b.Size());
        b.Byte(0);
        rows.push_back({"one byte after FORM INFO", b, LoadEnd::LeftOver,
                        "1 byte left over after the last chunk, at offset " + std::to_string(end), end, 1,
                        {"sName=Owner"}});
        rows.back().errorAt = end;
    }
    {
        HodBuilder b;
        b.Start().EndHVMD();
        test::Dtrm(b, 1, [](HodBuilder& h) { test::Joint(h, "Root", ""); });
        const int64_t infoAt = static_cast<int64_t>(b.Size());
        test::Info(b, "Owner");
        b.MutableBytes().resize(b.Size() - 3);  // 2 of the owner name's 5 bytes are left
        // For a cut file the count of bytes left means the bytes that are missing, here the 3
        // taken away. The owner's reader still logs the two letters it could get.
        rows.push_back({"file cut inside FORM INFO", b, LoadEnd::CutShort,
                        "cut short: the file ends inside FORM INFO (at offset " + std::to_string(infoAt) +
                            "), 3 bytes are missing",
                        -1, 3, {"-------FORM INFO---------", "sName=Ow"}});
        rows.back().errorAt = infoAt;
        rows.back().cutChunk = "FORM INFO";
    }
    {
        HodBuilder b;
        b.Start().EndHVMD();
        test::Dtrm(b, 1, [](HodBuilder& h) { test::Joint(h, "Root", ""); });
        // A missing owner is only noted in the log; the load still ends as a complete one.
        rows.push_back({"no FORM INFO after FORM DTRM", b, LoadEnd::EndOfFile, "", -1, 0,
                        {"Num HIER=1", "No owner chunk: the file ends after FORM DTRM with no FORM INFO"}});
    }
    {
        int64_t animAt = 0;
        HodBuilder b = SmallModel([&](HodBuilder& d) {
            // The body runs while the whole file is being built, so the size at this point is the
            // chunk's offset in the file, not within FORM DTRM.
            animAt = static_cast<int64_t>(d.Size());
            // No reader takes this chunk in FORM DTRM. Its logged length is 12, the 4 type bytes
            // and two numbers of 4 bytes.
            d.Typed("NRML", "ANIM", [](HodBuilder& a) { a.Long(3).Long(4); });
        });
        const int64_t xtraAt = static_cast<int64_t>(b.Size());
        b.Chunk("XTRA", [](HodBuilder& x) { x.Long(7); });  // a whole chunk after FORM INFO is walked
        rows.push_back({"unknown chunks in FORM DTRM and at the top level", b, LoadEnd::EndOfFile, "", -1, 0,
                        {"Skipped NRML ANIM Length=12 at offset " + std::to_string(animAt) + ": not read",
                         "sName=Owner", "Skipped XTRA Length=4 at offset " + std::to_string(xtraAt) + ": not read"}});
    }
    {
        int64_t burnAt = 0;
        HodBuilder b = SmallModel([&](HodBuilder& d) {
            burnAt = static_cast<int64_t>(d.Size());
            d.Chunk("BURN", [](HodBuilder& c) {
                // A whole record with a point count of 0, so its float follows the count directly.
                c.Name("Flame").Name("Root").Long(0).Float(0.5f);
                c.Zeros(4);  // after the record
            });
        });
        // Bytes that a reader leaves at the end of its chunk are logged but do not count as a
        // failure; the walk goes on at the chunk's end.
        rows.push_back({"a reader that stops before its chunk's end", b, LoadEnd::EndOfFile, "", -1, 0,
                        {"Name=Flame", "ReadDTRM: 4 bytes at the end of BURN at offset " + std::to_string(burnAt) +
                                           " not read"}});
    }
    // A BURN chunk that ends after its name and parent: its reader reads the
    // point count past the chunk's end.
    const auto shortBurn = [](HodBuilder& d, std::string_view name) {
        d.Chunk("BURN", [&](HodBuilder& c) { c.Name(name).Name("Root"); });
        // The size after the chunk is the offset of its end, where the read of the point count
        // begins and fails.
        return static_cast<int64_t>(d.Size());
    };
    {
        // Both are filled in by the body while SmallModel runs and read only after it has
        // returned, so they must be declared before the builder.
        std::string error;
        int64_t at = 0;
        HodBuilder b = SmallModel([&](HodBuilder& d) {
            at = shortBurn(d, "Flame");
            const std::string end = std::to_string(at);
            error = "ReadDTRM failed at offset " + end + ": reads past the end of its chunk at offset " + end;
            // A good chunk after the bad one: its name in the log shows that the walk goes on
            // after a reader fails.
            test::Burn(d, "Flame2", "Root");
        });
        // The whole file counts as walked although one chunk failed, because the chunk's length
        // still tells where the next one starts.
        rows.push_back({"a chunk in the middle that its reader cannot read", b, LoadEnd::Failed, error, -1, 0,
                        {error, "Name=Flame2", "sName=Owner"}, false, 1, "ReadDTRM", at});
    }
    {
        std::string first, second;
        int64_t at = 0;
        HodBuilder b = SmallModel([&](HodBuilder& d) {
            at = shortBurn(d, "Flame");
            first = std::to_string(at);
            second = std::to_string(shortBurn(d, "Flame2"));
        });
        const std::string error =
            "ReadDTRM failed at offset " + first + ": reads past the end of its chunk at offset " + first;
        // Each failure gets its own log line, but the outcome keeps the reader and the offset of
        // the first and only counts the rest, as "(and 1 more)".
        rows.push_back({"two chunks that their readers cannot read", b, LoadEnd::Failed, error + " (and 1 more)", -1, 0,
                        {error, "ReadDTRM failed at offset " + second + ": reads past the end of its chunk at offset " +
                                    second,
                         "sName=Owner"},
                        false, 2, "ReadDTRM", at});
    }

    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TempDir dir;
        // Loads the row's file from its own folder with the default options; the outcome and the
        // log are compared field by field below.
        const test::Loaded l = LoadFixture(r.file, dir);
        const LoadOutcome& o = l.outcome;
        const std::vector<std::string>& log = l.sink.log;
        const int64_t size = static_cast<int64_t>(r.file.Size());
        EXPECT_TRUE(o.started);
        EXPECT_EQ(o.end, r.end);
        EXPECT_EQ(o.completed, r.end == LoadEnd::EndOfFile);
        // Only a file read to its end gives 0 and only left-over bytes give 3; a cut file, a
        // failed reader and a file of another kind all give 1.
        EXPECT_EQ(o.ExitStatus(), r.end == LoadEnd::EndOfFile ? 0 : r.end == LoadEnd::LeftOver ? 3 : 1);
        EXPECT_EQ(o.error, r.error);
        EXPECT_EQ(o.fileSize, size);
        EXPECT_EQ(o.walked, r.walked < 0 ? size : r.walked);
        EXPECT_EQ(o.bytesLeft, r.bytesLeft);
        EXPECT_EQ(o.failedChunks, r.failedChunks);
        EXPECT_EQ(o.errorReader, r.reader);
        EXPECT_EQ(o.errorOffset, r.errorAt);
        EXPECT_EQ(o.cutChunk, r.cutChunk);
        EXPECT_EQ(o.Summary(), "walked " + std::to_string(o.walked) + " of " + std::to_string(size) + " bytes, " +
                                   (r.error.empty() ? "EOF" : r.error));
        ASSERT_FALSE(log.empty());
        // The last line depends on the ending: "EOF", the report with a prefix when a reader
        // failed, or the bare report in the other cases.
        EXPECT_EQ(log.back(), r.end == LoadEnd::EndOfFile ? "EOF"
                              : r.end == LoadEnd::Failed  ? "Not read completely: " + r.error
                                                          : r.error);
        EXPECT_TRUE(InOrder(log, r.lines)) << Lines(log);
        // For these rows an additional line is an error too, so the whole log is compared; in the
        // others it must at least begin with the version chunk.
        if (r.onlyThese) {
            EXPECT_EQ(log, r.lines);
        } else {
            EXPECT_EQ(log.front(), "FORM Length=8");
        }
        if (r.end == LoadEnd::NotHod) {
            // A refused file leaves an empty chunk list in the model, and the same must hold for
            // its outputs when every option is on.
            EXPECT_TRUE(o.model->chunks.empty());
            ExpectOnlyTheReportWithEveryOption(l.hodPath, r.error);
        }
    }
}

// FORM DTRM's chunks stand in runs; a BURN chunk after a FORM GLOW, whose run
// comes later, is read where it stands and its node joins the tree.
TEST(LoadDriver, BurnAfterAGlowFormIsReadWhereItStands) {
    TempDir dir;
    int64_t glowEnd = 0;
    HodBuilder b = SmallModel([&](HodBuilder& d) {
        test::Glow(d, "Glow");
        // Where the FORM GLOW ends and the BURN chunk begins. The log shows this position counted
        // from one, hence the added 1 below.
        glowEnd = static_cast<int64_t>(d.Size());
        test::Burn(d, "Flame", "Root");
    });
    LoadOptions options;
    options.showHierarchy = true;
    const test::Loaded l = LoadFixture(b, dir, options);
    EXPECT_EQ(l.outcome.end, LoadEnd::EndOfFile);
    // The length 37 is 9 bytes for "Flame" and 8 for "Root", each with a 4-byte count before its
    // letters, then 4 for the point count, 12 for the point and 4 for the float.
    EXPECT_TRUE(InOrder(l.sink.log, {"-------FORM GLOW---------", "ReadGLOW: " + std::to_string(glowEnd + 1), "BURN",
                                     "BURN Length=37", "Name=Flame", "Parent=Root", "Num Coords=1", "Unknown1=0.5",
                                     "#1= 1 | 2 | 3", "ReadNAVL: FORM | INFO", "EOF"}))
        << Lines(l.sink.log);
    // Reading the chunk out of its run must not also report it as skipped or as read in part.
    for (const std::string& line : l.sink.log) EXPECT_EQ(line.find(" not read"), std::string::npos) << line;

    // One node for the model's root and one for the burn, which hangs under the joint named
    // "Root".
    ASSERT_EQ(l.shown.tree.size(), 2u);
    EXPECT_EQ(l.shown.tree[0].text, "FIXTURE");
    EXPECT_EQ(l.shown.tree[1].parentKey, "Root");
    EXPECT_EQ(l.shown.tree[1].key, "Flame");
    EXPECT_NE(std::find(l.shown.expanded.begin(), l.shown.expanded.end(), "Flame"), l.shown.expanded.end());

    const HodModel& model = *l.outcome.model;
    EXPECT_EQ(model.structure.GLOW.size(), 1u);
    ASSERT_EQ(model.structure.DTRM.BURN.size(), 1u);
    EXPECT_EQ(model.structure.DTRM.BURN[0].sName, "Flame");
    // The chunk list of the model also records who read each chunk and inside which one it stands.
    const auto burn = std::find_if(model.chunks.begin(), model.chunks.end(),
                                   [](const ChunkEntry& e) { return e.chunk.IsPlain("BURN"); });
    ASSERT_NE(burn, model.chunks.end());
    EXPECT_EQ(burn->reader, "ReadDTRM");
    EXPECT_FALSE(burn->failed);
    // The parent is an index into the same chunk list, so it must be checked before it is used as
    // a subscript below.
    ASSERT_GE(burn->parent, 0);
    EXPECT_TRUE(model.chunks[static_cast<size_t>(burn->parent)].chunk.Is("FORM", "DTRM"));
}

// Bytes the front end holds already are walked as the file would be; the
// HOD path only names the outputs, and the bytes are not copied.
TEST(LoadDriver, BytesInMemoryLoadAsTheFileDoes) {
    TempDir dir;
    HodBuilder b = SmallModel([](HodBuilder& d) {
        test::Glow(d, "Glow");
        test::Burn(d, "Flame", "Root");
        d.Typed("NRML", "ANIM", [](HodBuilder& a) { a.Long(3); });
    });
    b.Byte(0);  // one byte left over, so the outcome has a report
    LoadOptions options;
    options.showHierarchy = true;
    options.debugToFile = true;
    const test::Loaded fromFile = LoadFixture(b, dir, options, "ship.hod");

    // A folder of its own lets both loads use the name ship.hod, so their debug files have the
    // same name without one replacing the other.
    std::filesystem::create_directory(dir / "memory");
    // The load takes shared ownership of constant bytes, so the builder's bytes are put into such
    // a buffer once, here.
    const auto bytes = std::make_shared<const Bytes>(b.Bytes().begin(), b.Bytes().end());
    RecordingSink sink;
    LoadRequest request;
    request.hodPath = (dir / "memory" / "ship.hod").string();  // no such file
    request.bytes = bytes;
    const LoadOutcome outcome = LoadHOD(request, options, sink);

    EXPECT_EQ(sink.log, fromFile.sink.log);
    EXPECT_EQ(outcome.end, LoadEnd::LeftOver);
    EXPECT_EQ(outcome.Summary(), fromFile.outcome.Summary());
    const test::ListsShown shown = test::ListsShownOf(*outcome.model);
    // The sizes must agree before the loop, which uses one index for both lists.
    ASSERT_EQ(shown.tree.size(), fromFile.shown.tree.size());
    for (size_t i = 0; i < shown.tree.size(); ++i) {
        EXPECT_EQ(shown.tree[i].key, fromFile.shown.tree[i].key);
        EXPECT_EQ(shown.tree[i].text, fromFile.shown.tree[i].text);
    }
    // The debug files must match byte for byte, the report on the left-over byte included.
    EXPECT_EQ(test::ReadFile(dir / "memory" / "ship_debug.txt"), test::ReadFile(dir / "ship_debug.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir / "memory" / "ship.hod"));
    // Compares addresses, since comparing contents would also pass for a copy. The model holds the
    // same buffer that was handed in.
    EXPECT_EQ(outcome.model->fileBytes.get(), bytes.get());
}

TEST(LoadDriver, FileCutShortReportsWhereAndClosesItsFiles) {
    TempDir dir;
    HodBuilder b;
    b.Typed("FORM", "VERS", [](HodBuilder& c) { c.Long(512); });
    // The chunk starts at 16 and its length counts from 24, so it should end at 24 + 40 = 64. The
    // file ends at 16 + 12 + 3 = 31, so 33 bytes are missing.
    b.Id("FORM").LongBE(40).Id("NAME").Raw("cut");  // the name runs past the end
    LoadOptions options;
    options.debugToFile = true;
    // Taken before the load, so that an input or debug file left open shows up as a higher count
    // afterwards.
    const int before = OpenFileCount();
    test::Loaded l = LoadFixture(b, dir, options, "cut.hod");
    EXPECT_EQ(OpenFileCount(), before);
    EXPECT_FALSE(l.outcome.completed);
    EXPECT_EQ(l.outcome.end, LoadEnd::CutShort);
    const std::string cut = "cut short: the file ends inside FORM NAME (at offset 16), 33 bytes are missing";
    EXPECT_EQ(l.outcome.error, cut);
    EXPECT_EQ(l.outcome.bytesLeft, 33);
    // The walk stops at 28, behind the type bytes of FORM NAME, because the three letters after it
    // are not a whole name.
    EXPECT_EQ(l.outcome.Summary(), "walked 28 of 31 bytes, " + cut);
    // The reader's failure is the cut itself, not one more failed chunk.
    EXPECT_EQ(l.outcome.failedChunks, 0);
    const std::vector<std::string> expected = {"FORM Length=8", "VERS= 512",
                                               "ReadNAME failed at offset 28: unexpected end of file", cut};
    // The reader's own message comes first and the report on the cut follows as the last line; the
    // debug file holds the same lines, each ended by CR LF.
    EXPECT_EQ(l.sink.log, expected);
    EXPECT_EQ(test::ReadFile(dir / "cut_debug.txt"),
              "FORM Length=8\r\nVERS= 512\r\nReadNAME failed at offset 28: unexpected end of file\r\n" + cut + "\r\n");
}

TEST(LoadDriver, BadPathsEndTheLoadWithAMessage) {
    TempDir dir;
    std::filesystem::create_directory(dir / "folder.hod");
    std::filesystem::path empty = dir / "empty.hod";
    // A builder without content writes a file of zero bytes. It can be opened, so it ends as a
    // file of the wrong kind and not as one that could not be opened.
    HodBuilder().WriteTo(empty);
#ifndef _WIN32
    // A FIFO that no one writes into: opened without blocking and refused, never waited on.
    ASSERT_EQ(::mkfifo((dir / "fifo.hod").c_str(), 0600), 0);
#endif
    struct Case {
        std::string path;
        std::string error;
        LoadEnd end;
    } cases[] = {
        {(dir / "missing.hod").string(), "No such file", LoadEnd::NotOpened},
#ifndef _WIN32
        {(dir / "fifo.hod").string(), "not a regular file", LoadEnd::NotOpened},
        {"/dev/null", "not a regular file", LoadEnd::NotOpened},
#endif
        {(dir / "folder.hod").string(), "is a folder", LoadEnd::NotOpened},
        {"", "no HOD file given", LoadEnd::NotOpened},
        {empty.string(), "not a HOD file: it does not begin with FORM VERS", LoadEnd::NotHod},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        RecordingSink sink;
        // Stands for the log of an earlier load, so the checks below can tell whether the sink was
        // cleared.
        sink.log = {"previous load"};
        LoadRequest request;
        request.hodPath = c.path;
        const LoadOutcome outcome = LoadHOD(request, LoadOptions{}, sink);
        EXPECT_FALSE(outcome.completed);
        EXPECT_EQ(outcome.end, c.end);
        EXPECT_EQ(outcome.ExitStatus(), 1);
        EXPECT_NE(outcome.error.find(c.error), std::string::npos) << outcome.error;
        if (c.end == LoadEnd::NotOpened) {
            EXPECT_EQ(sink.log, std::vector<std::string>{"previous load"});  // the old log stays
        } else {
            // Once a file is opened the old log is cleared, and the report is the only line.
            EXPECT_EQ(sink.log, std::vector<std::string>{outcome.error});
        }
    }
}

TEST(LoadDriver, DebugFileThatCannotBeCreatedEndsTheLoadBeforeAnyReader) {
    TempDir dir;
    SmallModel().WriteTo(dir / "ship.hod");
    // An empty file with this name takes the place of the output folder, so creating anything
    // below it must fail.
    HodBuilder().WriteTo(dir / "not-a-folder");
    LoadOptions options;
    options.debugToFile = true;
    RecordingSink sink;
    sink.log = {"previous load"};
    LoadRequest request;
    request.hodPath = (dir / "ship.hod").string();
    request.outputDir = dir / "not-a-folder";  // the debug file cannot be created in a file
    const LoadOutcome outcome = LoadHOD(request, options, sink);
    EXPECT_FALSE(outcome.completed);
    EXPECT_EQ(outcome.end, LoadEnd::NotOpened);
    EXPECT_NE(outcome.error.find("LoadHOD failed at offset 0: cannot create the debug file"), std::string::npos)
        << outcome.error;
    // The debug file is created before the log is cleared, so this failure leaves the previous
    // lines in place.
    EXPECT_EQ(sink.log, std::vector<std::string>{"previous load"});
}

TEST(LoadDriver, DebugFileOfASecondLoadHoldsOnlyItsLines) {
    TempDir dir;
    LoadOptions options;
    options.debugToFile = true;
    // The long name makes the first debug file longer than the second, so text left behind by the
    // first would show in the comparison.
    LoadFixture(SmallModel({}, "First model name, a long one"), dir, options, "ship.hod");
    HodBuilder second;
    second.Typed("FORM", "VERS", [](HodBuilder& c) { c.Long(2); });
    test::Loaded l = LoadFixture(second, dir, options, "ship.hod");
    std::string expected;
    // The sink's lines carry no line end of their own; the debug file ends each with CR LF.
    for (const std::string& line : l.sink.log) expected += line + "\r\n";
    EXPECT_EQ(test::ReadFile(dir / "ship_debug.txt"), expected);
    EXPECT_EQ(l.sink.log.front(), "FORM Length=8");
    EXPECT_EQ(l.sink.log[1], "VERS= 2");
}

TEST(LoadDriver, DebugFileNameDropsTheLastFourCharacters) {
    // Four characters are cut off whatever they are, then "_debug.txt" is added. With ".hod" this
    // removes the extension; "ship.HOD2" loses "HOD2" and keeps its dot, and "a.h" has only three
    // characters, so it throws.
    EXPECT_EQ(DebugFile::NameFor("D:\\ships\\frigate.hod").string(), "D:\\ships\\frigate_debug.txt");
    EXPECT_EQ(DebugFile::NameFor("ship.HOD2").string(), "ship._debug.txt");
    EXPECT_THROW(DebugFile::NameFor("a.h"), HodError);

    TempDir dir;
    LoadOptions options;
    options.debugToFile = true;
    LoadFixture(SmallModel(), dir, options, "ship.HOD2");
    EXPECT_TRUE(std::filesystem::exists(dir / "ship._debug.txt"));
}

// "LoD to Extract" and "Start With" are numbers for the object export: when
// it is on, a text that is no number is refused before the file is opened.
TEST(LoadDriver, OptionTextThatIsNoNumberIsRefusedBeforeReading) {
    struct Case {
        bool extractObjects;
        const char* lod;
        const char* startWith;
        std::string refusal;  // empty: the load runs
    } cases[] = {
        {true, "abc", "0", "\"LoD to Extract\" text \"abc\" is not a number"},
        {true, "1", "1x", "\"Start With\" text \"1x\" is not a number"},
        {false, "abc", "1x", ""},  // nothing reads them
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lod);
        TempDir dir;
        SmallModel().WriteTo(dir / "ship.hod");
        LoadOptions options;
        options.extractObjects = c.extractObjects;
        options.lodText = c.lod;
        options.startWithText = c.startWith;
        // On in every row, so that a refused load would leave a debug file behind if the texts
        // were checked too late.
        options.debugToFile = true;
        RecordingSink sink;
        sink.log = {"previous load"};
        LoadRequest request;
        request.hodPath = (dir / "ship.hod").string();
        const LoadOutcome outcome = LoadHOD(request, options, sink);
        // With the object export off, the same bad texts do not stop the load, and the checks for
        // a refusal do not apply.
        if (c.refusal.empty()) {
            EXPECT_EQ(outcome.end, LoadEnd::EndOfFile);
            continue;
        }
        // The load counts as not started, which sets a bad option apart from a file that could not
        // be opened.
        EXPECT_FALSE(outcome.started);
        EXPECT_EQ(outcome.end, LoadEnd::NotStarted);
        EXPECT_EQ(outcome.error, c.refusal);
        EXPECT_EQ(sink.log, std::vector<std::string>{"previous load"});
        // Nothing written: no debug file, no export.
        std::vector<std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) files.push_back(e.path().filename().string());
        EXPECT_EQ(files, std::vector<std::string>{"ship.hod"});
    }
}

TEST(LoadDriver, ProcessesEventsBetweenChunks) {
    TempDir dir;
    test::Loaded l = LoadFixture(SmallModel(), dir);
    // After VERS, NAME, HVMD, HIER, DTRM and INFO at least.
    EXPECT_GE(l.sink.eventPoints, 6);
}

// The progress the walk reports, a cancel between two chunks, and the files a
// load says it has written.
TEST(LoadDriver, ProgressCancelAndTheFilesWritten) {
    TempDir dir;
    SmallModel().WriteTo(dir / "ship.hod");
    // Records each progress report and can ask for a cancel from inside one, which makes the stop
    // fall at a known offset instead of depending on time.
    struct Sink : RecordingSink {
        std::vector<int64_t> progress;
        std::atomic<bool>* cancel = nullptr;
        int64_t cancelAt = -1;
        int64_t size = 0;
        void SetProgress(int64_t walked, int64_t total) override {
            EXPECT_EQ(total, size);
            progress.push_back(walked);
            // The flag is only set here; the load looks at it itself and stops before its next
            // chunk. Without a flag the sink just records.
            if (cancel && walked >= cancelAt) cancel->store(true);
        }
    };
    LoadOptions options;
    options.debugToFile = true;
    LoadRequest request;
    request.hodPath = (dir / "ship.hod").string();

    Sink whole;
    whole.size = static_cast<int64_t>(std::filesystem::file_size(dir / "ship.hod"));
    const LoadOutcome done = LoadHOD(request, options, whole);
    ASSERT_EQ(done.end, LoadEnd::EndOfFile) << done.Summary();
    ASSERT_FALSE(whole.progress.empty());
    // Reports may repeat a value but must not go back, and the last must reach the file's size.
    EXPECT_TRUE(std::is_sorted(whole.progress.begin(), whole.progress.end()));
    EXPECT_EQ(whole.progress.back(), done.fileSize);
    EXPECT_EQ(done.written, (std::vector<std::filesystem::path>{dir / "ship_debug.txt"}));

    // Asked to stop once FORM HVMD is walked: FORM DTRM is not read.
    std::atomic<bool> cancel{false};
    Sink stopped;
    stopped.size = whole.size;
    stopped.cancel = &cancel;
    // FORM VERS takes 16 bytes, FORM NAME 22 and the empty FORM HVMD 12, so 50 is where FORM DTRM
    // begins.
    stopped.cancelAt = 50;
    request.cancel = &cancel;
    const LoadOutcome cancelled = LoadHOD(request, options, stopped);
    EXPECT_EQ(cancelled.end, LoadEnd::Cancelled);
    EXPECT_EQ(cancelled.ExitStatus(), 1);
    EXPECT_EQ(cancelled.error, "cancelled at offset 50");
    EXPECT_EQ(stopped.log.back(), "cancelled at offset 50");
    EXPECT_EQ(std::count(stopped.log.begin(), stopped.log.end(), "DTRM"), 0);
    // The lines logged before the cancel are kept in the debug file; 15 characters are the first
    // line's 13 and its CR LF.
    EXPECT_EQ(test::ReadFile(dir / "ship_debug.txt").substr(0, 15), "FORM Length=8\r\n");
}

// A load cannot start while another runs: the sink's event point is where a
// front end could try.
TEST(LoadDriver, SecondLoadDuringALoadStartsNothing) {
    TempDir dir;
    SmallModel().WriteTo(dir / "a.hod");
    // Tries a second load from inside the first, at an event point, and keeps the outcome for the
    // checks after the outer load has ended.
    struct Reentrant : RecordingSink {
        std::string path;
        LoadOutcome inner;
        bool tried = false;
        void ProcessEvents() override {
            // One attempt is enough; without this test every later event point would try again and
            // replace the stored outcome.
            if (tried) return;
            tried = true;
            // The inner load gets a plain sink of its own, so it cannot come back into this method
            // or touch the outer log.
            RecordingSink other;
            LoadRequest request;
            request.hodPath = path;
            inner = LoadHOD(request, LoadOptions{}, other);
        }
    } sink;
    sink.path = (dir / "a.hod").string();
    LoadRequest request;
    request.hodPath = sink.path;
    const LoadOutcome outer = LoadHOD(request, LoadOptions{}, sink);
    // The refused attempt must not disturb the load that is running, which still reads its file to
    // the end.
    EXPECT_TRUE(outer.started);
    EXPECT_EQ(outer.end, LoadEnd::EndOfFile);
    EXPECT_FALSE(sink.inner.started);
    EXPECT_EQ(sink.inner.error, "a load is already running");
    // The mark of a running load must be gone after the outer load returns, or each later load
    // would be refused.
    EXPECT_FALSE(IsLoadRunning());
}

}  // namespace
}  // namespace tessary
