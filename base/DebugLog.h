#pragma once

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/LoadContext.h"
#include "base/NumberFormat.h"
#include "base/OutputFile.h"

namespace tessary {

// The debug file: the log of one load beside the HOD file, CR LF line ends,
// names as the bytes read. It is written like an export file (under a fresh
// temporary name, renamed into place); Close() puts it in place, also when
// the load ended by error, so it keeps the lines written up to the error.
class DebugFile {
public:
    DebugFile();
    ~DebugFile();
    DebugFile(const DebugFile&) = delete;
    DebugFile& operator=(const DebugFile&) = delete;

    // The debug file's name: the HOD path less its last 4 characters + "_debug.txt".
    static std::filesystem::path NameFor(std::string_view hodPath);

    // Throws HodError when the file cannot be created.
    void Open(const std::filesystem::path& path, std::vector<std::filesystem::path>* written = nullptr);
    bool IsOpen() const { return file_ != nullptr; }
    void WriteLine(std::string_view line);
    void Close();  // throws HodError when the file cannot be written

private:
    std::unique_ptr<OutputFile> file_;
};

namespace detail {

inline void AppendPart(std::string& out, const LoadContext&, std::string_view s) { out.append(s); }
inline void AppendPart(std::string& out, const LoadContext&, char c) { out.push_back(c); }
inline void AppendPart(std::string& out, const LoadContext& ctx, float f) { AppendFloat(out, f, ctx.logDecimalPoint); }
inline void AppendPart(std::string& out, const LoadContext&, double d) { AppendDouble(out, d); }
template <std::integral T>
    requires(!std::same_as<T, char> && !std::same_as<T, bool>)
void AppendPart(std::string& out, const LoadContext&, T v) {
    AppendInt(out, static_cast<int64_t>(v));
}

}  // namespace detail

// Appends one line to the log and, while the debug file is open and the
// switch is on, to the debug file. The parts are joined without blanks:
// texts as they are, integers in decimal, floats in the log's float form.
void DebugPrintLine(LoadContext& ctx, std::string_view line);

template <typename... Parts>
void DebugPrint(LoadContext& ctx, const Parts&... parts) {
    std::string& line = ctx.lineBuffer;
    line.clear();
    (detail::AppendPart(line, ctx, parts), ...);
    DebugPrintLine(ctx, line);
}

// Writes one line + CR LF to the open OBJ file when "Extract Objects" is ticked.
void ObjPrint(LoadContext& ctx, OutputFile* obj, std::string_view line);

}  // namespace tessary
