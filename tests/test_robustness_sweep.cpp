// Cut and corrupted inputs: every load ends with one of the walk's outcomes,
// its report as the log's last line, never a signal, a hang or a runaway
// allocation, and writes only into its output folder. A file cut anywhere
// never ends as "EOF". Each load runs in a child process, several at a time.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <thread>

#include "tests/TestSupport.h"
#include "tests/test_meshes_fixtures.h"
#include "tests/test_structure_fixtures.h"
#include "tests/test_textures_fixtures.h"

#if defined(__SANITIZE_ADDRESS__)
#define TESSARY_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSARY_UNDER_ASAN 1
#endif
#endif

namespace tessary {
namespace {

using test::HodBuilder;
using test::TempDir;

#ifdef TESSARY_UNDER_ASAN
constexpr bool kUnderAsan = true;
constexpr unsigned kHangSeconds = 120;
#else
constexpr bool kUnderAsan = false;
constexpr unsigned kHangSeconds = 30;
#endif

LoadOptions EveryOption() {
    LoadOptions o;
    o.extractObjects = o.extractTextures = o.showHierarchy = o.reverseUV = o.debugToFile = true;
    o.extractGltf = true;
    o.textureFormat = TextureFileFormat::Both;
    return o;
}

// The line the log ends with for an outcome.
std::string ExpectedLastLine(const LoadOutcome& o) {
    if (o.end == LoadEnd::EndOfFile) return "EOF";
    if (o.end == LoadEnd::Failed) return "Not read completely: " + o.error;
    return o.error;
}

const char* EndName(int end) {
    static const char* const kNames[] = {"NotStarted", "NotOpened", "NotHod",   "CutShort",
                                         "Failed",     "LeftOver",  "EndOfFile"};
    return end >= 0 && end < static_cast<int>(std::size(kNames)) ? kNames[end] : "unknown";
}

int ExpectedStatus(LoadEnd end) { return end == LoadEnd::EndOfFile ? 0 : end == LoadEnd::LeftOver ? 3 : 1; }

long StatmKiB(int field) {
    std::ifstream statm("/proc/self/statm");
    long v[2] = {0, 0};
    statm >> v[0] >> v[1];
    return v[field] * (::sysconf(_SC_PAGESIZE) / 1024);
}

// One load: the first `keep` bytes of `source`, with `patch` written at `patchAt`.
struct Case {
    std::string label;
    const std::vector<uint8_t>* source = nullptr;
    size_t keep = 0;
    size_t patchAt = 0;
    std::vector<uint8_t> patch;
    bool cut = false;  // shorter than the file's chunks: must end as cut short, never as "EOF"
    // It ends right after a whole top-level chunk (the owner chunk is
    // optional): must end as "EOF".
    bool afterWholeChunk = false;
};

struct Result {
    bool signalled = false;
    int signal = 0;
    int exitCode = -1;
    bool reported = false;  // the child wrote its line
    int end = -1;
    int completed = 0;
    int status = -1;
    int lastIsReport = 0;
    int debugIsSame = 0;
    int outOfMemory = 0;  // a log line says "out of memory"
    long growthKiB = 0;
    std::string lastLine;
    std::string error;
    std::vector<std::string> stray;  // what the load wrote beside its output folder
};

// Whether the debug file's last line is `line` (its lines end with CR LF).
bool DebugFileEndsWith(const std::filesystem::path& path, const std::string& line) {
    const std::string text = test::ReadFile(path);
    return text == line + "\r\n" || text.ends_with("\r\n" + line + "\r\n");
}

std::string OneLine(std::string s) {
    std::replace(s.begin(), s.end(), '\n', ' ');
    if (s.size() > 400) s.resize(400);
    return s;
}

// The child: loads the case from memory with every option on, exports into
// `dir`/out, and writes what it saw to `fd`.
[[noreturn]] void RunChild(const Case& c, const std::filesystem::path& dir, int fd) {
    ::alarm(kHangSeconds);  // a hang ends as SIGALRM
    auto bytes = std::make_shared<Bytes>(c.source->begin(), c.source->begin() + static_cast<std::ptrdiff_t>(c.keep));
    for (size_t i = 0; i < c.patch.size() && c.patchAt + i < bytes->size(); ++i) (*bytes)[c.patchAt + i] = c.patch[i];
    const long before = StatmKiB(1);
    if (!kUnderAsan) {
        // A runaway allocation fails here as "out of memory" instead of taking the machine's memory.
        struct rlimit limit {};
        limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(StatmKiB(0) + 1024 * 1024) * 1024;
        ::setrlimit(RLIMIT_AS, &limit);
    }
    RecordingSink sink;
    LoadRequest request;
    request.hodPath = (dir / "in.hod").string();
    request.bytes = bytes;
    request.outputDir = dir / "out";
    const LoadOutcome o = LoadHOD(request, EveryOption(), sink);
    struct rusage ru {};
    ::getrusage(RUSAGE_SELF, &ru);
    const std::string last = sink.log.empty() ? std::string("(no log)") : sink.log.back();
    const bool outOfMemory = std::any_of(sink.log.begin(), sink.log.end(), [](const std::string& line) {
        return line.find("out of memory") != std::string::npos;
    });
    const std::string text =
        std::to_string(static_cast<int>(o.end)) + " " + std::to_string(o.completed ? 1 : 0) + " " +
        std::to_string(o.ExitStatus()) + " " + std::to_string(last == ExpectedLastLine(o) ? 1 : 0) + " " +
        std::to_string(DebugFileEndsWith(dir / "out" / "in_debug.txt", last) ? 1 : 0) + " " +
        std::to_string(outOfMemory ? 1 : 0) + " " + std::to_string(ru.ru_maxrss - before) + "\n" + OneLine(last) +
        "\n" + OneLine(o.error) + "\n";
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) ::_exit(2);
        done += static_cast<size_t>(n);
    }
    ::_exit(0);
}

Result Collect(int status, int fd, const std::filesystem::path& dir) {
    Result r;
    r.signalled = WIFSIGNALED(status);
    r.signal = r.signalled ? WTERMSIG(status) : 0;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        text.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    std::istringstream in(text);
    if (in >> r.end >> r.completed >> r.status >> r.lastIsReport >> r.debugIsSame >> r.outOfMemory >> r.growthKiB) {
        in.ignore(1);
        r.reported = static_cast<bool>(std::getline(in, r.lastLine)) && static_cast<bool>(std::getline(in, r.error));
    }
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename() != "out") r.stray.push_back(e.path().filename().string());
    return r;
}

// Runs every case in a child process, a few at a time, each in a folder of its own.
std::vector<Result> RunCases(const std::vector<Case>& cases) {
    const size_t workers = std::clamp<size_t>(std::thread::hardware_concurrency() / 2, 2, 8);
    struct Running {
        size_t index;
        int fd;
        std::unique_ptr<TempDir> dir;
    };
    std::map<pid_t, Running> running;
    std::vector<Result> results(cases.size());
    size_t next = 0;
    while (next < cases.size() || !running.empty()) {
        while (running.size() < workers && next < cases.size()) {
            auto dir = std::make_unique<TempDir>();
            std::filesystem::create_directories(dir->path() / "out");
            int fds[2];
            if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
            std::fflush(nullptr);
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::close(fds[0]);
                RunChild(cases[next], dir->path(), fds[1]);
            }
            ::close(fds[1]);
            if (pid < 0) {
                ::close(fds[0]);
                if (running.empty()) throw std::runtime_error("fork failed");
                break;  // try again once a child has ended
            }
            running.emplace(pid, Running{next++, fds[0], std::move(dir)});
        }
        int status = 0;
        const pid_t pid = ::waitpid(-1, &status, 0);
        if (pid < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("waitpid failed");
        }
        const auto it = running.find(pid);
        if (it == running.end()) continue;
        results[it->second.index] = Collect(status, it->second.fd, it->second.dir->path());
        running.erase(it);
    }
    return results;
}

// What is wrong with one load's result; empty when it is sound.
std::string Problem(const Case& c, const Result& r) {
    if (r.signalled) return "signal " + std::to_string(r.signal) + (r.signal == SIGALRM ? " (hang)" : "");
    if (r.exitCode != 0 || !r.reported) return "the child ended with exit " + std::to_string(r.exitCode);
    const auto end = static_cast<LoadEnd>(r.end);
    if (end != LoadEnd::NotHod && end != LoadEnd::CutShort && end != LoadEnd::Failed && end != LoadEnd::LeftOver &&
        end != LoadEnd::EndOfFile)
        return std::string("ended as ") + EndName(r.end) + ": " + r.error;
    if ((r.completed != 0) != (end == LoadEnd::EndOfFile))
        return std::string("completed does not match ") + EndName(r.end);
    if (r.status != ExpectedStatus(end)) return "exit status " + std::to_string(r.status) + " for " + EndName(r.end);
    if (!r.lastIsReport) return "the log ends with \"" + r.lastLine + "\", not its report \"" + r.error + "\"";
    if (!r.debugIsSame) return "the debug file does not end with the log's last line \"" + r.lastLine + "\"";
    if (c.afterWholeChunk && end != LoadEnd::EndOfFile)
        return std::string("a file that ends after a whole chunk ended as ") + EndName(r.end) + ": " + r.error;
    if (c.cut && (r.completed || r.status == 0 || r.lastLine == "EOF"))
        return "a cut file ended as \"EOF\" (exit " + std::to_string(r.status) + ")";
    // Cut inside its first header a file is no HOD file; cut anywhere after it, it is cut short.
    if (c.cut && end != (c.keep < 12 ? LoadEnd::NotHod : LoadEnd::CutShort))
        return std::string("a cut file ended as ") + EndName(r.end) + ": " + r.error;
    if (r.outOfMemory) return "ran out of memory: " + r.error;
    if (!kUnderAsan) {
        // Peak memory: a small multiple of the file, never what a corrupt count asks for.
        const long bound = static_cast<long>(c.source->size() / 1024) * 8 + 64 * 1024;
        if (r.growthKiB > bound) return "grew by " + std::to_string(r.growthKiB) + " KiB";
    }
    if (!r.stray.empty()) return "wrote " + r.stray.front() + " outside the output folder";
    return {};
}

// Runs the cases and reports the unsound ones (the first few of each source).
void ExpectSound(const std::vector<Case>& cases) {
    const std::vector<Result> results = RunCases(cases);
    std::map<const std::vector<uint8_t>*, std::pair<int, std::string>> failures;
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string problem = Problem(cases[i], results[i]);
        if (problem.empty()) continue;
        auto& [count, text] = failures[cases[i].source];
        if (++count <= 8) text += "\n  " + cases[i].label + ": " + problem;
    }
    for (const auto& [source, failure] : failures)
        ADD_FAILURE() << failure.first << " unsound loads, among them:" << failure.second;
}

// How many cases of each kind a file gets.
struct Budget {
    size_t spread;        // evenly spread cuts
    size_t boundaries;    // chunks whose edges are cut at
    size_t corruptions;   // bytes and 32-bit counts changed
    size_t lengths;       // chunk lengths changed
};

Budget BudgetFor(size_t size) {
    Budget b = size > 1000000 ? Budget{16, 24, 40, 16} : Budget{40, 80, 100, 40};
    if (kUnderAsan) b = {b.spread / 2, b.boundaries / 2, b.corruptions / 2, b.lengths / 2};
    return b;
}

// Cuts: the first bytes one by one (the head of FORM VERS and FORM NAME),
// the edges of chunks (a header's length and type, the end), evenly spread
// lengths and the last few bytes.
std::set<size_t> CutLengths(size_t size, const std::vector<ChunkEntry>& chunks, const Budget& budget) {
    std::set<size_t> cuts;
    for (size_t n = 0; n < std::min<size_t>(size, 40); ++n) cuts.insert(n);
    const size_t step = std::max<size_t>(1, chunks.size() / std::max<size_t>(budget.boundaries, 1));
    for (size_t i = 0; i < chunks.size(); ++i) {
        const Chunk& c = chunks[i].chunk;
        if (chunks[i].parent >= 0 && i % step != 0) continue;  // every top-level edge, some inner ones
        for (int64_t at : {c.start, c.start + 4, c.start + 8, c.start + 11, c.end - 1, c.end})
            if (at >= 0 && static_cast<size_t>(at) < size) cuts.insert(static_cast<size_t>(at));
    }
    for (size_t i = 1; i < budget.spread; ++i) cuts.insert(size * i / budget.spread);
    for (size_t k = 1; k <= 5 && k <= size; ++k) cuts.insert(size - k);
    return cuts;
}

// Corruptions: single bytes changed, 32-bit fields set to counts that a
// reader must refuse to size anything from, and chunk lengths that lie.
void AddCorruptions(std::vector<Case>& cases, const std::vector<uint8_t>& bytes, const std::string& label,
                    const std::vector<ChunkEntry>& chunks, const Budget& budget, uint32_t seed) {
    if (bytes.size() < 8) return;
    std::mt19937 rng(seed);
    const uint32_t counts[] = {0x7FFFFFFFu, 0xFFFFFFFFu, 0x00008000u, 0x00007FFFu, 0x80000000u, 0};
    const auto le = [](uint32_t v) {
        return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    };
    for (size_t i = 0; i < budget.corruptions; ++i) {
        Case c;
        c.label = label;
        c.source = &bytes;
        c.keep = bytes.size();
        const size_t at = rng() % (bytes.size() - 4);
        if (i % 2 == 0) {
            c.patchAt = at;
            c.patch = {static_cast<uint8_t>(rng())};
        } else {
            c.patchAt = at & ~size_t{3};
            c.patch = le(counts[rng() % std::size(counts)]);
        }
        c.label += " with " + std::to_string(c.patch.size()) + " byte(s) changed at " + std::to_string(c.patchAt);
        cases.push_back(std::move(c));
    }
    if (chunks.empty()) return;
    const size_t step = std::max<size_t>(1, chunks.size() / std::max<size_t>(budget.lengths, 1));
    for (size_t i = 0, k = 0; i < chunks.size(); i += step, ++k) {
        const Chunk& chunk = chunks[i].chunk;
        const int64_t length = chunk.Length();
        const int64_t lies[] = {0, 0x7FFFFFFF, -1, length + 1, length - 1, length + 0x10000, 3};
        const auto lie = static_cast<uint32_t>(lies[k % std::size(lies)]);
        Case c{label + " with the length of " + chunk.Name() + " at " + std::to_string(chunk.start) + " set to " +
                   std::to_string(static_cast<int32_t>(lie)),
               &bytes, bytes.size(), static_cast<size_t>(chunk.start) + 4,
               {uint8_t(lie >> 24), uint8_t(lie >> 16), uint8_t(lie >> 8), uint8_t(lie)}};
        cases.push_back(std::move(c));
    }
}

// The chunks of a load of the whole file, and where its last chunk ends.
struct Walked {
    std::vector<ChunkEntry> chunks;
    size_t lastChunkEnd = 0;
};

// A cut of a file at `cut` bytes: it ends after a whole top-level chunk, or
// inside a chunk.
Case CutCase(const std::string& label, const std::vector<uint8_t>& bytes, const std::vector<ChunkEntry>& chunks,
             size_t cut, bool shorter) {
    const bool afterWhole = cut >= 12 && std::any_of(chunks.begin(), chunks.end(), [&](const ChunkEntry& e) {
        return e.parent < 0 && !e.failed && e.chunk.end == static_cast<int64_t>(cut);
    });
    Case c{label + " cut at " + std::to_string(cut), &bytes, cut, 0, {}, shorter && !afterWhole};
    c.afterWholeChunk = shorter && afterWhole;
    return c;
}

Walked WalkWhole(const std::vector<uint8_t>& bytes) {
    LoadSink quiet;
    LoadRequest request;
    request.hodPath = "whole.hod";
    request.bytes = std::make_shared<const Bytes>(bytes.begin(), bytes.end());
    const LoadOutcome o = LoadHOD(request, LoadOptions{}, quiet);
    return {o.model->chunks, o.end == LoadEnd::LeftOver ? static_cast<size_t>(o.walked) : bytes.size()};
}

void AddSweep(std::vector<Case>& cases, const std::vector<uint8_t>& bytes, const std::string& label, uint32_t seed) {
    const Walked whole = WalkWhole(bytes);
    const Budget budget = BudgetFor(bytes.size());
    for (size_t cut : CutLengths(bytes.size(), whole.chunks, budget))
        cases.push_back(CutCase(label, bytes, whole.chunks, cut, cut < whole.lastChunkEnd));
    AddCorruptions(cases, bytes, label, whole.chunks, budget, seed);
}

std::vector<uint8_t> FileBytes(const std::filesystem::path& p) {
    const std::string s = test::ReadFile(p);
    return std::vector<uint8_t>(s.begin(), s.end());
}

TEST(Robustness, CutAndCorruptedSamplesEndWithTheirReport) {
    TESSARY_REQUIRE_SAMPLES();
    std::vector<std::filesystem::path> paths;
    for (const std::filesystem::path& dir : {test::SamplesDir(), test::SamplesDir() / "more"}) {
        if (!std::filesystem::is_directory(dir)) continue;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().extension() == ".hod") paths.push_back(e.path());
    }
    std::sort(paths.begin(), paths.end());
    ASSERT_FALSE(paths.empty());
    std::vector<std::vector<uint8_t>> files;
    files.reserve(paths.size());
    std::vector<Case> cases;
    uint32_t seed = 1;
    for (const std::filesystem::path& p : paths) {
        files.push_back(FileBytes(p));
        AddSweep(cases, files.back(), p.filename().string(), seed++);
    }
    ExpectSound(cases);
}

// A whole small model: a texture, two meshes, joints, lights, two bounded
// parts and the owner form. `lie` makes one chunk state a count that its
// bytes do not hold: "MULT" the first mesh's vertex count, "BSRM" the index
// count of the first part's triangles.
HodBuilder SmallModel(std::string_view lie = "") {
    HodBuilder b;
    b.Start("Model");
    test::AddSmallDXT5(b, "x/Hull.abc[0]");
    test::TexGroup group;
    group.vertices = {{0, 0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 0, 1, 1, 0}, {0, 1, 0, 0, 0, 1, 0, 1}};
    group.indexGroups = {{0x202, {0, 1, 2}}};
    b.Typed("NRML", "MULT", [&](HodBuilder& c) {
        c.LongBE(1234);  // nMULTLength
        c.Name("mult name").Name("Hull");
        c.Long(1);  // nNumBMSH
        c.Typed("NRML", "BMSH", [&](HodBuilder& m) {
            m.LongBE(5678);  // nBMSHLength
            m.Long(0).Long(1);  // nLoD, nTextureGroups
            m.Long(group.nTexture).Long(group.format);
            m.Long(lie == "MULT" ? 7 : 3);  // nNumVertices: 3 follow
            for (const test::V& v : group.vertices) test::WriteVertex(m, v, group.format);
            test::WriteIndexGroups(m, group.indexGroups);
        });
    });
    test::WriteMULT(b, "Engine", {{0, {group}}});
    b.EndHVMD();
    test::Dtrm(b, 3,
               [](HodBuilder& h) {
                   test::Joint(h, "Root", "");
                   test::Joint(h, "Hull", "Root");
                   test::Joint(h, "Engine", "Root");
               },
               [&](HodBuilder& d) {
                   test::Navl(d, {"Light1"});
                   test::Bsrm(d, "Front", lie == "BSRM" ? 300 : 3, 6);  // 1 triangle follows
                   test::Bsrm(d, "Back");
               });
    test::Info(b, "Owner");
    return b;
}

// Every cut of a whole small model, and lying chunk lengths in it.
TEST(Robustness, EveryCutAndLyingLengthOfASmallModelEndsWithItsReport) {
    const HodBuilder model = SmallModel();
    {
        TempDir dir;
        const test::Loaded whole = test::LoadFixture(model, dir, EveryOption());
        ASSERT_TRUE(whole.outcome.completed) << whole.outcome.error;
    }
    std::vector<Case> cases;
    const std::vector<ChunkEntry> chunks = WalkWhole(model.Bytes()).chunks;
    for (size_t cut = 0; cut < model.Size(); ++cut)
        cases.push_back(CutCase("small model", model.Bytes(), chunks, cut, true));
    AddCorruptions(cases, model.Bytes(), "small model", chunks, Budget{0, 0, 64, 64}, 7);
    ExpectSound(cases);
}

// A count inside one chunk that its bytes do not hold fails that chunk's
// reader inside the chunk; the walk goes on at its end, and every chunk after
// it is read, logged and kept.
TEST(Robustness, LyingCountInsideAChunkLeavesTheChunksAfterItReadable) {
    const struct {
        const char* lie;
        const char* failing;  // the chunk whose reader fails
        const char* reader;
        std::vector<std::string> linesAfter;  // lines of the chunks after it
    } cases[] = {
        {"MULT", "NRML MULT", "ReadMULT", {"Engine", "Name Length=4, Name=Back", "sName=Owner"}},
        {"BSRM", "FORM BSRM", "ReadBSRM", {"Name Length=4, Name=Back", "sName=Owner"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lie);
        TempDir dir;
        const test::Loaded l = test::LoadFixture(SmallModel(c.lie), dir, EveryOption());
        const LoadOutcome& o = l.outcome;
        EXPECT_EQ(o.end, LoadEnd::Failed);
        EXPECT_EQ(o.failedChunks, 1);
        EXPECT_EQ(o.ExitStatus(), 1);
        ASSERT_FALSE(l.sink.log.empty());
        EXPECT_EQ(l.sink.log.back(), "Not read completely: " + o.error);

        // The failure lies inside the first chunk of its kind, which alone failed.
        const auto& chunks = o.model->chunks;
        const auto failed = std::find_if(chunks.begin(), chunks.end(), [](const ChunkEntry& e) { return e.failed; });
        ASSERT_NE(failed, chunks.end());
        EXPECT_EQ(failed->chunk.Name(), c.failing);
        EXPECT_EQ(std::count_if(chunks.begin(), chunks.end(), [](const ChunkEntry& e) { return e.failed; }), 1);
        const std::string prefix = std::string(c.reader) + " failed at offset ";
        ASSERT_EQ(o.error.rfind(prefix, 0), 0u) << o.error;
        const int64_t at = std::stoll(o.error.substr(prefix.size()));
        EXPECT_GE(at, failed->chunk.Payload()) << o.error;
        EXPECT_LE(at, failed->chunk.end) << o.error;

        // What follows the failed chunk: logged after the report, and in the model.
        const auto report = std::find(l.sink.log.begin(), l.sink.log.end(), o.error);
        ASSERT_NE(report, l.sink.log.end());
        for (const std::string& line : c.linesAfter)
            EXPECT_NE(std::find(report, l.sink.log.end(), line), l.sink.log.end()) << line;
        const HodModel& m = *o.model;
        ASSERT_FALSE(m.meshes.MULT.empty());
        EXPECT_EQ(m.meshes.MULT.back().sName, "Engine");
        EXPECT_EQ(m.meshes.MULT.size(), std::string(c.lie) == "MULT" ? 1u : 2u);
        ASSERT_FALSE(m.structure.BSRM.empty());
        EXPECT_EQ(m.structure.BSRM.back().sName, "Back");
        EXPECT_EQ(m.structure.BSRM.size(), std::string(c.lie) == "BSRM" ? 1u : 2u);
        EXPECT_EQ(m.structure.NAVL.size(), 1u);
        EXPECT_TRUE(m.structure.hasINFO);
        EXPECT_EQ(m.structure.INFO.sName, "Owner");
        EXPECT_TRUE(std::filesystem::exists(dir / "fixture_Engine_2_lod0.obj"));
    }
}

}  // namespace
}  // namespace tessary
