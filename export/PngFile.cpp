#include "export/PngFile.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "base/HodError.h"
#include "base/Text.h"

namespace tessary {

namespace {

// libdeflate's compressors, kept for the next image: each holds its tables
// (some hundred kilobytes), which an image would otherwise allocate and free.
// A pool rather than one per thread: a thread_local object's destructor at
// a thread's end is not dependable with MinGW's threads.
class CompressorPool {
public:
    ~CompressorPool() {
        for (libdeflate_compressor* c : free_) libdeflate_free_compressor(c);
    }
    libdeflate_compressor* Take() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!free_.empty()) {
                libdeflate_compressor* c = free_.back();
                free_.pop_back();
                return c;
            }
        }
        libdeflate_compressor* c = libdeflate_alloc_compressor(kPngCompressionLevel);
        if (!c) throw HodError("the PNG encoder could not allocate its tables", -1);
        return c;
    }
    void Give(libdeflate_compressor* c) {
        std::lock_guard<std::mutex> lock(mutex_);
        free_.push_back(c);
    }

private:
    std::mutex mutex_;
    std::vector<libdeflate_compressor*> free_;
};

CompressorPool& Compressors() {
    static CompressorPool pool;
    return pool;
}

// One compressor of the pool while it is held.
class HeldCompressor {
public:
    HeldCompressor() : c_(Compressors().Take()) {}
    ~HeldCompressor() { Compressors().Give(c_); }
    HeldCompressor(const HeldCompressor&) = delete;
    HeldCompressor& operator=(const HeldCompressor&) = delete;
    libdeflate_compressor* get() const { return c_; }

private:
    libdeflate_compressor* c_;
};

void PutBig(std::string& out, uint32_t v) {
    const char bytes[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    out.append(bytes, 4);
}

// A chunk: its length, its type and data, and the CRC of both.
void PutChunk(std::string& out, const char* type, std::string_view data) {
    PutBig(out, static_cast<uint32_t>(data.size()));
    const size_t at = out.size();
    out.append(type, 4);
    out.append(data);
    PutBig(out, libdeflate_crc32(0, out.data() + at, out.size() - at));
}

bool Opaque(const TextureImage& image, size_t pixels) {
    for (size_t i = 0; i < pixels; ++i)
        if (image.rgba[4 * i + 3] != 255) return false;
    return true;
}

}  // namespace

bool PngKeepsAlpha(const TextureImage& image) {
    const size_t pixels = static_cast<size_t>(std::max(image.width, 0)) * static_cast<size_t>(std::max(image.height, 0));
    return image.rgba.size() >= pixels * 4 && !Opaque(image, pixels);
}

std::string EncodePng(const TextureImage& image, bool alpha) {
    const size_t width = static_cast<size_t>(std::max(image.width, 0));
    const size_t height = static_cast<size_t>(std::max(image.height, 0));
    const size_t pixels = width * height;
    if (image.width <= 0 || image.height <= 0 || image.rgba.size() < pixels * 4)
        throw HodError("an image of " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                           " cannot be written as PNG",
                       -1);
    // An image whose every pixel is opaque is stored without alpha: it reads
    // back as the same pixels, in three quarters of the bytes.
    if (alpha && Opaque(image, pixels)) alpha = false;
    const size_t channels = alpha ? 4 : 3;

    // The rows as the PNG holds them, each after its filter byte: filter 0
    // (none). On the textures of the real files, decoded from 4 x 4 blocks,
    // the deflate's matches find the repeats well without a filter; the Up
    // filter gives about as many bytes and costs a pass.
    // Buffers left uninitialised: every byte is written before it is read.
    const size_t row = width * channels + 1, rawSize = row * height;
    const std::unique_ptr<char[]> raw(new char[rawSize]);
    const uint8_t* from = image.rgba.data();
    for (size_t y = 0; y < height; ++y) {
        raw[y * row] = 0;
        char* to = raw.get() + y * row + 1;
        if (alpha) {
            std::memcpy(to, from, width * 4);
            from += width * 4;
        } else {
            for (size_t x = 0; x < width; ++x, from += 4, to += 3) std::memcpy(to, from, 3);
        }
    }

    const HeldCompressor held;
    libdeflate_compressor* compressor = held.get();
    const size_t bound = libdeflate_zlib_compress_bound(compressor, rawSize);
    const std::unique_ptr<char[]> packed(new char[bound]);
    const size_t packedSize = libdeflate_zlib_compress(compressor, raw.get(), rawSize, packed.get(), bound);
    if (packedSize == 0) throw HodError("the PNG encoder failed", -1);

    std::string png;
    png.reserve(packedSize + 64);
    png.append("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    PutBig(header, static_cast<uint32_t>(width));
    PutBig(header, static_cast<uint32_t>(height));
    header += '\x08';                    // 8 bits per channel
    header += alpha ? '\x06' : '\x02';  // R G B A, or R G B
    header.append(3, '\0');              // deflate, the adaptive filters, no interlace
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", std::string_view(packed.get(), packedSize));
    PutChunk(png, "IEND", {});
    return png;
}

std::string TexturePngFileName(const std::string& stem) { return SafeFileName(stem) + ".png"; }

}  // namespace tessary
