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

void TextureCache::Prepare(const std::vector<LMIPRecord>& textures, const std::vector<size_t>& numbers,
                           bool withAlpha, bool withoutAlpha) {
    if (numbers.empty() || (!withAlpha && !withoutAlpha)) return;
    // Threads pay off for large textures only: a few tens of milliseconds of work.
    constexpr int64_t kPixelsForThreads = int64_t{1} << 20;
    int64_t pixels = 0;
    size_t last = 0;
    for (const size_t k : numbers) {
        if (k >= textures.size()) return;
        last = std::max(last, k);
        if (!textures[k].MIP.empty())
            pixels += int64_t{std::max(textures[k].MIP[0].nWidth, 0)} * std::max(textures[k].MIP[0].nHeight, 0);
    }
    const unsigned threads =
        static_cast<unsigned>(std::min<size_t>({numbers.size(), std::max(1u, std::thread::hardware_concurrency()), 8}));
    if (pixels < kPixelsForThreads || threads < 2) return;
    At(last);  // every entry in place before the threads fill them
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t i; (i = next++) < numbers.size();) {
            const size_t k = numbers[i];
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
