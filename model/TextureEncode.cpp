/*
 * Turns an RGBA image into a complete mip chain of DXT blocks or plain 8888 pixels, and measures
 * how far two images differ. EncodeTexture checks its input, builds the levels with MipChain, lays
 * them end to end in one shared buffer and, for DXT, cuts them into rows of blocks that several
 * threads encode. The level views it returns point into that buffer, which must outlive them;
 * SetTextureLevels hands a record the views alone.
 */
#include "model/TextureEncode.h"

#include <squish.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>

#include "base/HodError.h"
#include "readers/ReadLMIP.h"

namespace tessary {

namespace {

// DecodeTextureLevel keeps the same limit; raising it here alone would make levels it refuses to
// decode.
constexpr int32_t kLargestSide = 8192;

// A power of two shares no bit with the number below it: 64 & 63 is 0, 96 & 95 is 64. Zero would
// pass that test, hence side > 0.
bool PowerOfTwo(int32_t side) { return side > 0 && (side & (side - 1)) == 0; }

int SquishFormat(std::string_view format) {
    if (format == "DXT1") return squish::kDxt1;
    if (format == "DXT3") return squish::kDxt3;
    if (format == "DXT5") return squish::kDxt5;
    return 0;
}

// One row of 4 x 4 blocks of one level: the unit of work the threads share.
struct BlockRow {
    const TextureImage* level;
    // The rows' stretches of output do not overlap, so the threads write without a lock.
    uint8_t* out;
    int32_t y;  // the row's top pixel
};

void EncodeRow(const BlockRow& row, int flags, size_t blockBytes) {
    const TextureImage& l = *row.level;
    uint8_t block[16 * 4];
    uint8_t* out = row.out;
    for (int32_t x = 0; x < l.width; x += 4, out += blockBytes) {
        // Pixels outside a level smaller than a block count for nothing.
        int mask = 0;
        // Bit dy * 4 + dx of the mask marks a pixel that exists: a 2 x 2 level sets bits 0, 1, 4
        // and 5, a mask of 0x33.
        for (int32_t dy = 0; dy < 4; ++dy)
            for (int32_t dx = 0; dx < 4; ++dx) {
                uint8_t* p = block + (dy * 4 + dx) * 4;
                if (row.y + dy < l.height && x + dx < l.width) {
                    std::memcpy(p, l.rgba.data() + (static_cast<size_t>(row.y + dy) * static_cast<size_t>(l.width) +
                                                    static_cast<size_t>(x + dx)) * 4,
                                4);
                    mask |= 1 << (dy * 4 + dx);
                } else {
                    std::memset(p, 0, 4);
                }
            }
        squish::CompressMasked(block, mask, out, flags | squish::kColourRangeFit);
    }
}

}  // namespace

bool UsesAlpha(const TextureImage& image) {
    for (size_t i = 3; i < image.rgba.size(); i += 4)
        if (image.rgba[i] != 255) return true;
    return false;
}

std::string ChooseTextureFormat(const TextureImage& image) { return UsesAlpha(image) ? "DXT5" : "DXT1"; }

std::vector<TextureImage> MipChain(const TextureImage& image) {
    std::vector<TextureImage> chain{image};
    while (chain.back().width > 1 || chain.back().height > 1) {
        // This reference points into the chain and holds only until the push_back below, which may
        // move the elements.
        const TextureImage& from = chain.back();
        TextureImage next;
        next.width = std::max(1, from.width / 2);
        next.height = std::max(1, from.height / 2);
        next.rgba.resize(static_cast<size_t>(next.width) * static_cast<size_t>(next.height) * 4);
        // A side of 1 is not halved, so one pixel is read along it; stepping by 2 would read past
        // its end.
        const int32_t sx = from.width > 1 ? 2 : 1, sy = from.height > 1 ? 2 : 1;
        const int n = sx * sy;
        for (int32_t y = 0; y < next.height; ++y)
            for (int32_t x = 0; x < next.width; ++x)
                for (int c = 0; c < 4; ++c) {
                    int sum = 0;
                    for (int32_t dy = 0; dy < sy; ++dy)
                        for (int32_t dx = 0; dx < sx; ++dx)
                            sum += from.rgba[((static_cast<size_t>(y * sy + dy) * static_cast<size_t>(from.width)) +
                                              static_cast<size_t>(x * sx + dx)) * 4 + static_cast<size_t>(c)];
                    // Adding half of n rounds to the nearest: 10, 11, 11 and 11 sum to 43, and 45
                    // / 4 gives 11 where 43 / 4 would give 10.
                    next.rgba[(static_cast<size_t>(y) * static_cast<size_t>(next.width) + static_cast<size_t>(x)) * 4 +
                              static_cast<size_t>(c)] = static_cast<uint8_t>((sum + n / 2) / n);
                }
        chain.push_back(std::move(next));
    }
    return chain;
}

EncodedTexture EncodeTexture(const TextureImage& image, std::string_view format, unsigned threads) {
    EncodedTexture encoded;
    encoded.format = format.empty() ? ChooseTextureFormat(image) : std::string(format);
    const int flags = SquishFormat(encoded.format);
    if (flags == 0 && encoded.format != "8888")
        throw HodError("the texture format " + encoded.format + " cannot be encoded (DXT1, DXT3, DXT5 or 8888)", -1);
    const std::string size = std::to_string(image.width) + " x " + std::to_string(image.height);
    // Comes before the size arithmetic: sides that pass are positive, so the casts to size_t below
    // cannot wrap.
    if (!PowerOfTwo(image.width) || !PowerOfTwo(image.height))
        throw HodError("a texture of " + size + ": its sides must be powers of two", -1);
    if (image.width > kLargestSide || image.height > kLargestSide)
        throw HodError("a texture of " + size + ": its sides must be at most " + std::to_string(kLargestSide), -1);
    if (image.rgba.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4)
        throw HodError("a texture of " + size + " holds " + std::to_string(image.rgba.size()) + " bytes of pixels", -1);

    const std::vector<TextureImage> chain = MipChain(image);
    std::vector<size_t> at;
    size_t total = 0;
    for (const TextureImage& l : chain) {
        // An 8 x 8 DXT1 image has levels of 4, 1, 1 and 1 blocks; at 8 bytes a block they start at
        // 0, 32, 40 and 48, and the total is 56.
        at.push_back(total);
        total += static_cast<size_t>(MIPLevelSize(encoded.format, l.width, l.height));
    }
    auto bytes = std::make_shared<Bytes>(total);
    if (flags == 0) {
        for (size_t i = 0; i < chain.size(); ++i)
            std::memcpy(bytes->data() + at[i], chain[i].rgba.data(), chain[i].rgba.size());
    } else {
        const size_t blockBytes = flags == squish::kDxt1 ? 8 : 16;
        std::vector<BlockRow> rows;
        for (size_t i = 0; i < chain.size(); ++i) {
            const TextureImage& l = chain[i];
            const size_t across = static_cast<size_t>((l.width + 3) / 4);
            for (int32_t y = 0; y < l.height; y += 4)
                rows.push_back({&l, bytes->data() + at[i] + static_cast<size_t>(y / 4) * across * blockBytes, y});
        }
        // The rows go to whichever thread is free: the first level's rows
        // first, so that the small levels at the end even the threads out.
        std::atomic<size_t> next{0};
        auto work = [&] {
            // next++ hands each index to one thread alone; a thread stops when it draws an index
            // past the end.
            for (size_t k = next++; k < rows.size(); k = next++) EncodeRow(rows[k], flags, blockBytes);
        };
        // hardware_concurrency may return 0. The calling thread counts as one of the n, and there
        // are never more than rows: a 4 x 4 image has three levels of one row each, so at most
        // three.
        unsigned n = threads != 0 ? threads : std::max(1u, std::thread::hardware_concurrency());
        n = static_cast<unsigned>(std::min<size_t>(n, rows.size()));
        std::vector<std::thread> pool;
        for (unsigned t = 1; t < n; ++t) pool.emplace_back(work);
        work();
        // The workers hold rows and next by reference and write into the buffer, so they must end
        // before either is let go or read.
        for (std::thread& t : pool) t.join();
    }
    for (size_t i = 0; i < chain.size(); ++i) {
        const size_t end = i + 1 < chain.size() ? at[i + 1] : total;
        encoded.levels.push_back({chain[i].width, chain[i].height, std::span<const uint8_t>(bytes->data() + at[i], end - at[i])});
    }
    // Moving the pointer leaves the buffer where it is, so the spans taken above stay valid.
    encoded.bytes = std::move(bytes);
    return encoded;
}

void SetTextureLevels(LMIPRecord& texture, const EncodedTexture& encoded) {
    texture.sType = encoded.format;
    texture.nMIPLevels = static_cast<int32_t>(encoded.levels.size());
    texture.MIP = encoded.levels;
    texture.unread = {};
}

double Psnr(const TextureImage& a, const TextureImage& b, bool withAlpha) {
    if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size() || a.rgba.empty()) return 0;
    double sum = 0;
    size_t count = 0;
    for (size_t i = 0; i < a.rgba.size(); ++i) {
        if (i % 4 == 3 && !withAlpha) continue;
        const double d = double(a.rgba[i]) - double(b.rgba[i]);
        sum += d * d;
        ++count;
    }
    if (sum == 0) return std::numeric_limits<double>::infinity();
    // The mean covers only the channels counted: when each differs by 1 it is 1, which gives 10 *
    // log10(65025), about 48.1 dB.
    return 10.0 * std::log10(255.0 * 255.0 / (sum / double(count)));
}

}  // namespace tessary
