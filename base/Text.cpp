#include "base/Text.h"

#include <cstdint>

namespace tessary {

namespace {

// Windows-1252 0x80..0x9F; 0 where the code page leaves a byte undefined.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace

std::string Cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const auto b = static_cast<uint8_t>(ch);
        if (b < 0x80) {
            out.push_back(ch);
        } else if (b < 0xA0) {
            const char16_t mapped = kHighControls[b - 0x80];
            AppendUtf8(out, mapped ? mapped : b);  // undefined bytes keep their C1 code point
        } else {
            AppendUtf8(out, b);
        }
    }
    return out;
}

std::string SafeFileName(std::string_view name) {
    std::string out(name);
    for (char& ch : out) {
        const auto b = static_cast<uint8_t>(ch);
        switch (ch) {
            case '/': case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
                ch = '_';
                break;
            default:
                if (b < 0x20 || b == 0x7F) ch = '_';
        }
    }
    return out;
}

std::string SafeLineText(std::string_view name) {
    std::string out(name);
    for (char& ch : out) {
        const auto b = static_cast<uint8_t>(ch);
        if (b < 0x20 || b == 0x7F) ch = '_';
    }
    return out;
}

std::string ToUpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string PathText(const std::filesystem::path& path) {
    const std::u8string u = path.u8string();
    std::string text(u.begin(), u.end());
#ifdef _WIN32
    for (char& c : text)
        if (c == '/') c = '\\';
#endif
    return text;
}

}  // namespace tessary
