/*
 * Writes a file by way of a temporary neighbour that takes the target's name only when everything
 * has been written. The constructor opens the folder, refuses a target the run reads and creates
 * the temporary file; writes collect in a buffer, and Commit flushes, closes, checks the target
 * once more and renames. Without a Commit the destructor removes the temporary file. The inputs
 * and roots are shared by the whole process under a reader-writer lock, and should be set before
 * the outputs they are to govern are opened. Outside Windows, a table of atomic slots tells the
 * signal handler which temporary files to remove.
 */
#include "base/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <shared_mutex>
#include <system_error>
#include <utility>

#include "base/HodError.h"
#include "base/Text.h"

namespace tessary {

namespace {

// The longest file name the file systems the program writes to take.
constexpr size_t kLongestName = 255;

// Sixteen hex digits no other process can guess.
std::string RandomSuffix() {
    // The generator is shared by every thread that opens an output, so each draw is made under the
    // lock.
    static std::mutex mutex;
    static std::mt19937_64 generator{[] {
        std::random_device device;
        return (static_cast<uint64_t>(device()) << 32) ^ device();
    }()};
    std::lock_guard<std::mutex> lock(mutex);
    const uint64_t v = generator();
    static const char* const kHex = "0123456789abcdef";
    std::string s(16, '0');
    for (int i = 0; i < 16; ++i) s[static_cast<size_t>(i)] = kHex[(v >> (4 * i)) & 15];
    return s;
}

std::mutex gSourceMutex;
std::function<std::string(int)> gSuffixSource;

// The test source runs while gSourceMutex is held, so it must not call SetSuffixSourceForTests
// itself: that would lock the same mutex twice.
std::string SuffixFor(int attempt) {
    {
        std::lock_guard<std::mutex> lock(gSourceMutex);
        if (gSuffixSource) return gSuffixSource(attempt);
    }
    return RandomSuffix();
}

// Creates `name` in the opened folder (or `path` on Windows) for writing;
// fails when anything, a link included, stands there.
int CreateNew([[maybe_unused]] int folder, [[maybe_unused]] const std::string& name,
              [[maybe_unused]] const std::filesystem::path& path) {
#ifdef _WIN32
    return ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
#else
    // An existing name gives EEXIST, the one error on which the constructor tries another suffix.
    return ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
#endif
}

// ---- The run's rules

std::shared_mutex gRulesMutex;
#ifdef _WIN32
std::set<std::wstring> gInputs;  // the inputs' full paths
#else
std::set<std::pair<dev_t, ino_t>> gInputs;
#endif
std::vector<std::filesystem::path> gRoots;  // absolute, normal

// Works on the text of the path and resolves no links. "/out/" and "/out/x/.." both become "/out",
// so that equal folders compare equal in SetRoots; "/" has no relative part and keeps its
// separator.
std::filesystem::path Normal(const std::filesystem::path& p) {
    std::error_code ec;
    std::filesystem::path a = std::filesystem::absolute(p.empty() ? std::filesystem::path(".") : p, ec);
    if (ec) a = p;
    a = a.lexically_normal();
    if (a.has_relative_path() && a.filename().empty()) a = a.parent_path();  // no trailing separator
    return a;
}

// ---- The writes in progress, for the signal handler: each a folder and a
// temporary file's name, in memory that a handler may read.

#ifndef _WIN32
struct TempSlot {
    std::atomic<int> state{0};  // 0 free, 1 being filled, 2 a temporary file that may exist
    int folder = -1;
    char name[128] = {};
};
constexpr int kSlots = 256;
TempSlot gSlots[kSlots];

// Returns -1 when the name does not fit or no slot is free; the file is then written as usual,
// only the signal handler does not know of it. Names built with a random suffix have at most 1 +
// 64 + 5 + 16 = 86 bytes and fit.
int ClaimSlot(int folder, const std::string& name) {
    if (name.size() >= sizeof(TempSlot::name)) return -1;
    for (int i = 0; i < kSlots; ++i) {
        // Set anew for each slot, because a failed exchange overwrites it with the state it found.
        int expected = 0;
        if (!gSlots[i].state.compare_exchange_strong(expected, 1)) continue;
        gSlots[i].folder = folder;
        std::memcpy(gSlots[i].name, name.c_str(), name.size() + 1);
        // State 2 comes last: the handler may run at any moment and reads folder and name only in
        // that state, so it never meets a half-filled slot.
        gSlots[i].state.store(2);
        return i;
    }
    return -1;  // more writes at once than places: this one is not removed on a signal
}

// Sets the caller's index to -1, so that a second release does nothing and cannot free a slot that
// another write has claimed meanwhile.
void ReleaseSlot(int& slot) {
    if (slot >= 0) gSlots[slot].state.store(0);
    slot = -1;
}

// Takes no lock and allocates nothing, as it may interrupt any code. Raising the signal again
// under its default action ends the process with that signal's status instead of a normal exit.
extern "C" void RemoveTemporariesAndEnd(int signal) {
    for (TempSlot& s : gSlots)
        if (s.state.load() == 2) ::unlinkat(s.folder, s.name, 0);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}
#endif

long WriteSome(int fd, const char* p, size_t size) {
#ifdef _WIN32
    // _write takes an unsigned count and returns an int, so one call is held to 1 GiB; WriteAll
    // loops for the rest.
    return ::_write(fd, p, static_cast<unsigned>(size > (1u << 30) ? (1u << 30) : size));
#else
    return static_cast<long>(::write(fd, p, size));
#endif
}

int CloseFile(int fd) {
#ifdef _WIN32
    return ::_close(fd);
#else
    return ::close(fd);
#endif
}

}  // namespace

OutputFile::OutputFile(std::filesystem::path target, std::vector<std::filesystem::path>* written)
    : target_(std::move(target)), written_(written) {
    name_ = target_.filename().string();
    // The temporary name is short; a name too long for the folder must fail
    // here, before anything is written, not at the rename.
    if (name_.size() > kLongestName) Fail("cannot create", std::strerror(ENAMETOOLONG));
    OpenFolder();
    RefuseInput();
    // Only a name already taken leads to another attempt, at most eight in all; any other error
    // would meet the next name as well.
    for (int attempt = 0; attempt < 8 && fd_ < 0; ++attempt) {
        tempName_ = "." + name_.substr(0, 64) + ".tmp-" + SuffixFor(attempt);
        temp_ = target_;
        // The temporary file stays in the target's own folder, so that the final rename does not
        // cross file systems.
        temp_.replace_filename(tempName_);
#ifndef _WIN32
        ReleaseSlot(slot_);
        // Claimed before the file is created, so that a signal just after the creation still finds
        // the name.
        slot_ = ClaimSlot(folder_, tempName_);
#endif
        fd_ = CreateNew(folder_, tempName_, temp_);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
        // Saved first, since the close below may change errno. The folder is closed by hand
        // because the destructor does not run for a constructor that throws.
        const int error = errno;
#ifndef _WIN32
        ReleaseSlot(slot_);
        ::close(folder_);
        folder_ = -1;
#endif
        Fail("cannot create", std::strerror(error));
    }
    // The extra 4096 bytes let a short append cross the block size without moving the buffer to a
    // larger allocation.
    buffer_.reserve(kBlock + 4096);
}

// Discard comes before the folder is closed, because it removes the temporary file relative to
// that folder. After a Commit fd_ is -1 and Discard does nothing.
OutputFile::~OutputFile() {
    Discard();
#ifndef _WIN32
    ReleaseSlot(slot_);
    if (folder_ >= 0) ::close(folder_);
#endif
}

void OutputFile::OpenFolder() {
    std::filesystem::path folder = target_.parent_path();
    if (folder.empty()) folder = ".";
#ifdef _WIN32
    std::error_code ec;
    bool rooted = false;
    {
        std::shared_lock<std::shared_mutex> lock(gRulesMutex);
        const std::filesystem::path normal = Normal(folder);
        for (const std::filesystem::path& root : gRoots) {
            const std::filesystem::path rel = normal.lexically_relative(root);
            // A relative path that begins with ".." leads out of the root: from "/out", "/out/a"
            // gives "a" but "/other" gives "../other".
            rooted = rooted || (!rel.empty() && *rel.begin() != "..");
        }
    }
    if (rooted && !std::filesystem::is_directory(folder, ec)) {
        ec.clear();
        std::filesystem::create_directories(folder, ec);
        if (ec) Fail("cannot create", "cannot make the folder " + PathText(folder) + ": " + ec.message());
    }
#else
    // Below a root of the run, every folder is made and entered one by one,
    // none of them through a link; elsewhere the target's folder is opened as
    // it is named, and made when it is missing.
    std::filesystem::path start = folder, below;
    bool rooted = false;
    {
        std::shared_lock<std::shared_mutex> lock(gRulesMutex);
        const std::filesystem::path normal = Normal(folder);
        // The innermost root that holds the folder: the one the user named for it.
        size_t longest = 0;
        for (const std::filesystem::path& root : gRoots) {
            const std::filesystem::path rel = normal.lexically_relative(root);
            // With roots "/out" and "/out/tex", the folder "/out/tex/a" starts at "/out/tex" with
            // only "a" left to walk. A folder equal to its root gives ".", which the walk skips.
            if (rel.empty() || *rel.begin() == ".." || root.native().size() < longest) continue;
            longest = root.native().size();
            start = root;
            below = rel;
            rooted = true;
        }
    }
    int fd = ::open(start.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Only a missing root is made here; outside the roots a missing folder is an error. The root
    // itself may be reached through links, as the ban on them starts below it.
    if (fd < 0 && errno == ENOENT && rooted) {
        std::error_code ec;
        std::filesystem::create_directories(start, ec);
        if (ec) Fail("cannot create", "cannot make the folder " + PathText(start) + ": " + ec.message());
        fd = ::open(start.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (fd < 0) Fail("cannot create", std::strerror(errno));
    std::filesystem::path reached = start;
    for (const std::filesystem::path& part : below) {
        if (part == "." || part.empty()) continue;
        reached /= part;
        const std::string name = part.string();
        // EEXIST is no error here: the open that follows decides whether what stands there is a
        // folder that may be entered.
        if (::mkdirat(fd, name.c_str(), 0777) != 0 && errno != EEXIST) {
            const int error = errno;
            ::close(fd);
            Fail("cannot create", "cannot make the folder " + PathText(reached) + ": " + std::strerror(error));
        }
        // Opened relative to its parent's descriptor, so that renaming a folder further up cannot
        // lead the walk elsewhere.
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            const int error = errno;
            struct stat st {};
            // Looked up only to word the message; the open has already failed, and its errno is
            // kept in `error`.
            const bool link = ::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
            ::close(fd);
            if (link) Fail("cannot create", "the folder " + PathText(reached) + " is a link, which no output enters");
            Fail("cannot create", "cannot open the folder " + PathText(reached) + ": " + std::strerror(error));
        }
        ::close(fd);
        fd = next;
    }
    folder_ = fd;
#endif
}

// Runs in the constructor, before anything is created, and again in Commit just before the rename,
// as the target or the inputs may have changed in between.
void OutputFile::RefuseInput() const {
    std::shared_lock<std::shared_mutex> lock(gRulesMutex);
    if (gInputs.empty()) return;
#ifdef _WIN32
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::weakly_canonical(target_, ec);
    if (!ec && gInputs.count(full.native())) Fail("cannot write", "it is a file this run reads");
#else
    struct stat st {};
    // Flag 0 follows links, so a target that is a link to an input is refused too. A target that
    // does not exist yet fails the lookup and passes.
    if (::fstatat(folder_, name_.c_str(), &st, 0) == 0 && gInputs.count({st.st_dev, st.st_ino}))
        Fail("cannot write", "it is a file this run reads");
#endif
}

void OutputFile::SetSuffixSourceForTests(std::function<std::string(int attempt)> source) {
    std::lock_guard<std::mutex> lock(gSourceMutex);
    gSuffixSource = std::move(source);
}

// An open fd_ marks a temporary file not yet committed or removed, so repeated calls are harmless.
void OutputFile::Discard() {
    if (fd_ < 0) return;
    CloseFile(fd_);
    fd_ = -1;
#ifdef _WIN32
    std::error_code ec;
    std::filesystem::remove(temp_, ec);
#else
    ::unlinkat(folder_, tempName_.c_str(), 0);
    ReleaseSlot(slot_);
#endif
}

void OutputFile::Write(std::string_view bytes) {
    // Below 262144 bytes the data joins the buffer; from there on the buffer is flushed first,
    // which keeps the bytes in the order they were given.
    if (bytes.size() < kBlock) {
        buffer_.append(bytes);
        MaybeFlush();
        return;
    }
    // A large block goes straight to the file, without a copy in the buffer.
    Flush();
    WriteAll(bytes.data(), bytes.size());
}

void OutputFile::WriteLine(std::string_view line) {
    buffer_.append(line);
    buffer_.append("\r\n", 2);
    MaybeFlush();
}

void OutputFile::Flush() {
    WriteAll(buffer_.data(), buffer_.size());
    buffer_.clear();
}

// A write may take fewer bytes than asked, so the loop goes on from where it stopped; one
// interrupted by a signal is simply repeated.
void OutputFile::WriteAll(const char* p, size_t left) {
    while (left > 0) {
        const long n = WriteSome(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail("cannot write", std::strerror(errno));
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
}

// To be called once, after the last write. If the flush throws, fd_ is still open and the
// destructor removes the temporary file; after the close each failure path has to remove it
// itself.
void OutputFile::Commit() {
    Flush();
    // The result counts, because some file systems report a failed write only at the close.
    const int closed = CloseFile(fd_);
    const int closeError = errno;
    fd_ = -1;
    const auto removeTemp = [&] {
#ifdef _WIN32
        std::error_code ignored;
        std::filesystem::remove(temp_, ignored);
#else
        ::unlinkat(folder_, tempName_.c_str(), 0);
        ReleaseSlot(slot_);
#endif
    };
    if (closed != 0) {
        removeTemp();
        Fail("cannot write", std::strerror(closeError));
    }
    try {
        // The refusal throws while fd_ is already -1, so the temporary file must be removed here
        // before the exception goes on.
        RefuseInput();
    } catch (...) {
        removeTemp();
        throw;
    }
    // The rename replaces what stands at the target; a link there is replaced,
    // not followed.
#ifdef _WIN32
    std::error_code ec;
    std::filesystem::rename(temp_, target_, ec);
    if (ec) {
        removeTemp();
        Fail("cannot write", ec.message());
    }
#else
    if (::renameat(folder_, tempName_.c_str(), folder_, name_.c_str()) != 0) {
        const int error = errno;
        removeTemp();
        Fail("cannot write", std::strerror(error));
    }
    // Freed only after the rename: a signal in between finds the temporary name gone, and its
    // removal has no effect.
    ReleaseSlot(slot_);
#endif
    committed_ = true;
    if (written_) written_->push_back(target_);
}

void OutputFile::Fail(const std::string& what, const std::string& reason) const {
    std::string shown = PathText(target_);
    // A path over 300 bytes is shown as its first 160 and last 60, so both the root and the file
    // name stay readable.
    if (shown.size() > 300) shown = shown.substr(0, 160) + "..." + shown.substr(shown.size() - 60);
    throw HodError(what + " " + shown + ": " + reason, -1);
}

namespace OutputRules {

void SetInputs(const std::vector<std::filesystem::path>& files) {
    // Gathered before the lock is taken, so that outputs being opened do not wait for the file
    // lookups. A file that cannot be looked up is left out.
    decltype(gInputs) inputs;
    for (const std::filesystem::path& f : files) {
#ifdef _WIN32
        std::error_code ec;
        const std::filesystem::path full = std::filesystem::weakly_canonical(f, ec);
        if (!ec) inputs.insert(full.native());
#else
        struct stat st {};
        if (::stat(f.c_str(), &st) == 0) inputs.insert({st.st_dev, st.st_ino});
#endif
    }
    std::unique_lock<std::shared_mutex> lock(gRulesMutex);
    gInputs = std::move(inputs);
}

void SetRoots(const std::vector<std::filesystem::path>& folders) {
    std::vector<std::filesystem::path> roots;
    for (const std::filesystem::path& f : folders) roots.push_back(Normal(f));
    // Sorted because unique drops only neighbouring duplicates.
    std::sort(roots.begin(), roots.end());
    roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
    std::unique_lock<std::shared_mutex> lock(gRulesMutex);
    gRoots = std::move(roots);
}

void Clear() {
    std::unique_lock<std::shared_mutex> lock(gRulesMutex);
    gInputs.clear();
    gRoots.clear();
}

}  // namespace OutputRules

void HandleSignalsForOutputs() {
#ifndef _WIN32
    struct sigaction action {};
    action.sa_handler = RemoveTemporariesAndEnd;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::signal(SIGXFSZ, SIG_IGN);
#endif
}

}  // namespace tessary
