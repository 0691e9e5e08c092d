#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/HodStream.h"

namespace tessary {

// The bytes of a HOD file as the writer builds them: fields in the file's
// byte orders, chunk headers whose lengths are worked out from what follows
// them once the chunk is closed, and texts by the text rule.
class ByteWriter {
public:
    const tessary::Bytes& Bytes() const { return bytes_; }
    tessary::Bytes Take() { return std::move(bytes_); }
    size_t Size() const { return bytes_.size(); }
    void Reserve(size_t n) { bytes_.reserve(n); }

    // A chunk or type id: exactly four characters.
    void Id(std::string_view id);
    void Long(int32_t v);
    void Short(int16_t v);
    void Byte(uint8_t v) { bytes_.push_back(v); }
    // The float's bits as they are, a NaN's included.
    void Float(float f);
    void Raw(std::span<const uint8_t> bytes) { Append(bytes.data(), bytes.size()); }
    void Raw(std::string_view bytes) { Append(bytes.data(), bytes.size()); }
    void Zeros(size_t n);

    // A chunk header: the id and a length to be filled in by Close(); a typed
    // header has its type id after the length, which the length counts.
    // Returns where the length stands, for Close().
    size_t Open(std::string_view id);
    size_t OpenTyped(std::string_view id, std::string_view type);
    // The length of the chunk opened at `lengthAt`: every byte written after
    // the length field, big-endian.
    void Close(size_t lengthAt);
    // The same for a length that a reader read but did not go by: while the
    // chunk is as long as when it was read (`lengthAsRead`, -1 when it was
    // not), its length is written as read (`stored`, the four bytes read
    // little-endian), so that an unchanged file comes back byte for byte.
    void CloseKeeping(size_t lengthAt, int32_t stored, int64_t lengthAsRead);

    // A counted text: the 32-bit count, then the text. The bytes as read
    // (zero bytes included) are written when they still give the text and
    // the count still counts them; otherwise the text, followed by as many
    // zero bytes as ended the text read (a text built in code, with none
    // read: zero bytes up to its count when that is larger), and the count
    // of what is written.
    void CountedText(int32_t count, std::string_view text, std::span<const uint8_t> asRead);
    // A text without a count of its own (the tail of FORM NAME): the bytes as
    // read when they still give the text, otherwise the text.
    void PlainText(std::string_view text, std::span<const uint8_t> asRead);

    // What was left out of the file, and why: one line each.
    std::vector<std::string> notes;

private:
    // The buffer grows without clearing its new bytes, then takes a copy.
    void Append(const void* p, size_t n);

    tessary::Bytes bytes_;
};

// The text that `bytes` give by the text rule: their zero bytes dropped.
bool GivesText(std::span<const uint8_t> bytes, std::string_view text);

// A count as the writer writes it: the recorded one while it still counts
// `actual` entries as the reader takes it (a count of 0 or less reads none),
// otherwise `actual`.
int32_t CountFor(int32_t recorded, size_t actual, const char* what);
int16_t Count16For(int16_t recorded, size_t actual, const char* what);

}  // namespace tessary
