#include "export/TextureCache.h"

#include "export/PngFile.h"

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

void TextureCache::Release(size_t number) {
    if (keep_ || number >= entries_.size()) return;
    entries_[number] = Entry();
}

}  // namespace tessary
