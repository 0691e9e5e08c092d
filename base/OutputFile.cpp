#include "base/OutputFile.h"

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <system_error>

#include "base/HodError.h"
#include "base/Text.h"

namespace tessary {

namespace {

// The longest file name the file systems the program writes to take.
constexpr size_t kLongestName = 255;

// Sixteen hex digits no other process can guess.
std::string RandomSuffix() {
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

std::string SuffixFor(int attempt) {
    {
        std::lock_guard<std::mutex> lock(gSourceMutex);
        if (gSuffixSource) return gSuffixSource(attempt);
    }
    return RandomSuffix();
}

// Creates `path` for writing; fails when anything, a link included, stands there.
int CreateNew(const std::filesystem::path& path) {
#ifdef _WIN32
    return ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
#else
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
#endif
}

long WriteSome(int fd, const char* p, size_t size) {
#ifdef _WIN32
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
    const std::string name = target_.filename().string();
    // The temporary name is short; a name too long for the folder must fail
    // here, before anything is written, not at the rename.
    if (name.size() > kLongestName) Fail("cannot create", std::strerror(ENAMETOOLONG));
    for (int attempt = 0; attempt < 8 && fd_ < 0; ++attempt) {
        temp_ = target_;
        temp_.replace_filename("." + name.substr(0, 64) + ".tmp-" + SuffixFor(attempt));
        fd_ = CreateNew(temp_);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) Fail("cannot create", std::strerror(errno));
    buffer_.reserve(kBlock + 4096);
}

OutputFile::~OutputFile() { Discard(); }

void OutputFile::SetSuffixSourceForTests(std::function<std::string(int attempt)> source) {
    std::lock_guard<std::mutex> lock(gSourceMutex);
    gSuffixSource = std::move(source);
}

void OutputFile::Discard() {
    if (fd_ < 0) return;
    CloseFile(fd_);
    fd_ = -1;
    std::error_code ec;
    std::filesystem::remove(temp_, ec);
}

void OutputFile::Write(std::string_view bytes) {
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

void OutputFile::Commit() {
    Flush();
    const int closed = CloseFile(fd_);
    const int closeError = errno;
    fd_ = -1;
    std::error_code ec;
    if (closed != 0) {
        std::filesystem::remove(temp_, ec);
        Fail("cannot write", std::strerror(closeError));
    }
    // The rename replaces what stands at the target; a link there is replaced,
    // not followed.
    std::filesystem::rename(temp_, target_, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(temp_, ignored);
        Fail("cannot write", ec.message());
    }
    committed_ = true;
    if (written_) written_->push_back(target_);
}

void OutputFile::Fail(const std::string& what, const std::string& reason) {
    std::string shown = PathText(target_);
    if (shown.size() > 300) shown = shown.substr(0, 160) + "..." + shown.substr(shown.size() - 60);
    throw HodError(what + " " + shown + ": " + reason, -1);
}

}  // namespace tessary
