/*
 * Converts names between Windows-1252 bytes and UTF-8, and makes text fit for file names, export
 * lines and screens. Both conversions share one table for the bytes 0x80 to 0x9F, read by index
 * one way and searched the other. The functions keep no state and return new strings. The cleaning
 * ones replace a byte with "_" and keep the length, while the escaping ones write four characters
 * for each byte they escape.
 */
#include "base/Text.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace tessary {

namespace {

// Windows-1252 0x80..0x9F; 0 where the code page leaves a byte undefined.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Writes at most three bytes, enough for code points up to 0xFFFF, which covers the table and all
// single bytes. 0x20AC becomes E2 82 AC.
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
            // From 0xA0 up the byte is its own code point: 0xE9 becomes C3 A9.
            AppendUtf8(out, b);
        }
    }
    return out;
}

// Not a full inverse of Cp1252ToUtf8: an undefined byte such as 0x81 becomes U+0081 there, and
// this function returns none for it.
std::optional<std::string> Utf8ToCp1252(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The length comes from the lead byte's top bits; 0 marks a stray continuation byte or a
        // lead that UTF-8 does not have.
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > text.size()) return std::nullopt;
        // The mask strips the length bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
        char32_t code = n == 1 ? c : c & (0x7F >> n);
        for (size_t k = 1; k < n; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next >> 6) != 2) return std::nullopt;
            code = (code << 6) | (next & 0x3F);
        }
        const char32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
        // Refuses a character written longer than needed: C0 80 decodes to 0, below the 0x80 that
        // two bytes must reach.
        if (code < least[n]) return std::nullopt;
        i += n;
        if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) {
            out.push_back(static_cast<char>(code));
            continue;
        }
        const char16_t* const found = std::find(std::begin(kHighControls), std::end(kHighControls), code);
        if (code > 0xFFFF || code < 0xA0 || found == std::end(kHighControls)) return std::nullopt;
        // The place in the table gives the byte back: 0x20AC stands at index 0 and becomes 0x80.
        // The table's zeros cannot match, since code 0 was handled above.
        out.push_back(static_cast<char>(0x80 + (found - std::begin(kHighControls))));
    }
    return out;
}

// Different names can come out equal: "a:b" and "a?b" both give "a_b". Bytes from 0x80 up stay as
// they are.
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
        // Compared as unsigned, because where char is signed a letter such as 0xE9 would be
        // negative and count as a control character.
        const auto b = static_cast<uint8_t>(ch);
        if (b < 0x20 || b == 0x7F) ch = '_';
    }
    return out;
}

// Only a to z change, whatever the locale; accented Windows-1252 letters stay as they are.
std::string ToUpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string PathText(const std::filesystem::path& path) {
    const std::u8string u = path.u8string();
    // Copied element by element, because a u8string does not convert to std::string.
    std::string text(u.begin(), u.end());
#ifdef _WIN32
    for (char& c : text)
        if (c == '/') c = '\\';
#endif
    return text;
}

namespace {

void AppendEscape(std::string& out, unsigned char c) {
    static const char* const kHex = "0123456789ABCDEF";
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

}  // namespace

// The five bytes named from 0x81 up are the ones with a zero in kHighControls; the two lists have
// to agree. A backslash already in the text is not escaped, so the result cannot be reliably
// turned back.
std::string EscapeUnprintable(std::string_view bytes) {
    const auto unprintable = [](unsigned char c) {
        return (c < 0x20 && c != '\n' && c != '\t') || c == 0x7F || c == 0x81 || c == 0x8D || c == 0x8F ||
               c == 0x90 || c == 0x9D;
    };
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (unprintable(c))
            AppendEscape(out, c);
        else
            out.push_back(ch);
    }
    return out;
}

std::string EscapeControlsUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Zero at the end of the text, so that a last lone 0xC2 is copied as it is and nothing is
        // read past the end.
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (c < 0x20 || c == 0x7F) {
            // U+0080 to U+009F are C2 followed by 80 to 9F in UTF-8, so the second branch takes
            // both bytes and skips one more. Bytes 80 to 9F after another lead belong to ordinary
            // characters and are copied.
            AppendEscape(out, c);
        } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
            AppendEscape(out, c);
            AppendEscape(out, next);
            ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

}  // namespace tessary
