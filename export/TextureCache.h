#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/WorkPool.h"
#include "model/TextureImage.h"
#include "readers/TextureRecords.h"

namespace tessary {

// The textures of one load as pixels and as PNG images, each made once: the
// PNG files and the glTF export take them from here, so that a texture is
// decoded once and an image compressed once when both want the same pixels
// (an opaque texture's PNG file is the glTF's image). Textures are known by
// their number in the load (0 for the first). Prepare() has them made by
// the process's workers (base/WorkPool.h) while the caller goes on; Image()
// and Png() wait for what is being made, or make it.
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

    // The FNV-1a hash (64 bits, in hex) of the texture's PNG image without
    // alpha, which Png() made: made beside it on a worker when the cache
    // keeps its images (for the glTF), else here.
    std::string PngFnv1a(size_t number);

    // Starts decoding the textures numbered in `withAlpha` and `withoutAlpha`
    // and making their PNG images (with alpha for the files, without for the
    // glTF) on the workers, when there is enough work for them, and returns:
    // Image() and Png() hand them out when they are made. A texture that
    // fails here is made again (and its error reported) when it is asked for.
    // `textures` must stay in place until Wait() (or the cache's end).
    void Prepare(const std::vector<LMIPRecord>& textures, const std::vector<size_t>& withAlpha,
                 const std::vector<size_t>& withoutAlpha);

    // An image made of the pixels of two textures (the glTF's emission
    // images): `make` turns the second texture's pixels and the first's (none
    // when `first` is -1 or cannot be decoded) into PNG bytes, on a worker.
    // TakeBlend() hands them out under the numbers of the textures decoded.
    using Blend = std::string (*)(const TextureImage& second, const TextureImage* first);
    void PrepareBlend(const std::vector<LMIPRecord>& textures, int first, size_t second, Blend make);
    // What PrepareBlend() made for `first` (-1: no first image) and `second`,
    // waited for; nothing when none was asked for or it failed.
    std::optional<std::string> TakeBlend(int first, size_t second);

    // Waits until what Prepare() started is made.
    void Wait();

    // Drops the texture's pixels and images unless the cache keeps them.
    void Release(size_t number);

private:
    // What is being made of an entry.
    enum : unsigned { kDecoding = 1, kOpaquePng = 2, kAlphaPng = 4 };
    struct Entry {
        bool decoded = false;
        std::optional<TextureImage> image;
        std::string why;
        std::shared_ptr<const std::string> png[2];  // without alpha, with it
        std::string fnv1a;                          // of png[0], when made
        unsigned pending = 0;  // being made, or asked for
        unsigned asked = 0;    // of the images pending: those a task makes once the pixels are there
    };
    struct BlendResult {
        bool done = false;
        std::optional<std::string> png;
        int first = -1;  // the first texture, when it was decoded
    };
    Entry& At(size_t number);  // with mutex_ held
    // Decodes the entry's pixels, claimed by this thread (kDecoding), and
    // queues the images asked for meanwhile.
    void Decode(const LMIPRecord& texture, size_t number);
    // A task: the entry's PNG image for `bits` (both for an opaque image).
    void Encode(size_t number, unsigned bits);
    // With mutex_ held, the entry decoded: the tasks of the images asked for.
    void QueueImages(Entry& e, std::vector<unsigned>& tasks);
    void RunImages(size_t number, const std::vector<unsigned>& tasks);

    bool keep_;
    std::mutex mutex_;
    std::deque<Entry> entries_;  // in place while they grow: the tasks hold them
    std::map<std::pair<int, size_t>, std::shared_ptr<BlendResult>> blends_;  // by first (-1) and second texture
    TaskGroup tasks_;  // last: its tasks end before the entries go
};
}  // namespace tessary
