#include "export/TextureCache.h"

#include "export/PngFile.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace tessary {

TextureCache::Entry& TextureCache::At(size_t number) {
    if (number >= entries_.size()) entries_.resize(number + 1);
    return entries_[number];
}

const std::optional<TextureImage>& TextureCache::Image(const LMIPRecord& texture, size_t number, std::string* why) {
    Entry& e = At(number);
    if (!e.decoded) {
        e.image = DecodeTextureLevel(texture, 0, &e.why);
        e.decoded = true;
    }
    if (why && !e.image) *why = e.why;
    return e.image;
}

std::shared_ptr<const std::string> TextureCache::Png(const LMIPRecord& texture, size_t number, bool alpha) {
    const std::optional<TextureImage>& image = Image(texture, number);
    if (!image) return nullptr;
    Entry& e = At(number);
    if (!e.png[alpha]) {
        // An opaque image has one PNG for both.
        const bool keepsAlpha = PngKeepsAlpha(*image);
        if (!keepsAlpha && e.png[!alpha]) {
            e.png[alpha] = e.png[!alpha];
        } else {
            e.png[alpha] = std::make_shared<const std::string>(EncodePng(*image, alpha));
            if (!keepsAlpha) e.png[!alpha] = e.png[alpha];
        }
    }
    return e.png[alpha];
}

void TextureCache::Prepare(const std::vector<LMIPRecord>& textures, size_t from, bool withAlpha, bool withoutAlpha) {
    if (from >= textures.size() || (!withAlpha && !withoutAlpha)) return;
    // Threads pay off for large textures only: a few tens of milliseconds of work.
    constexpr int64_t kPixelsForThreads = int64_t{1} << 20;
    int64_t pixels = 0;
    for (size_t k = from; k < textures.size(); ++k)
        if (!textures[k].MIP.empty())
            pixels += int64_t{std::max(textures[k].MIP[0].nWidth, 0)} * std::max(textures[k].MIP[0].nHeight, 0);
    const size_t count = textures.size() - from;
    const unsigned threads = std::min<size_t>({count, std::max(1u, std::thread::hardware_concurrency()), 8});
    if (pixels < kPixelsForThreads || threads < 2) return;
    At(textures.size() - 1);  // every entry in place before the threads fill them
    std::atomic<size_t> next{from};
    const auto work = [&] {
        for (size_t k; (k = next++) < textures.size();) {
            try {
                if (withAlpha) Png(textures[k], k, true);
                if (withoutAlpha) Png(textures[k], k, false);
            } catch (...) {
                // made again, and reported, when it is asked for
            }
        }
    };
    std::vector<std::thread> pool;
    try {
        for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
    } catch (...) {
        // fewer threads: this one works through the rest
    }
    work();
    for (std::thread& t : pool) t.join();
}

void TextureCache::Release(size_t number) {
    if (keep_ || number >= entries_.size()) return;
    entries_[number] = Entry();
}

}  // namespace tessary
