#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/HodStream.h"
#include "model/TextureImage.h"
#include "readers/TextureRecords.h"

namespace tessary {

// A texture's levels made from pixels, as a texture record holds them.
struct EncodedTexture {
    std::string format;  // "DXT1", "DXT3", "DXT5" or "8888"
    SharedBytes bytes;   // every level's bytes, level 1 first, one after the other
    std::vector<MIPLevel> levels;  // views into `bytes`, level 1 first
};

// True when a pixel of the image is not opaque (its alpha below 255).
bool UsesAlpha(const TextureImage& image);

// The format a texture made from the image takes: DXT5 when it uses alpha,
// DXT1 otherwise.
std::string ChooseTextureFormat(const TextureImage& image);

// The whole mip chain of an image: level 1 the image itself, each next level
// half the size of the one before (a side of 1 stays 1), down to 1 x 1, each
// pixel the mean of the 2 x 2 (or 2 x 1) pixels it stands for.
std::vector<TextureImage> MipChain(const TextureImage& image);

// Encodes the image as a texture's whole mip chain in `format` ("DXT1",
// "DXT3", "DXT5" or "8888"; empty: ChooseTextureFormat), the blocks of every
// level shared out over `threads` threads (0: one per core). DXT blocks go
// through libsquish's range fit, which keeps the samples' textures above
// 35 dB at a fraction of the cluster fit's time. Throws HodError for an
// unknown format or an image whose sides are not powers of two, are above
// 8192 or whose pixels do not match its size.
EncodedTexture EncodeTexture(const TextureImage& image, std::string_view format = {}, unsigned threads = 0);

// Puts the encoded levels into a texture record (its format, count and
// levels); the record's views point into `encoded.bytes`, which whoever holds
// the record keeps (HodModel::madeBytes).
void SetTextureLevels(LMIPRecord& texture, const EncodedTexture& encoded);

// The peak signal-to-noise ratio of `b` against `a` in dB, over the R, G and
// B channels of every pixel (and A when `withAlpha`); infinity for equal
// pixels, 0 when the sizes differ.
double Psnr(const TextureImage& a, const TextureImage& b, bool withAlpha = false);

}  // namespace tessary
