#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tessary {

// An export file (OBJ, MTL, DDS, TGA). Bytes are gathered in a buffer and
// written in large blocks to a temporary file beside the target; Commit()
// renames it into place, so a failed export never leaves a cut file where a
// complete one stood. Without Commit() the temporary file is removed.
// Errors throw HodError without an offset of their own: the load driver
// reports them at the offset where the HOD stream stands.
class OutputFile {
public:
    explicit OutputFile(std::filesystem::path target);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::filesystem::path& Target() const { return target_; }

    // The buffer to append text or bytes to; it is written out when it grows
    // past the block size.
    std::string& Buffer() { return buffer_; }
    void Write(std::string_view bytes);
    void WriteLine(std::string_view line);  // line + CR LF
    void MaybeFlush() {
        if (buffer_.size() >= kBlock) Flush();
    }
    void Commit();

private:
    static constexpr size_t kBlock = 1 << 18;
    void Flush();
    void WriteAll(const char* p, size_t size);
    [[noreturn]] void Fail(const std::string& what);

    std::filesystem::path target_;
    std::filesystem::path temp_;
    std::string buffer_;
    int fd_ = -1;
};

}  // namespace tessary
