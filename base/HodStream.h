#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/HodError.h"

namespace tessary {

// An allocator that leaves new bytes as they are, so that a file is read into
// its buffer without the buffer being cleared first.
template <typename T>
struct UninitializedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UninitializedAllocator<U>;
    };
    UninitializedAllocator() = default;
    template <typename U>
    UninitializedAllocator(const UninitializedAllocator<U>&) {}
    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// A file's bytes, held once: readers keep views into them.
using Bytes = std::vector<uint8_t, UninitializedAllocator<uint8_t>>;
using SharedBytes = std::shared_ptr<const Bytes>;

// Chunk header: id and big-endian length. `nLength` holds the four length bytes
// read little-endian, as the records keep it; `Length()` is the value.
struct ChunkHeader {
    std::string sId;
    int32_t nLength = 0;
    int32_t Length() const;
};

// Typed header: chunk header plus the type id of a FORM or NRML chunk.
struct TypedHeader {
    std::string sId;
    int32_t nLength = 0;
    std::string sType;
    int32_t Length() const;
    bool Is(std::string_view id, std::string_view type) const { return sId == id && sType == type; }
};

int32_t SwapLong(int32_t value);

// A chunk's place in the file, from its header. FORM and NRML chunks are
// typed: a 4-character type id follows the length.
struct Chunk {
    std::string sId;
    int32_t nLength = 0;  // the four length bytes read little-endian, as records keep them
    std::string sType;    // the type id of a typed chunk, empty otherwise
    bool typed = false;
    int64_t start = 0;  // offset of the header
    int64_t end = 0;    // offset after the chunk, as its length says (may lie past the file's end)

    int32_t Length() const { return SwapLong(nLength); }
    int64_t Payload() const { return start + (typed ? 12 : 8); }
    bool Is(std::string_view id, std::string_view type) const { return typed && sId == id && sType == type; }
    bool IsPlain(std::string_view id) const { return !typed && sId == id; }
    TypedHeader Header() const { return {sId, nLength, sType}; }
    // "FORM DTRM", "NRML MULT" or "LMIP".
    std::string Name() const { return typed ? sId + " " + sType : sId; }
};

// The HOD file held in memory. Positions are 1-based (the first byte is at 1)
// and may point past the end; a look-ahead that cannot read a whole header
// yields an id that matches nothing, while a payload read past the end throws.
class HodStream {
public:
    explicit HodStream(Bytes bytes);
    explicit HodStream(SharedBytes bytes);
    // A copy of `bytes`.
    explicit HodStream(std::span<const uint8_t> bytes);
    static HodStream Open(const std::filesystem::path& path);

    int64_t Position() const { return pos_; }
    int64_t Offset() const { return pos_ - 1; }
    int64_t Size() const { return static_cast<int64_t>(data_->size()); }
    // Bytes left before the limit: the end of the chunk being read, or of the file.
    int64_t Remaining() const {
        const int64_t left = limit_ - Offset();
        return left > 0 ? left : 0;
    }
    bool AtEnd() const { return Remaining() == 0; }
    // Reads stop at `endOffset` (clipped to the file): a reader sees only its chunk.
    void SetLimit(int64_t endOffset);
    int64_t Limit() const { return limit_; }

    // The chunk whose header starts at `offset`, read whatever the limit; none
    // when the file ends inside the header or a typed chunk's length cannot
    // hold its type id.
    std::optional<Chunk> ChunkAt(int64_t offset) const;
    const SharedBytes& Buffer() const { return data_; }

    void Seek(int64_t position);
    void StepBack(int64_t n) { Seek(pos_ - n); }
    void StepForward(int64_t n) { Seek(pos_ + n); }

    // Payload reads: little-endian unless named BE.
    std::string ReadId();
    int32_t ReadLong();
    int32_t ReadLongBE();
    int16_t ReadInteger();
    float ReadSingle();
    uint8_t ReadByte();
    std::span<const uint8_t> ReadBytes(int64_t count);  // a view into the buffer
    void Skip(int64_t count);                            // checked like ReadBytes

    // Text rule: `count` bytes, zero bytes dropped; a count of 0 or less reads nothing.
    std::string ReadText(int64_t count);
    // Counted name: 32-bit count (a 16-bit loop count), then the text.
    std::string ReadCountedName(const char* what = "nNameLength");
    // The same, returning the raw count too.
    std::string ReadCountedName(int32_t& count, const char* what = "nNameLength");
    // A view of the `count` bytes just read, the zero bytes that a text drops
    // included; empty for a count of 0 or less.
    std::span<const uint8_t> JustRead(int64_t count) const;

    // Look-ahead reads: a header cut by the end of the file gives an id that
    // matches nothing, and the position still moves by the full size.
    std::string PeekReadId();
    ChunkHeader PeekReadChunkHeader();
    TypedHeader PeekReadTypedHeader();

    // Loop counts: a 16-bit counter overflows above 32767; 32-bit counts are
    // taken as they are. Either way a count of records must fit in what is
    // left of the file before anything is sized from it.
    int32_t CheckCount16(int64_t count, const char* what) const;
    void RequireRecords(int64_t count, int64_t recordSize, const char* what) const;

    [[noreturn]] void Fail(const std::string& what) const;
    [[noreturn]] void Fail(const std::string& what, int64_t offset) const;

private:
    // `count` bytes from the position on, which moves past them; a read past
    // the chunk's extent or the file's end fails.
    const uint8_t* Take(int64_t count) {
        if (count < 0 || count > Remaining()) RefuseTake(count);
        const uint8_t* p = data_->data() + Offset();
        pos_ += count;
        return p;
    }
    [[noreturn]] void RefuseTake(int64_t count) const;

    SharedBytes data_;
    int64_t pos_ = 1;
    int64_t limit_ = 0;
};

}  // namespace tessary
