#include "base/OutputFile.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/HodError.h"

namespace tessary {

namespace {
std::atomic<unsigned> gTempCounter{0};
}

OutputFile::OutputFile(std::filesystem::path target) : target_(std::move(target)) {
    const std::string name = target_.filename().string();
    // The temporary name is short; a name too long for the folder must fail
    // here, before anything is written, not at the rename.
    if (name.size() > NAME_MAX) {
        errno = ENAMETOOLONG;
        Fail("cannot create");
    }
    temp_ = target_;
    temp_.replace_filename("." + name.substr(0, 64) + ".tmp-" + std::to_string(::getpid()) + "-" +
                           std::to_string(gTempCounter++));
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) Fail("cannot create");
    buffer_.reserve(kBlock + 4096);
}

OutputFile::~OutputFile() {
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(temp_.c_str());
    }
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
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail("cannot write");
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
}

void OutputFile::Commit() {
    Flush();
    if (::close(fd_) != 0) {
        fd_ = -1;
        ::unlink(temp_.c_str());
        Fail("cannot write");
    }
    fd_ = -1;
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp_.c_str());
        errno = err;
        Fail("cannot write");
    }
}

void OutputFile::Fail(const std::string& what) {
    const int err = errno;
    std::string shown = target_.string();
    if (shown.size() > 300) shown = shown.substr(0, 160) + "..." + shown.substr(shown.size() - 60);
    throw HodError(what + " " + shown + ": " + std::strerror(err), -1);
}

}  // namespace tessary
