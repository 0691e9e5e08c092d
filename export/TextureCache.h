#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "model/TextureImage.h"
#include "readers/TextureRecords.h"

namespace tessary {

// The textures of one load as pixels and as PNG images, each made once: the
// PNG files and the glTF export take them from here, so that a texture is
// decoded once and an image compressed once when both want the same pixels
// (an opaque texture's PNG file is the glTF's image). Textures are known by
// their number in the load (0 for the first). Prepare() has them made on
// threads of its own while the caller goes on; Image() and Png() wait for
// what is being made.
class TextureCache {
public:
    // `keep`: what is made stays until the cache goes (a later export wants
    // it); otherwise Release() drops a texture's pixels and images.
    explicit TextureCache(bool keep = false) : keep_(keep) {}
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    bool Keeps() const { return keep_; }

    // The first level decoded, once; nothing when it cannot be, with the
    // reason in `why`.
    const std::optional<TextureImage>& Image(const LMIPRecord& texture, size_t number, std::string* why = nullptr);

    // The first level as a PNG image, with its alpha or without (the same
    // bytes for an opaque image); null when it cannot be decoded.
    std::shared_ptr<const std::string> Png(const LMIPRecord& texture, size_t number, bool alpha);

    // Starts decoding the textures numbered in `withAlpha` and `withoutAlpha`
    // and making their PNG images (with alpha for the files, without for the
    // glTF) on threads of their own, when there is enough work for them, and
    // returns: Image() and Png() hand them out when they are made. The images
    // with alpha of a texture are made before those without. A texture that
    // fails here is made again (and its error reported) when it is asked for.
    // `textures` must stay in place until Wait() (or the cache's end).
    void Prepare(const std::vector<LMIPRecord>& textures, const std::vector<size_t>& withAlpha,
                 const std::vector<size_t>& withoutAlpha);

    // Waits until what Prepare() started is made.
    void Wait();

    // Drops the texture's pixels and images unless the cache keeps them.
    void Release(size_t number);

private:
    // What a thread of Prepare() is making of an entry.
    enum : unsigned { kDecoding = 1, kOpaquePng = 2, kAlphaPng = 4 };
    struct Entry {
        bool decoded = false;
        std::optional<TextureImage> image;
        std::string why;
        std::shared_ptr<const std::string> png[2];  // without alpha, with it
        unsigned pending = 0;
    };
    struct Job {
        const LMIPRecord* texture;
        Entry* entry;
        unsigned bits;  // what this job makes
    };
    Entry& At(size_t number);  // with mutex_ held
    void Make(const Job& job);

    bool keep_;
    std::mutex mutex_;
    std::condition_variable made_;
    std::deque<Entry> entries_;  // in place while they grow: the threads hold them
    std::vector<std::thread> threads_;
};

}  // namespace tessary
