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
// removed. The file is created and renamed relative to its folder, opened
// once. Below a folder of the run's OutputRules::Roots the folders are made
// when missing (and never removed), and none of them made or entered may be
// a link; elsewhere the target's folder must exist. A target that is one of the files the run reads
// (OutputRules::Inputs) is refused. Errors throw HodError without an offset
// of their own: the load reports them at the offset where the walk stands.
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
    void OpenFolder();
    void RefuseInput() const;
    void Flush();
    void WriteAll(const char* p, size_t size);
    void Discard();
    [[noreturn]] void Fail(const std::string& what, const std::string& reason) const;

    std::filesystem::path target_;
    std::filesystem::path temp_;
    std::string name_, tempName_;  // the target's and the temporary file's names in their folder
    std::vector<std::filesystem::path>* written_ = nullptr;
    std::string buffer_;
    int fd_ = -1;
    int folder_ = -1;  // the target's folder, opened (not on Windows)
    int slot_ = -1;    // the temporary file's place among the writes in progress
    bool committed_ = false;
};

// What every file a run writes keeps to, set by the front end for the run
// (the command line) and kept until it is set again.
namespace OutputRules {
// The files the run reads: no output is put in place over one of them (by
// device and inode, links resolved), whatever its name.
void SetInputs(const std::vector<std::filesystem::path>& files);
// The folders the run lays its outputs out below: a folder between one of
// them and a target must not be a link.
void SetRoots(const std::vector<std::filesystem::path>& folders);
// Both empty again (for tests).
void Clear();
}  // namespace OutputRules

// On SIGINT and SIGTERM the temporary files of the writes in progress are
// removed and the program ends with the signal's status; SIGXFSZ is ignored,
// so that a write past the file-size limit fails as an error of its file.
// For a program's main(); not on Windows (there: nothing to do).
void HandleSignalsForOutputs();

}  // namespace tessary
