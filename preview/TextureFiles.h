#pragma once

// The image files the texture preview reads and writes: DDS (block-compressed
// DXT1/3/5 or 32-bit A8R8G8B8, with its mip levels), uncompressed TGA, and the
// 32-bit BMP a texture is saved as. Plain C++; DXT blocks are decoded with
// libsquish.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "readers/TextureRecords.h"

namespace tessary::preview {

enum class PixelFormat {
    DXT1,
    DXT3,
    DXT5,
    A8R8G8B8,  // 4 bytes per pixel in the order B, G, R, A
};

struct ImageLevel {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> bytes;  // blocks, or B G R A pixels, rows top first
};

// A texture as loaded from its file: every level it holds, in its own pixel
// format, and the first level decoded to R G B A bytes (rows top first).
struct LoadedImage {
    PixelFormat format = PixelFormat::A8R8G8B8;
    std::vector<ImageLevel> levels;
    std::vector<uint8_t> rgba;
    int32_t Width() const { return levels.empty() ? 0 : levels[0].width; }
    int32_t Height() const { return levels.empty() ? 0 : levels[0].height; }
};

// Sides above this are refused before anything is allocated from them (the
// decoded first level of the largest is 256 MiB).
constexpr int32_t kMaxTextureSide = 8192;

// The byte count of one level of `format` in a standard DDS file.
size_t LevelByteCount(PixelFormat format, int32_t width, int32_t height);

// Reads a DDS file's bytes. A file whose mip chain is cut short keeps the
// levels that are complete; nullopt when the head is not a DDS head of a
// supported format or the first level is not all there. `why` says what failed.
std::optional<LoadedImage> DecodeDDS(std::span<const uint8_t> file, std::string* why = nullptr);

// Reads an uncompressed true-colour TGA (24 or 32 bits, either row order; no
// footer needed). The rows come out top first, the pixels as B G R A.
std::optional<LoadedImage> DecodeTGA(std::span<const uint8_t> file, std::string* why = nullptr);

// A texture of a load's model as the preview holds it, from the mip levels
// in memory: DXT1, DXT3 and DXT5 blocks as they stand and 8888 pixels (stored
// R G B A) as B G R A (every format holds its top row first, as the model's
// texture coordinates read it), and the first level decoded. The levels kept are those of a whole chain: each half the
// size of the one before, with all its bytes. Nothing, with the reason in
// `why`, when the first level cannot be drawn.
std::optional<LoadedImage> ImageFromTexture(const LMIPRecord& texture, std::string* why = nullptr);

// A DDS file holding every level of `image` in its own format.
std::vector<uint8_t> EncodeDDS(const LoadedImage& image);

// A 32-bit Windows bitmap (with an alpha mask) of the first level.
std::vector<uint8_t> EncodeBMP(const LoadedImage& image);

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::filesystem::path& path);

// Writes `bytes` to `path` through a temporary file, so a failed save never
// leaves a cut file in place of the one that was there. False on failure.
bool WriteWholeFile(const std::filesystem::path& path, std::span<const uint8_t> bytes);

}  // namespace tessary::preview
