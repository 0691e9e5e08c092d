#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/TextureImage.h"
#include "readers/TextureRecords.h"

namespace tessary {

// The textures of one load as pixels and as PNG images, each made once: the
// PNG files and the glTF export take them from here, so that a texture is
// decoded once and an image compressed once when both want the same pixels
// (an opaque texture's PNG file is the glTF's image). Textures are known by
// their number in the load (0 for the first).
class TextureCache {
public:
    // `keep`: what is made stays until the cache goes (a later export wants
    // it); otherwise Release() drops a texture's pixels and images.
    explicit TextureCache(bool keep = false) : keep_(keep) {}

    bool Keeps() const { return keep_; }

    // The first level decoded, once; nothing when it cannot be, with the
    // reason in `why`.
    const std::optional<TextureImage>& Image(const LMIPRecord& texture, size_t number, std::string* why = nullptr);

    // The first level as a PNG image, with its alpha or without (the same
    // bytes for an opaque image); null when it cannot be decoded.
    std::shared_ptr<const std::string> Png(const LMIPRecord& texture, size_t number, bool alpha);

    // Decodes the textures numbered in `numbers` and makes the PNG images
    // asked for (with alpha for the files, without for the glTF) on threads
    // of their own, when there is enough work for them: what Image() and
    // Png() then hand out at once. A texture that fails here is made again
    // (and its error reported) when it is asked for.
    void Prepare(const std::vector<LMIPRecord>& textures, const std::vector<size_t>& numbers, bool withAlpha,
                 bool withoutAlpha);

    // Drops the texture's pixels and images unless the cache keeps them.
    void Release(size_t number);

private:
    struct Entry {
        bool decoded = false;
        std::optional<TextureImage> image;
        std::string why;
        std::shared_ptr<const std::string> png[2];  // without alpha, with it
    };
    Entry& At(size_t number);

    bool keep_;
    std::vector<Entry> entries_;
};

}  // namespace tessary
