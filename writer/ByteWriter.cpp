/*
 * Builds a HOD file in one growing byte buffer. Open writes an id and four zero bytes and returns
 * their position; the caller writes the contents, then hands that position to Close, which fills
 * in the length. Positions are offsets rather than pointers, so they stay valid when the buffer
 * grows and chunks can nest. Counts and texts go out as read while they still agree with the
 * model.
 */
#include "writer/ByteWriter.h"

#include <cstring>
#include <limits>

#include "base/HodError.h"

namespace tessary {

void ByteWriter::Id(std::string_view id) {
    if (id.size() != 4) throw HodError("the id \"" + std::string(id) + "\" is not four characters long", -1);
    Raw(id);
}

void ByteWriter::Append(const void* p, size_t n) {
    // An empty span may have a null data pointer, which memcpy must not be given.
    if (n == 0) return;
    const size_t at = bytes_.size();
    bytes_.resize(at + n);
    std::memcpy(bytes_.data() + at, p, n);
}

void ByteWriter::Zeros(size_t n) {
    const size_t at = bytes_.size();
    bytes_.resize(at + n);
    std::memset(bytes_.data() + at, 0, n);
}

void ByteWriter::Long(int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    const uint8_t b[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
                          static_cast<uint8_t>(u >> 24)};
    Append(b, 4);
}

void ByteWriter::Short(int16_t v) {
    const auto u = static_cast<uint16_t>(v);
    const uint8_t b[2] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8)};
    Append(b, 2);
}

void ByteWriter::Float(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    Long(static_cast<int32_t>(bits));
}

size_t ByteWriter::Open(std::string_view id) {
    Id(id);
    const size_t at = bytes_.size();
    Zeros(4);
    return at;
}

size_t ByteWriter::OpenTyped(std::string_view id, std::string_view type) {
    const size_t at = Open(id);
    Id(type);
    return at;
}

void ByteWriter::Close(size_t lengthAt) {
    // With lengthAt 4 and 20 bytes in the buffer the length is 12, stored as 00 00 00 0C: neither
    // the id nor the length field is counted.
    const size_t length = bytes_.size() - lengthAt - 4;
    if (length > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw HodError("a chunk of " + std::to_string(length) + " bytes does not fit its 32-bit length", -1);
    const auto u = static_cast<uint32_t>(length);
    for (int i = 0; i < 4; ++i) bytes_[lengthAt + static_cast<size_t>(i)] = static_cast<uint8_t>(u >> (8 * (3 - i)));
}

void ByteWriter::CloseKeeping(size_t lengthAt, int32_t stored, int64_t lengthAsRead) {
    if (lengthAsRead < 0 || static_cast<int64_t>(bytes_.size() - lengthAt - 4) != lengthAsRead) return Close(lengthAt);
    // Low byte first, unlike Close, because the stored value was read that way round.
    const auto u = static_cast<uint32_t>(stored);
    for (int i = 0; i < 4; ++i) bytes_[lengthAt + static_cast<size_t>(i)] = static_cast<uint8_t>(u >> (8 * i));
}

// Compares without building a copy. Zero bytes are skipped wherever they stand, so 'a', 0, 'b', 0
// gives "ab"; the last test rejects bytes that run out before the text does.
bool GivesText(std::span<const uint8_t> bytes, std::string_view text) {
    size_t k = 0;
    for (const uint8_t b : bytes) {
        if (b == 0) continue;
        if (k >= text.size() || static_cast<uint8_t>(text[k]) != b) return false;
        ++k;
    }
    return k == text.size();
}

void ByteWriter::CountedText(int32_t count, std::string_view text, std::span<const uint8_t> asRead) {
    // A count of 0 or less stands for no bytes, so -1 goes back as -1 while the text is still
    // empty.
    const bool countsThem = count <= 0 ? asRead.empty() : static_cast<size_t>(count) == asRead.size();
    if (countsThem && GivesText(asRead, text)) {
        Long(count);
        Raw(asRead);
        return;
    }
    // A changed text keeps the zero bytes that ended the one read; a text
    // built in code is padded to its count.
    size_t zeros = 0;
    // "ab" read with two zeros and changed to "xyz" goes out with count 5; "xyz" built in code
    // with count 8 gets five zeros.
    if (!asRead.empty())
        for (auto it = asRead.rbegin(); it != asRead.rend() && *it == 0; ++it) ++zeros;
    else if (count > 0 && static_cast<size_t>(count) > text.size())
        zeros = static_cast<size_t>(count) - text.size();
    const size_t n = text.size() + zeros;
    if (n > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw HodError("a text of " + std::to_string(n) + " bytes does not fit its 32-bit count", -1);
    Long(static_cast<int32_t>(n));
    Raw(text);
    Zeros(zeros);
}

void ByteWriter::PlainText(std::string_view text, std::span<const uint8_t> asRead) {
    if (GivesText(asRead, text))
        Raw(asRead);
    else
        Raw(text);
}

int32_t CountFor(int32_t recorded, size_t actual, const char* what) {
    // Recorded -1 with no entries stays -1; recorded 3 with 5 entries becomes 5.
    if (recorded <= 0 ? actual == 0 : static_cast<size_t>(recorded) == actual) return recorded;
    if (actual > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw HodError(std::string(what) + ": " + std::to_string(actual) + " entries do not fit the 32-bit count", -1);
    return static_cast<int32_t>(actual);
}

int16_t Count16For(int16_t recorded, size_t actual, const char* what) {
    if (recorded <= 0 ? actual == 0 : static_cast<size_t>(recorded) == actual) return recorded;
    if (actual > static_cast<size_t>(std::numeric_limits<int16_t>::max()))
        throw HodError(std::string(what) + ": " + std::to_string(actual) + " entries do not fit the 16-bit count", -1);
    return static_cast<int16_t>(actual);
}

}  // namespace tessary
