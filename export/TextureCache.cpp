#include "export/TextureCache.h"

#include "export/PngFile.h"

#include <algorithm>
#include <atomic>

namespace tessary {

namespace {
constexpr unsigned PngBit(bool alpha) { return alpha ? 4u : 2u; }
}  // namespace

TextureCache::~TextureCache() { Wait(); }

TextureCache::Entry& TextureCache::At(size_t number) {
    if (number >= entries_.size()) entries_.resize(number + 1);
    return entries_[number];
}

const std::optional<TextureImage>& TextureCache::Image(const LMIPRecord& texture, size_t number, std::string* why) {
    Entry* e;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        e = &At(number);
        made_.wait(lock, [&] { return !(e->pending & kDecoding); });
    }
    // Nothing makes this entry's pixels but this thread now.
    if (!e->decoded) {
        e->image = DecodeTextureLevel(texture, 0, &e->why);
        e->decoded = true;
    }
    if (why && !e->image) *why = e->why;
    return e->image;
}

std::shared_ptr<const std::string> TextureCache::Png(const LMIPRecord& texture, size_t number, bool alpha) {
    const std::optional<TextureImage>& image = Image(texture, number);
    if (!image) return nullptr;
    Entry* e;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        e = &At(number);
        made_.wait(lock, [&] { return !(e->pending & PngBit(alpha)); });
        if (e->png[alpha]) return e->png[alpha];
    }
    // An opaque image has one PNG for both.
    const bool keepsAlpha = PngKeepsAlpha(*image);
    if (!keepsAlpha) {
        std::unique_lock<std::mutex> lock(mutex_);
        made_.wait(lock, [&] { return !(e->pending & PngBit(!alpha)); });
        if (e->png[!alpha]) return e->png[alpha] = e->png[!alpha];
    }
    auto png = std::make_shared<const std::string>(EncodePng(*image, alpha));
    std::lock_guard<std::mutex> lock(mutex_);
    e->png[alpha] = png;
    if (!keepsAlpha) e->png[!alpha] = png;
    return png;
}

void TextureCache::Make(const Job& job) {
    Entry& e = *job.entry;
    unsigned left = job.bits;
    const auto done = [&](unsigned bits) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            e.pending &= ~bits;
        }
        left &= ~bits;
        made_.notify_all();
    };
    try {
        if (left & kDecoding) {
            std::string why;
            std::optional<TextureImage> image = DecodeTextureLevel(*job.texture, 0, &why);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                e.image = std::move(image);
                e.why = std::move(why);
                e.decoded = true;
            }
            done(kDecoding);
        } else {
            // Another job decodes it.
            std::unique_lock<std::mutex> lock(mutex_);
            made_.wait(lock, [&] { return !(e.pending & kDecoding); });
        }
        if (!e.decoded || !e.image) {
            done(left);  // made again, and reported, when it is asked for
            return;
        }
        const TextureImage& image = *e.image;
        const bool keepsAlpha = PngKeepsAlpha(image);
        for (const bool alpha : {true, false}) {
            if (!(left & PngBit(alpha))) continue;
            std::shared_ptr<const std::string> png;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (!keepsAlpha && e.png[!alpha]) png = e.png[!alpha];
            }
            if (!png) png = std::make_shared<const std::string>(EncodePng(image, alpha));
            {
                std::lock_guard<std::mutex> lock(mutex_);
                e.png[alpha] = png;
                if (!keepsAlpha && !(e.pending & PngBit(!alpha))) e.png[!alpha] = png;
            }
            done(PngBit(alpha));
        }
    } catch (...) {
        done(left);  // made again, and reported, when it is asked for
    }
}

void TextureCache::Prepare(const std::vector<LMIPRecord>& textures, const std::vector<size_t>& withAlpha,
                           const std::vector<size_t>& withoutAlpha) {
    // Threads pay off for large textures only: a few milliseconds of work.
    constexpr int64_t kPixelsForThreads = int64_t{1} << 19;
    std::vector<size_t> numbers = withAlpha;
    numbers.insert(numbers.end(), withoutAlpha.begin(), withoutAlpha.end());
    int64_t pixels = 0;
    for (const size_t k : numbers) {
        if (k >= textures.size()) return;
        if (!textures[k].MIP.empty())
            pixels += int64_t{std::max(textures[k].MIP[0].nWidth, 0)} * std::max(textures[k].MIP[0].nHeight, 0);
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    const unsigned threads =
        static_cast<unsigned>(std::min<size_t>({numbers.size(), std::max(1u, std::thread::hardware_concurrency()), 8}));
    if (pixels < kPixelsForThreads || threads < 2) return;

    auto jobs = std::make_shared<std::vector<Job>>();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const size_t k : numbers) {
            Entry& e = At(k);
            unsigned bits = 0;
            if (!e.decoded && !(e.pending & kDecoding)) bits |= kDecoding;
            for (const bool alpha : {true, false}) {
                const std::vector<size_t>& asked = alpha ? withAlpha : withoutAlpha;
                if (!e.png[alpha] && !(e.pending & PngBit(alpha)) &&
                    std::find(asked.begin(), asked.end(), k) != asked.end())
                    bits |= PngBit(alpha);
            }
            if (!(bits & (kOpaquePng | kAlphaPng))) continue;  // no image asked for
            e.pending |= bits;
            jobs->push_back({&textures[k], &e, bits});
        }
    }
    if (jobs->empty()) return;
    auto next = std::make_shared<std::atomic<size_t>>(0);
    const auto work = [this, jobs, next] {
        for (size_t i; (i = (*next)++) < jobs->size();) Make((*jobs)[i]);
    };
    const size_t before = threads_.size();
    try {
        for (unsigned t = 0; t < std::min<size_t>(threads, jobs->size()); ++t) threads_.emplace_back(work);
    } catch (...) {
        // fewer threads, or none: this one works through the rest
    }
    if (threads_.size() == before) work();
}

void TextureCache::Wait() {
    for (std::thread& t : threads_) t.join();
    threads_.clear();
}

void TextureCache::Release(size_t number) {
    if (keep_) return;
    std::unique_lock<std::mutex> lock(mutex_);
    if (number >= entries_.size()) return;
    Entry& e = entries_[number];
    made_.wait(lock, [&] { return !e.pending; });
    e = Entry();
}

}  // namespace tessary
