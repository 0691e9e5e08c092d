/*
 * Makes each texture's pixels, its PNG images and the hash of the one without alpha on demand or
 * on workers, and keeps them in one Entry per texture number. The bits in Entry::pending are
 * claims: a thread sets a bit under mutex_ before it starts the work, and others wait in
 * tasks_.WaitUntil until the bit is gone. The slow work runs outside the lock; its result is
 * stored and the claim dropped under one lock, and Notify() then wakes the waiters. A failure
 * drops the claim too, so that the next call tries again. Blends follow the same pattern in a map
 * of their own, with a done flag.
 */
#include "export/TextureCache.h"

#include "export/GltfValues.h"
#include "export/PngFile.h"

#include <algorithm>
#include <span>

namespace tessary {

namespace {
// The values of kAlphaPng and kOpaquePng, which are private to the class: both places must change
// together.
constexpr unsigned PngBit(bool alpha) { return alpha ? 4u : 2u; }
std::span<const uint8_t> AsBytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}
// The tags of the tasks: what is made of a texture, a blend of a second texture.
constexpr uint64_t TextureTag(size_t number) { return uint64_t{number} + 1; }
// Blends count from 2^48, so that waiting for blend 7 and for texture 7 uses different tags.
constexpr uint64_t BlendTag(size_t second) { return (uint64_t{1} << 48) + second; }
}  // namespace

TextureCache::~TextureCache() { Wait(); }

// Growing a deque at its end leaves its elements where they are, so references from earlier calls
// stay good.
TextureCache::Entry& TextureCache::At(size_t number) {
    if (number >= entries_.size()) entries_.resize(number + 1);
    return entries_[number];
}

const std::optional<TextureImage>& TextureCache::Image(const LMIPRecord& texture, size_t number, std::string* why) {
    Entry* e = nullptr;
    bool decode = false;
    // Decoded once: by a task, or by the first thread that asks for it.
    tasks_.WaitUntil([&] {
        std::lock_guard<std::mutex> lock(mutex_);
        e = &At(number);
        // While another thread holds the decoding claim this one waits; testing and setting the
        // claim under one lock keeps two threads from decoding the same texture.
        if (e->pending & kDecoding) return false;
        if (!e->decoded) {
            e->pending |= kDecoding;
            decode = true;
        }
        return true;
    }, TextureTag(number));
    if (decode) Decode(texture, number);
    std::lock_guard<std::mutex> lock(mutex_);
    // A texture that could not be decoded is remembered as decoded without an image, so later
    // calls get the same reason without a new attempt.
    if (why && !e->image) *why = e->why;
    return e->image;
}

// Gets the pixels first, since only they tell whether one PNG serves both requests, then claims,
// encodes and stores. The bytes are shared, so a caller's copy outlives Release().
std::shared_ptr<const std::string> TextureCache::Png(const LMIPRecord& texture, size_t number, bool alpha) {
    const std::optional<TextureImage>& image = Image(texture, number);
    if (!image) return nullptr;
    // An opaque image has one PNG for both; made once, by a task or here.
    const unsigned bits = PngKeepsAlpha(*image) ? PngBit(alpha) : kOpaquePng | kAlphaPng;
    // For an opaque image `bits` is 6 whatever `alpha` says; for one with transparent pixels it is
    // 4 with alpha and 2 without.
    std::shared_ptr<const std::string> png;
    bool make = false;
    tasks_.WaitUntil([&] {
        std::lock_guard<std::mutex> lock(mutex_);
        Entry& e = At(number);
        if (e.pending & bits) return false;
        png = e.png[alpha];
        if (!png) {
            e.pending |= bits;
            make = true;
        }
        return true;
    }, TextureTag(number));
    if (!make) return png;
    try {
        // Encoded without the lock: the pixels do not change once decoded, and other textures can
        // go on meanwhile.
        png = std::make_shared<const std::string>(EncodePng(*image, alpha));
    } catch (...) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Without this, whoever waits for these bits would wait for good.
            At(number).pending &= ~bits;
        }
        tasks_.Notify();
        throw;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Entry& e = At(number);
        if (bits & kAlphaPng) e.png[1] = png;
        if (bits & kOpaquePng) e.png[0] = png;
        e.pending &= ~bits;
    }
    tasks_.Notify();
    return png;
}

// Gives an empty string when no PNG without alpha has been made. The hash is worked out outside
// the lock; two threads doing so at once store the same value.
std::string TextureCache::PngFnv1a(size_t number) {
    std::shared_ptr<const std::string> png;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Entry& e = At(number);
        if (!e.fnv1a.empty() || !e.png[0]) return e.fnv1a;
        png = e.png[0];
    }
    std::string fnv1a = gltf::Fnv1a64(AsBytes(*png));
    std::lock_guard<std::mutex> lock(mutex_);
    return At(number).fnv1a = std::move(fnv1a);
}

// The caller must have set kDecoding. Images asked for while the pixels were being made are
// started here, whichever thread decodes.
void TextureCache::Decode(const LMIPRecord& texture, size_t number) {
    std::string why;
    std::optional<TextureImage> image;
    try {
        image = DecodeTextureLevel(texture, 0, &why);
    } catch (...) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            Entry& e = At(number);
            e.pending &= ~(kDecoding | e.asked);  // made again, and reported, when it is asked for
            e.asked = 0;
        }
        tasks_.Notify();
        throw;
    }
    std::vector<unsigned> images;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Entry& e = At(number);
        e.image = std::move(image);
        e.why = std::move(why);
        e.decoded = true;
        e.pending &= ~kDecoding;
        // Done under the lock that sets `decoded`, so an opaque image's claim is widened to both
        // PNGs before Png() can claim the other.
        QueueImages(e, images);
    }
    tasks_.Notify();
    // Called after the lock is gone, because RunImages takes mutex_ itself when a task cannot be
    // started.
    RunImages(number, images);
}

// Turns the bits in `asked` into tasks; their pending bits stay set until Encode has run.
void TextureCache::QueueImages(Entry& e, std::vector<unsigned>& tasks) {
    const unsigned asked = e.asked;
    e.asked = 0;
    if (!asked) return;
    if (!e.image) {
        e.pending &= ~asked;  // made again, and reported, when it is asked for
        return;
    }
    if (!PngKeepsAlpha(*e.image)) {
        // One image for both, unless the other is being made already.
        const unsigned bits = (kOpaquePng | kAlphaPng) & ~(e.pending & ~asked);
        // With asked 2 and pending 2, bits is 6 and one task fills both slots; with pending 6, the
        // alpha image is in other hands and bits is 2.
        e.pending |= bits;
        tasks.push_back(bits);
        return;
    }
    for (const unsigned bit : {kAlphaPng, kOpaquePng})
        if (asked & bit) tasks.push_back(bit);
}

void TextureCache::RunImages(size_t number, const std::vector<unsigned>& tasks) {
    for (const unsigned bits : tasks) {
        try {
            tasks_.Run([this, number, bits] { Encode(number, bits); }, TextureTag(number));
        } catch (...) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                At(number).pending &= ~bits;  // made when it is asked for
            }
            tasks_.Notify();
        }
    }
}

// Runs on a worker, where no caller could receive an error: a failure leaves the slot empty and
// drops the claim.
void TextureCache::Encode(size_t number, unsigned bits) {
    std::shared_ptr<const std::string> png;
    std::string fnv1a;
    try {
        const TextureImage* image;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The pointer is used after the lock is gone: the entry does not move, and Release()
            // waits while its pending bits are set.
            image = &*At(number).image;
        }
        png = std::make_shared<const std::string>(EncodePng(*image, (bits & kAlphaPng) != 0));
        // The hash is made ahead only in a cache that keeps its images; otherwise PngFnv1a makes
        // it on request.
        if (keep_ && (bits & kOpaquePng)) fnv1a = gltf::Fnv1a64(AsBytes(*png));
    } catch (...) {
        png.reset();  // made again, and reported, when it is asked for
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Entry& e = At(number);
        if (png) {
            if (bits & kAlphaPng) e.png[1] = png;
            if (bits & kOpaquePng) e.png[0] = png, e.fnv1a = std::move(fnv1a);
        }
        e.pending &= ~bits;
    }
    tasks_.Notify();
}

// Marks the missing images as pending and asked under the lock, then starts one decoding task for
// a texture without pixels, or the image tasks at once where the pixels are there.
void TextureCache::Prepare(const std::vector<LMIPRecord>& textures, const std::vector<size_t>& withAlpha,
                           const std::vector<size_t>& withoutAlpha) {
    // Tasks pay off for textures of some size only.
    constexpr int64_t kPixelsForTasks = int64_t{1} << 14;
    std::vector<size_t> numbers = withAlpha;
    numbers.insert(numbers.end(), withoutAlpha.begin(), withoutAlpha.end());
    // A texture in both lists counts twice: one of 96 x 96 gives 9216 pixels in one list, below
    // the 16384 needed, but 18432 in both.
    int64_t pixels = 0;
    for (const size_t k : numbers) {
        // One number out of range and nothing is prepared; Image() and Png() still make what is
        // asked for.
        if (k >= textures.size()) return;
        if (!textures[k].MIP.empty())
            pixels += int64_t{std::max(textures[k].MIP[0].nWidth, 0)} * std::max(textures[k].MIP[0].nHeight, 0);
    }
    if (pixels < kPixelsForTasks) return;
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());

    for (const size_t k : numbers) {
        bool decode = false;
        std::vector<unsigned> images;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            Entry& e = At(k);
            for (const bool alpha : {true, false}) {
                const std::vector<size_t>& asked = alpha ? withAlpha : withoutAlpha;
                if (!e.png[alpha] && !(e.pending & PngBit(alpha)) &&
                    std::find(asked.begin(), asked.end(), k) != asked.end()) {
                    e.pending |= PngBit(alpha);
                    e.asked |= PngBit(alpha);
                }
            }
            // Where another thread is already decoding, neither branch applies: that thread finds
            // the bits in `asked` when it is done.
            if (e.decoded) {
                QueueImages(e, images);
            } else if (e.asked && !(e.pending & kDecoding)) {
                e.pending |= kDecoding;  // its task queues the images when it has the pixels
                decode = true;
            }
        }
        if (decode) {
            const LMIPRecord* texture = &textures[k];
            try {
                tasks_.Run([this, texture, k] {
                    try {
                        Decode(*texture, k);
                    } catch (...) {
                        // decoded again, and reported, when it is asked for
                    }
                }, TextureTag(k));
            } catch (...) {
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    Entry& e = At(k);
                    e.pending &= ~(kDecoding | e.asked);  // made when it is asked for
                    e.asked = 0;
                }
                tasks_.Notify();
            }
        }
        RunImages(k, images);
    }
}

// Starts a pair of textures once; a second call for the same pair does nothing. The task and the
// map share the result.
void TextureCache::PrepareBlend(const std::vector<LMIPRecord>& textures, int first, size_t second, Blend make) {
    if (second >= textures.size() || (first >= 0 && static_cast<size_t>(first) >= textures.size())) return;
    std::shared_ptr<BlendResult> result;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto& slot = blends_[{first, second}];
        if (slot) return;
        result = slot = std::make_shared<BlendResult>();
    }
    const LMIPRecord* a = first >= 0 ? &textures[static_cast<size_t>(first)] : nullptr;
    const LMIPRecord* b = &textures[second];
    const auto blend = [this, result, a, b, first, second, make] {
        std::optional<std::string> png;
        int used = -1;
        try {
            const std::optional<TextureImage>& s = Image(*b, second);
            const TextureImage* f = nullptr;
            if (a)
                if (const std::optional<TextureImage>& image = Image(*a, static_cast<size_t>(first))) f = &*image;
            // Records which first texture really went in: for a pair (3, 7) whose texture 3 cannot
            // be decoded, the result stands under -1.
            used = f ? first : -1;
            if (s) png = make(*s, f);
        } catch (...) {
            png.reset();  // made when it is asked for
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            result->png = std::move(png);
            result->first = used;
            result->done = true;
        }
        tasks_.Notify();
    };
    try {
        tasks_.Run(blend, BlendTag(second));
    } catch (...) {
        std::lock_guard<std::mutex> lock(mutex_);
        result->done = true;
    }
}

// Waits for all blends of `second`, because the first texture a result counts under is known only
// when it is done. Each result is handed out once.
std::optional<std::string> TextureCache::TakeBlend(int first, size_t second) {
    std::optional<std::string> png;
    tasks_.WaitUntil([&] {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& [key, result] : blends_)
            if (key.second == second && !result->done) return false;
        for (auto& [key, result] : blends_)
            if (key.second == second && result->first == first && result->png) {
                png = std::move(result->png);
                // A moved-from optional still holds a value; without the reset a second call would
                // hand out a moved-from string.
                result->png.reset();
                break;
            }
        return true;
    }, BlendTag(second));
    return png;
}

void TextureCache::Wait() { tasks_.Wait(); }

// Waits until no claim is left on the entry, as tasks may be reading its pixels. References that
// Image() gave out end here.
void TextureCache::Release(size_t number) {
    if (keep_) return;
    tasks_.WaitUntil([&] {
        std::lock_guard<std::mutex> lock(mutex_);
        return number >= entries_.size() || entries_[number].pending == 0;
    }, TextureTag(number));
    std::lock_guard<std::mutex> lock(mutex_);
    if (number < entries_.size()) entries_[number] = Entry();
}

}  // namespace tessary
