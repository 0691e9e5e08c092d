/*
 * Loads a HOD file into one shared buffer and reads values from it at a moving position. The
 * payload reads go through Take, which checks the count against the current limit before it moves
 * the position, so SetLimit confines them to one chunk. The look-ahead reads test Remaining first
 * and move on without throwing when a header is cut short. ChunkAt looks at a header by offset and
 * leaves the position alone. Failures leave as HodError carrying a file offset.
 */
#include "base/HodStream.h"

#include "base/Text.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tessary {

namespace {

// Built byte by byte in unsigned arithmetic, so the result does not depend on the host's byte
// order and shifting the top byte cannot overflow a signed int.
int32_t LittleLong(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

std::string IdFrom(const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p), 4); }

}  // namespace

int32_t SwapLong(int32_t value) {
    const auto u = static_cast<uint32_t>(value);
    // The length bytes 00 00 01 10 are read as 0x10010000 and swapped to 0x00000110, which is 272.
    return static_cast<int32_t>((u >> 24) | ((u >> 8) & 0x0000FF00u) | ((u << 8) & 0x00FF0000u) | (u << 24));
}

int32_t ChunkHeader::Length() const { return SwapLong(nLength); }
int32_t TypedHeader::Length() const { return SwapLong(nLength); }

// Size() reads data_, which is declared before limit_ and so is filled first; swapping the two
// members would break this.
HodStream::HodStream(Bytes bytes) : data_(std::make_shared<const Bytes>(std::move(bytes))), limit_(Size()) {}
HodStream::HodStream(std::span<const uint8_t> bytes) : HodStream(Bytes(bytes.begin(), bytes.end())) {}
HodStream::HodStream(SharedBytes bytes)
    : data_(bytes ? std::move(bytes) : std::make_shared<const Bytes>()), limit_(Size()) {}

HodStream HodStream::Open(const std::filesystem::path& path) {
    if (path.empty()) throw HodError("no HOD file given", 0);
    const std::string shown = PathText(path);
#ifdef _WIN32
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (std::filesystem::is_directory(status)) throw HodError("cannot open " + shown + ": is a folder", 0);
    if (!ec && !std::filesystem::is_regular_file(status))
        throw HodError("cannot open " + shown + ": not a regular file", 0);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw HodError("cannot open " + shown + ": " + std::strerror(errno), 0);
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0) throw HodError("cannot read " + shown, 0);
    in.seekg(0, std::ios::beg);
    Bytes bytes(static_cast<size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) throw HodError("cannot read " + shown, 0);
    return HodStream(std::move(bytes));
#else
    // Opened without blocking, so that a FIFO or a device cannot hold the
    // load; anything but a regular file is refused before it is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) throw HodError("cannot open " + shown + ": " + std::strerror(errno), 0);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw HodError("cannot read " + shown + ": " + std::strerror(errno), 0);
    if (S_ISDIR(st.st_mode)) throw HodError("cannot open " + shown + ": is a folder", 0);
    if (!S_ISREG(st.st_mode)) throw HodError("cannot open " + shown + ": not a regular file", 0);
    Bytes bytes(static_cast<size_t>(st.st_size));
    size_t got = 0;
    // One read may return fewer bytes than asked, so the loop goes on from what it has; a call
    // interrupted by a signal is simply repeated.
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw HodError("cannot read " + shown + ": " + std::strerror(errno), 0);
        if (n == 0) throw HodError("cannot read " + shown + ": it got shorter while it was read", 0);
        got += static_cast<size_t>(n);
    }
    return HodStream(std::move(bytes));
#endif
}

void HodStream::SetLimit(int64_t endOffset) { limit_ = endOffset < Size() ? (endOffset < 0 ? 0 : endOffset) : Size(); }

std::optional<Chunk> HodStream::ChunkAt(int64_t offset) const {
    // The size test subtracts instead of adding 8 to the offset, which could overflow for a huge
    // offset.
    if (offset < 0 || Size() - offset < 8) return std::nullopt;
    const uint8_t* p = data_->data() + offset;
    Chunk c;
    c.sId = IdFrom(p);
    c.nLength = LittleLong(p + 4);
    c.start = offset;
    // The length counts from after the 8 header bytes and includes a type id: a FORM at offset 100
    // with length 20 ends at 128, and its payload starts at 112 and holds 16 bytes.
    c.end = offset + 8 + static_cast<int64_t>(c.Length());
    c.typed = c.sId == "FORM" || c.sId == "NRML";
    if (c.typed) {
        if (c.Length() < 4 || Size() - offset < 12) return std::nullopt;
        c.sType = IdFrom(p + 8);
    }
    return c;
}

void HodStream::Seek(int64_t position) {
    if (position < 1) Fail("seek to position " + std::to_string(position) + " before the start of the file");
    pos_ = position;
}

void HodStream::RefuseTake(int64_t count) const {
    if (count < 0) Fail("negative read of " + std::to_string(count) + " bytes");
    // A limit below the file's size means the chunk ended first; otherwise the file itself did.
    if (limit_ < Size()) Fail("reads past the end of its chunk at offset " + std::to_string(limit_));
    Fail("unexpected end of file");
}

std::string HodStream::ReadId() { return IdFrom(Take(4)); }
int32_t HodStream::ReadLong() { return LittleLong(Take(4)); }
int32_t HodStream::ReadLongBE() { return SwapLong(ReadLong()); }

int16_t HodStream::ReadInteger() {
    const uint8_t* p = Take(2);
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

float HodStream::ReadSingle() {
    const auto bits = static_cast<uint32_t>(ReadLong());
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

uint8_t HodStream::ReadByte() { return *Take(1); }

std::span<const uint8_t> HodStream::ReadBytes(int64_t count) {
    const uint8_t* p = Take(count);
    return {p, static_cast<size_t>(count)};
}

void HodStream::Skip(int64_t count) { Take(count); }

std::string HodStream::ReadText(int64_t count) {
    std::string text;
    if (count <= 0) return text;
    const uint8_t* p = Take(count);
    text.reserve(static_cast<size_t>(count));
    // Bytes 41 00 42 with a count of 3 give "AB", yet the position moves by 3, so the text can be
    // shorter than its count.
    for (int64_t i = 0; i < count; ++i)
        if (p[i] != 0) text.push_back(static_cast<char>(p[i]));
    return text;
}

std::string HodStream::ReadCountedName(const char* what) {
    int32_t count = 0;
    return ReadCountedName(count, what);
}

std::string HodStream::ReadCountedName(int32_t& count, const char* what) {
    count = ReadLong();
    CheckCount16(count, what);
    return ReadText(count);
}

std::span<const uint8_t> HodStream::JustRead(int64_t count) const {
    // The position may lie past the file's end, so the view is cut back to bytes that exist. At
    // offset 15 a count of 5 gives offsets 10 to 14.
    const int64_t end = Offset() < Size() ? Offset() : Size();
    if (count <= 0 || end <= 0) return {};
    if (count > end) count = end;
    return {data_->data() + end - count, static_cast<size_t>(count)};
}

std::string HodStream::PeekReadId() {
    if (Remaining() < 4) {
        pos_ += 4;
        return std::string();
    }
    return ReadId();
}

ChunkHeader HodStream::PeekReadChunkHeader() {
    ChunkHeader h;
    // The header goes back with an empty id and length 0. Remaining stops at the limit, so the end
    // of a chunk cuts a header just as the file's end does.
    if (Remaining() < 8) {
        pos_ += 8;
        return h;
    }
    h.sId = ReadId();
    h.nLength = ReadLong();
    return h;
}

TypedHeader HodStream::PeekReadTypedHeader() {
    TypedHeader h;
    if (Remaining() < 12) {
        pos_ += 12;
        return h;
    }
    h.sId = ReadId();
    h.nLength = ReadLong();
    h.sType = ReadId();
    return h;
}

int32_t HodStream::CheckCount16(int64_t count, const char* what) const {
    // Only the upper bound is tested: 32767 passes, 32768 fails, and a negative count is returned
    // as it is, for which ReadText reads nothing.
    if (count > std::numeric_limits<int16_t>::max())
        Fail(std::string("overflow: ") + what + "=" + std::to_string(count) + " exceeds the 16-bit counter");
    return static_cast<int32_t>(count);
}

void HodStream::RequireRecords(int64_t count, int64_t recordSize, const char* what) const {
    if (count <= 0 || recordSize <= 0) return;
    // Dividing avoids the overflow that count * recordSize could reach: with 100 bytes left and
    // records of 12, 8 fit and 9 fail.
    if (count > Remaining() / recordSize)
        Fail(std::string(what) + "=" + std::to_string(count) + " records of " + std::to_string(recordSize) +
             " bytes do not fit in the " + std::to_string(Remaining()) + " bytes left");
}

void HodStream::Fail(const std::string& what) const { throw HodError(what, Offset()); }
void HodStream::Fail(const std::string& what, int64_t offset) const { throw HodError(what, offset < 0 ? 0 : offset); }

}  // namespace tessary
