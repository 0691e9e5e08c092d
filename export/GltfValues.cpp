/*
 * Converts HOD data into glTF extras values and back-checks text and bytes. Numbers, CP1252 text,
 * coordinates and raw chunks become Values through small helpers that build on one another; the
 * rest are standalone functions for Base64 both ways, UTF-8 validation and a hexadecimal FNV-1a
 * hash. Nothing here keeps state between calls.
 */
#include "export/GltfValues.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "base/HodStream.h"
#include "base/Text.h"

namespace tessary::gltf {

// Goes through the shortest decimal text that reads back as the same float. 0.1f widened directly
// would print as 0.10000000149011612; this gives 0.1, and casting it to float restores the
// original. Infinities and NaN pass through unchanged.
double Shortest(float f) {
    if (!std::isfinite(f)) return f;
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, f).ptr;
    double d = f;
    std::from_chars(text, end, d);
    return d;
}

Value Num(float f) { return Value(Shortest(f)); }
Value Num(double d) { return Value(d); }
// Values beyond int become doubles, which are exact for whole numbers up to 2^53.
Value Int(int64_t i) {
    if (i >= std::numeric_limits<int>::min() && i <= std::numeric_limits<int>::max()) return Value(static_cast<int>(i));
    return Value(static_cast<double>(i));
}
Value Text(std::string_view bytes) { return Value(Cp1252ToUtf8(bytes)); }
Value Vec(const Coord& c) { return Value(Value::Array{Num(c.x), Num(c.y), Num(c.z)}); }

std::string Base64(std::span<const uint8_t> bytes) {
    static const char* const kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const uint32_t b0 = bytes[i], b1 = i + 1 < bytes.size() ? bytes[i + 1] : 0,
                       b2 = i + 2 < bytes.size() ? bytes[i + 2] : 0;
        const uint32_t n = (b0 << 16) | (b1 << 8) | b2;
        out += kDigits[(n >> 18) & 63];
        out += kDigits[(n >> 12) & 63];
        // Missing bytes count as zero in n and show as padding: the single byte 0xFF becomes
        // "/w==".
        out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
    }
    return out;
}

Value ChunkValue(const RawChunk& c, bool withBytes) {
    Value::Object o{{"sId", Text(c.sId)}, {"nLength", Int(SwapLong(c.nLength))}, {"offset", Int(c.offset)},
                    {"size", Int(static_cast<int64_t>(c.bytes.size()))}};
    if (!c.sType.empty()) o["sType"] = Text(c.sType);
    if (withBytes) o["bytes"] = Value(Base64(c.bytes));
    return Value(std::move(o));
}

bool IsUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        uint32_t code = n == 1 ? c : c & (0x7F >> n);
        for (size_t k = 1; k < n; ++k) {
            const auto next = static_cast<unsigned char>(s[i + k]);
            if ((next >> 6) != 2) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // The smallest code each length may carry, which rejects overlong forms: C0 80 decodes to
        // 0, below 0x80. Surrogates and codes above 0x10FFFF fail too.
        const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += n;
    }
    return true;
}

// Strict decoding: the length must be a multiple of 4, and whitespace or foreign characters give
// nullopt. Empty text gives an empty vector, not a failure.
std::optional<std::vector<uint8_t>> FromBase64(std::string_view text) {
    auto digit = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        return c == '+' ? 62 : c == '/' ? 63 : -1;
    };
    if (text.size() % 4 != 0) return std::nullopt;
    std::vector<uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        int d[4];
        size_t pad = 0;
        for (size_t k = 0; k < 4; ++k) {
            const char c = text[i + k];
            // Padding counts only as the third or fourth character of the last group, and no digit
            // may follow it, so "ab=c" fails.
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                d[k] = 0;
                ++pad;
            } else if (pad > 0 || (d[k] = digit(c)) < 0) {
                return std::nullopt;
            }
        }
        const uint32_t n = (uint32_t(d[0]) << 18) | (uint32_t(d[1]) << 12) | (uint32_t(d[2]) << 6) | uint32_t(d[3]);
        out.push_back(static_cast<uint8_t>(n >> 16));
        if (pad < 2) out.push_back(static_cast<uint8_t>(n >> 8));
        if (pad < 1) out.push_back(static_cast<uint8_t>(n));
    }
    return out;
}

std::string Fnv1a64(std::span<const uint8_t> bytes) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (const uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
    static const char* const kDigits = "0123456789abcdef";
    std::string out(16, '0');
    // Digits are filled from the right, so leading zeros stay and the text is always 16 long.
    for (int i = 15; i >= 0; --i, h >>= 4) out[static_cast<size_t>(i)] = kDigits[h & 15];
    return out;
}

}  // namespace tessary::gltf
