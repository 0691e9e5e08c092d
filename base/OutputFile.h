#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary {

// A file the program writes (exports, the debug file, saved textures). Bytes
// are gathered in a buffer and written in large blocks to a temporary file
// beside the target, created under a fresh unpredictable name that must not
// exist yet (so a planted link cannot redirect it); Commit() renames it into
// place, which replaces whatever stood at the target, a link included,
// without writing through it. A failed write therefore never leaves a cut
// file where a complete one stood; without Commit() the temporary file is
// removed. Errors throw HodError without an offset of their own: the load
// reports them at the offset where the walk stands.
class OutputFile {
public:
    // `written`, when given, gets the target's path once it is committed.
    explicit OutputFile(std::filesystem::path target, std::vector<std::filesystem::path>* written = nullptr);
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
    bool Committed() const { return committed_; }

    // For tests that plant things at temporary names: while set, the suffix
    // of a temporary name's attempt (0 to 7) comes from `source` instead of
    // the random generator. An empty function restores the random suffixes.
    static void SetSuffixSourceForTests(std::function<std::string(int attempt)> source);

private:
    static constexpr size_t kBlock = 1 << 18;
    void Flush();
    void WriteAll(const char* p, size_t size);
    void Discard();
    [[noreturn]] void Fail(const std::string& what, const std::string& reason);

    std::filesystem::path target_;
    std::filesystem::path temp_;
    std::vector<std::filesystem::path>* written_ = nullptr;
    std::string buffer_;
    int fd_ = -1;
    bool committed_ = false;
};

}  // namespace tessary
