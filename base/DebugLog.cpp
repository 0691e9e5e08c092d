#include "base/DebugLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/HodError.h"
#include "base/OutputFile.h"

namespace tessary {

namespace {
constexpr size_t kBlock = 1 << 16;
}

DebugFile::~DebugFile() {
    if (fd_ >= 0) {
        try {
            Close();
        } catch (...) {
        }
    }
}

std::filesystem::path DebugFile::NameFor(std::string_view hodPath) {
    if (hodPath.size() < 4)
        throw HodError("cannot name the debug file after the path \"" + std::string(hodPath) + "\"", 0);
    return std::filesystem::path(std::string(hodPath.substr(0, hodPath.size() - 4)) + "_debug.txt");
}

void DebugFile::Open(const std::filesystem::path& path) {
    path_ = path;
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) throw HodError("cannot create the debug file " + path.string() + ": " + std::strerror(errno), 0);
    buffer_.clear();
    buffer_.reserve(kBlock + 1024);
}

void DebugFile::WriteLine(std::string_view line) {
    buffer_.append(line);
    buffer_.append("\r\n", 2);
    if (buffer_.size() >= kBlock) Flush();
}

void DebugFile::Flush() {
    const char* p = buffer_.data();
    size_t left = buffer_.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw HodError("cannot write the debug file " + path_.string() + ": " + std::strerror(errno), -1);
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    buffer_.clear();
}

void DebugFile::Close() {
    if (fd_ < 0) return;
    try {
        Flush();
    } catch (...) {
        ::close(fd_);
        fd_ = -1;
        throw;
    }
    ::close(fd_);
    fd_ = -1;
}

void DebugPrintLine(LoadContext& ctx, std::string_view line) {
    ctx.sink.LogLine(line);
    if (ctx.debugFile && ctx.debugFile->IsOpen() && ctx.options.debugToFile) ctx.debugFile->WriteLine(line);
}

void ObjPrint(LoadContext& ctx, OutputFile* obj, std::string_view line) {
    if (obj && ctx.options.extractObjects) obj->WriteLine(line);
}

}  // namespace tessary
