#pragma once

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/LoadContext.h"
#include "base/NumberFormat.h"

namespace tessary {

class OutputFile;

// The debug file: the log of one load beside the HOD file, CR LF line ends,
// names as the bytes read. Lines are buffered and written in blocks; Close()
// writes what is left, so a load that ends by error keeps its lines.
class DebugFile {
public:
    DebugFile() = default;
    ~DebugFile();
    DebugFile(const DebugFile&) = delete;
    DebugFile& operator=(const DebugFile&) = delete;

    // The debug file's name: the HOD path less its last 4 characters + "_debug.txt".
    static std::filesystem::path NameFor(std::string_view hodPath);

    void Open(const std::filesystem::path& path);  // create or empty; throws HodError
    bool IsOpen() const { return fd_ >= 0; }
    void WriteLine(std::string_view line);
    void Close();  // throws HodError when the last block cannot be written

private:
    void Flush();
    std::filesystem::path path_;
    std::string buffer_;
    int fd_ = -1;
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
