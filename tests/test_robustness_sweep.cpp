// Cut and corrupted inputs: every load ends with "EOF" or a report, never a
// signal, a hang or a runaway allocation, and writes only into its output folder.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>

#include "tests/TestSupport.h"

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

long CurrentRssKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

struct CaseResult {
    bool signalled = false;
    int signal = 0;
    int exitCode = -1;
    long growthKiB = 0;
};

// Loads `bytes` in a child process with every option on, exports into `dir`/out.
// Exit code 0: "EOF"; 1: ended by a report; 3: ended without a report.
CaseResult LoadInChild(const std::vector<uint8_t>& bytes, const TempDir& dir) {
    const std::filesystem::path hod = dir / "in.hod";
    {
        std::ofstream out(hod, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::filesystem::create_directories(dir / "out");
    const long before = CurrentRssKiB();
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(30);  // a hang ends as SIGALRM
        FixedOptions options;
        options.extractObjects = options.extractTextures = options.showHierarchy = true;
        options.reverseUV = options.debugToFile = true;
        LoadSink sink;
        LoadRequest request;
        request.hodPath = hod.string();
        request.outputDir = dir / "out";
        const LoadOutcome outcome = LoadHOD(request, options, sink);
        ::_exit(outcome.completed ? 0 : (outcome.error.empty() ? 3 : 1));
    }
    CaseResult r;
    int status = 0;
    struct rusage ru {};
    ::wait4(pid, &status, 0, &ru);
    r.signalled = WIFSIGNALED(status);
    r.signal = r.signalled ? WTERMSIG(status) : 0;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.growthKiB = ru.ru_maxrss - before;
    return r;
}

std::vector<uint8_t> FileBytes(const std::filesystem::path& p) {
    const std::string s = test::ReadFile(p);
    return std::vector<uint8_t>(s.begin(), s.end());
}

// Cut lengths: the first bytes one by one, then evenly spread, then the last few.
std::vector<size_t> CutLengths(size_t size, size_t spread) {
    std::set<size_t> cuts;
    for (size_t n = 0; n < std::min<size_t>(size, 40); ++n) cuts.insert(n);
    for (size_t i = 1; i < spread; ++i) cuts.insert(size * i / spread);
    for (size_t k = 1; k <= 5 && k <= size; ++k) cuts.insert(size - k);
    return {cuts.begin(), cuts.end()};
}

// Corruptions: single bytes changed, and 32-bit fields set to counts that a
// reader must refuse to size anything from.
std::vector<std::vector<uint8_t>> Corruptions(const std::vector<uint8_t>& bytes, size_t count, uint32_t seed) {
    std::vector<std::vector<uint8_t>> out;
    if (bytes.size() < 8) return out;
    std::mt19937 rng(seed);
    const uint32_t counts[] = {0x7FFFFFFFu, 0xFFFFFFFFu, 0x00008000u, 0x00007FFFu, 0x80000000u, 0};
    for (size_t i = 0; i < count; ++i) {
        std::vector<uint8_t> b = bytes;
        const size_t at = rng() % (b.size() - 4);
        if (i % 2 == 0) {
            b[at] = static_cast<uint8_t>(rng());
        } else {
            const uint32_t v = counts[rng() % std::size(counts)];
            std::memcpy(&b[at & ~size_t{3}], &v, 4);
        }
        out.push_back(std::move(b));
    }
    return out;
}

void ExpectSound(const CaseResult& r, size_t fileSize, const std::string& what) {
    EXPECT_FALSE(r.signalled) << what << ": signal " << r.signal << (r.signal == SIGALRM ? " (hang)" : "");
    EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1) << what << ": exit " << r.exitCode;
#ifndef TESSARY_UNDER_ASAN
    // Peak memory: a small multiple of the file, never what a corrupt count asks for.
    const long bound = static_cast<long>(fileSize / 1024) * 8 + 64 * 1024;
    EXPECT_LT(r.growthKiB, bound) << what << ": grew by " << r.growthKiB << " KiB";
#else
    (void)fileSize;
#endif
}

void ExpectOnlyOutputFolder(const TempDir& dir, const std::string& what) {
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(name == "in.hod" || name == "out") << what << ": wrote " << name << " outside the output folder";
    }
}

void Sweep(const std::vector<uint8_t>& bytes, const std::string& label, size_t spread, size_t corruptions) {
    TempDir dir;
    for (size_t cut : CutLengths(bytes.size(), spread)) {
        std::vector<uint8_t> b(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        ExpectSound(LoadInChild(b, dir), bytes.size(), label + " cut at " + std::to_string(cut));
    }
    uint32_t seed = 1;
    for (const auto& b : Corruptions(bytes, corruptions, seed++))
        ExpectSound(LoadInChild(b, dir), bytes.size(), label + " corrupted");
    ExpectOnlyOutputFolder(dir, label);
}

TEST(Robustness, CutAndCorruptedSamplesEndWithAReport) {
    TESSARY_REQUIRE_SAMPLES();
    for (const auto& e : std::filesystem::directory_iterator(test::SamplesDir())) {
        if (e.path().extension() != ".hod") continue;
        const std::vector<uint8_t> bytes = FileBytes(e.path());
        const size_t spread = bytes.size() > 1000000 ? 16 : 40;
        Sweep(bytes, e.path().filename().string(), spread, 3 * spread);
    }
}

TEST(Robustness, CutFileHeadEndsWithAReport) {
    HodBuilder b;
    b.Start("Model").EndHVMD();
    b.Typed("FORM", "DTRM", [](HodBuilder& c) { c.Zeros(32); });
    Sweep(b.Bytes(), "file head", 16, 32);
}

}  // namespace
}  // namespace tessary
