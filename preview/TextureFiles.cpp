/*
 * Converts textures between file bytes, a model's texture record and one common form, LoadedImage.
 * DecodeDDS, DecodeTGA and ImageFromTexture fill it: levels keep the stored pixel format, while
 * rgba holds the first level decoded. EncodeDDS writes from levels and so loses nothing to
 * recompression; EncodeBMP reads rgba and the first level's size. Both file decoders check the
 * size fields before allocating from them, and failures come back as nullopt with a reason if the
 * caller passed a string. Only the last two functions touch the disk.
 */
#include "preview/TextureFiles.h"

#include <squish.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "base/HodError.h"
#include "base/OutputFile.h"
#include "model/TextureImage.h"

namespace tessary::preview {

namespace {

constexpr uint32_t kDDSD_CAPS = 0x1, kDDSD_HEIGHT = 0x2, kDDSD_WIDTH = 0x4, kDDSD_PITCH = 0x8,
                   kDDSD_PIXELFORMAT = 0x1000, kDDSD_MIPMAPCOUNT = 0x20000, kDDSD_LINEARSIZE = 0x80000;
constexpr uint32_t kDDPF_ALPHAPIXELS = 0x1, kDDPF_FOURCC = 0x4, kDDPF_RGB = 0x40;
constexpr uint32_t kDDSCAPS_COMPLEX = 0x8, kDDSCAPS_TEXTURE = 0x1000, kDDSCAPS_MIPMAP = 0x400000;
// The 4 bytes of "DDS " and the 124-byte header; the first level's data starts right after.
constexpr size_t kDDSHeadSize = 128;

// Assembles the value low byte first, whatever the machine's own order: 7C 00 00 00 reads as 124.
// Nothing checks the range here, so callers must first make sure that four bytes exist at `at`.
uint32_t U32(std::span<const uint8_t> b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t U16(std::span<const uint8_t> b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
// Packs the first character into the lowest byte, so "DXT1" is 0x31545844 and Put32 writes the
// letters back in reading order. `id` needs at least four characters.
uint32_t FourCC(const char* id) {
    return uint32_t(uint8_t(id[0])) | uint32_t(uint8_t(id[1])) << 8 | uint32_t(uint8_t(id[2])) << 16 |
           uint32_t(uint8_t(id[3])) << 24;
}
void PutId(std::vector<uint8_t>& out, const char* id) { Put32(out, FourCC(id)); }

bool IsBlockFormat(PixelFormat f) { return f != PixelFormat::A8R8G8B8; }

int SquishFlags(PixelFormat f) {
    switch (f) {
        case PixelFormat::DXT1: return squish::kDxt1;
        case PixelFormat::DXT3: return squish::kDxt3;
        // Only DXT5 lands here, since the one caller asks IsBlockFormat first.
        default: return squish::kDxt5;
    }
}

// T appears only in the return type, so callers have to name it.
template <class T>
std::optional<T> Refuse(std::string* why, const char* what) {
    if (why) *why = what;
    return std::nullopt;
}

// The first level as R G B A bytes.
std::vector<uint8_t> DecodeFirstLevel(PixelFormat format, const ImageLevel& level) {
    // level.bytes must hold the full LevelByteCount for its size: neither the libsquish call nor
    // the loop below checks its length.
    const size_t pixels = size_t(level.width) * size_t(level.height);
    std::vector<uint8_t> rgba(pixels * 4);
    if (IsBlockFormat(format)) {
        squish::DecompressImage(rgba.data(), level.width, level.height, level.bytes.data(), SquishFlags(format));
    } else {
        for (size_t i = 0; i < pixels; ++i) {
            // Red and blue change places, from B G R A in the level to R G B A in the result.
            rgba[4 * i + 0] = level.bytes[4 * i + 2];
            rgba[4 * i + 1] = level.bytes[4 * i + 1];
            rgba[4 * i + 2] = level.bytes[4 * i + 0];
            rgba[4 * i + 3] = level.bytes[4 * i + 3];
        }
    }
    return rgba;
}

// Counts the halvings of the longer side down to 1: 256 by 64 gives 9 levels, 5 by 3 gives 3 (5,
// 2, 1).
int32_t ChainLength(int32_t width, int32_t height) {
    int32_t n = 1;
    for (int32_t side = std::max(width, height); side > 1; side >>= 1) ++n;
    return n;
}

}  // namespace

size_t LevelByteCount(PixelFormat format, int32_t width, int32_t height) {
    if (!IsBlockFormat(format)) return size_t(width) * size_t(height) * 4;
    // Block formats are counted in 4x4 blocks, at least one each way.
    const size_t blocks = size_t(std::max(1, (width + 3) / 4)) * size_t(std::max(1, (height + 3) / 4));
    // A DXT1 block takes 8 bytes, the others 16. A 5 by 5 DXT1 level rounds up to 2 by 2 blocks,
    // 32 bytes; a 1 by 1 DXT5 level still takes a whole block of 16.
    return blocks * (format == PixelFormat::DXT1 ? 8 : 16);
}

std::optional<LoadedImage> DecodeDDS(std::span<const uint8_t> file, std::string* why) {
    using R = LoadedImage;
    // The length test stands first because the later tests, and the header reads up to offset 104,
    // depend on it.
    if (file.size() < kDDSHeadSize || std::memcmp(file.data(), "DDS ", 4) != 0 || U32(file, 4) != 124)
        return Refuse<R>(why, "not a DDS file");
    const auto height = static_cast<int32_t>(U32(file, 12));
    const auto width = static_cast<int32_t>(U32(file, 16));
    const uint32_t mipCount = U32(file, 28);
    const uint32_t pfFlags = U32(file, 80);
    const uint32_t fourCC = U32(file, 84);
    // A stored size above 0x7FFFFFFF has become negative by the cast and is refused by the lower
    // bound.
    if (width < 1 || height < 1 || width > kMaxTextureSide || height > kMaxTextureSide)
        return Refuse<R>(why, "DDS size out of range");

    LoadedImage image;
    bool opaque = false;
    if (pfFlags & kDDPF_FOURCC) {
        if (fourCC == FourCC("DXT1")) image.format = PixelFormat::DXT1;
        else if (fourCC == FourCC("DXT3")) image.format = PixelFormat::DXT3;
        else if (fourCC == FourCC("DXT5")) image.format = PixelFormat::DXT5;
        else return Refuse<R>(why, "DDS pixel format not supported");
    } else if ((pfFlags & kDDPF_RGB) && U32(file, 88) == 32 && U32(file, 92) == 0x00FF0000 &&
               U32(file, 96) == 0x0000FF00 && U32(file, 100) == 0x000000FF) {
        image.format = PixelFormat::A8R8G8B8;
        // Without a usable alpha mask the fourth byte carries no alpha, so it is overwritten with
        // 0xFF below; otherwise such pixels could show as transparent.
        opaque = !(pfFlags & kDDPF_ALPHAPIXELS) || U32(file, 104) != 0xFF000000;
    } else {
        return Refuse<R>(why, "DDS pixel format not supported");
    }

    // A count of 0 still means one level. The cap of 64 comes before the cast so that a huge count
    // cannot turn negative, and ChainLength then stops at the 1 by 1 level: a 256 by 256 file
    // claiming 20 levels is read for at most 9.
    const int32_t levels = std::clamp<int32_t>(int32_t(std::min<uint32_t>(mipCount, 64)), 1, ChainLength(width, height));
    size_t at = kDDSHeadSize;
    for (int32_t i = 0; i < levels; ++i) {
        const int32_t w = std::max(1, width >> i), h = std::max(1, height >> i);
        const size_t size = LevelByteCount(image.format, w, h);
        // `at` advances only over levels that fitted, so it stays within the file size and the
        // unsigned subtraction cannot wrap.
        if (file.size() - at < size) break;  // a cut chain keeps its complete levels
        ImageLevel level{w, h, std::vector<uint8_t>(file.begin() + at, file.begin() + at + size)};
        if (opaque)
            for (size_t p = 3; p < level.bytes.size(); p += 4) level.bytes[p] = 0xFF;
        image.levels.push_back(std::move(level));
        at += size;
    }
    if (image.levels.empty()) return Refuse<R>(why, "DDS first level cut short");
    image.rgba = DecodeFirstLevel(image.format, image.levels[0]);
    return image;
}

std::optional<LoadedImage> DecodeTGA(std::span<const uint8_t> file, std::string* why) {
    using R = LoadedImage;
    // The fixed TGA head is 18 bytes, and the reads below go up to byte 17.
    if (file.size() < 18) return Refuse<R>(why, "TGA head cut short");
    const uint8_t idLength = file[0], colourMapType = file[1], imageType = file[2];
    const int32_t width = U16(file, 12), height = U16(file, 14);
    const uint8_t bits = file[16], descriptor = file[17];
    if (colourMapType != 0 || imageType != 2 || (bits != 24 && bits != 32))
        return Refuse<R>(why, "TGA kind not supported");
    if (width < 1 || height < 1 || width > kMaxTextureSide || height > kMaxTextureSide)
        return Refuse<R>(why, "TGA size out of range");
    const size_t stride = bits / 8;
    // The optional id text sits between head and pixels. No colour map has to be skipped, since
    // files with one were refused above.
    const size_t at = 18 + size_t(idLength);
    // The first test guards the subtraction in the second, which would wrap for a file ending
    // inside the id text.
    if (file.size() < at || file.size() - at < size_t(width) * size_t(height) * stride)
        return Refuse<R>(why, "TGA pixels cut short");

    // Bit 5 of the descriptor: rows start at the top; bit 4: pixels start at the right.
    const bool topFirst = descriptor & 0x20, rightFirst = descriptor & 0x10;
    ImageLevel level{width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 4)};
    for (int32_t y = 0; y < height; ++y) {
        // Pixels are read in file order and placed where they belong: in a bottom-first image 4
        // rows high, file row 0 goes to row 3.
        const int32_t row = topFirst ? y : height - 1 - y;
        for (int32_t x = 0; x < width; ++x) {
            const int32_t column = rightFirst ? width - 1 - x : x;
            const uint8_t* src = file.data() + at + (size_t(y) * size_t(width) + size_t(x)) * stride;
            uint8_t* dst = level.bytes.data() + (size_t(row) * size_t(width) + size_t(column)) * 4;
            // The file already holds B G R, the order of A8R8G8B8, so the bytes are copied
            // straight; 24-bit pixels get full alpha.
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
            dst[3] = bits == 32 ? src[3] : 0xFF;
        }
    }
    LoadedImage image;
    image.format = PixelFormat::A8R8G8B8;
    image.levels.push_back(std::move(level));
    image.rgba = DecodeFirstLevel(image.format, image.levels[0]);
    return image;
}

std::optional<LoadedImage> ImageFromTexture(const LMIPRecord& texture, std::string* why) {
    const std::string& type = texture.sType;
    // With other names refused here, the format choice further down can take DXT5 as the one
    // remaining case.
    if (type != "DXT1" && type != "DXT3" && type != "DXT5" && type != "8888") {
        if (why) *why = "the format " + type + " is not known";
        return std::nullopt;
    }
    // Decoded before the levels are copied, so a first level that cannot be decoded ends the work
    // early and `why` comes from the decoder. Its pixels become image.rgba at the end.
    std::optional<TextureImage> first = DecodeTextureLevel(texture, 0, why);
    if (!first) return std::nullopt;
    LoadedImage image;
    const bool pixels = texture.sType == "8888";
    image.format = pixels                      ? PixelFormat::A8R8G8B8
                   : texture.sType == "DXT1" ? PixelFormat::DXT1
                   : texture.sType == "DXT3" ? PixelFormat::DXT3
                                             : PixelFormat::DXT5;
    for (size_t i = 0, chain = WholeChainLevels(texture); i < chain; ++i) {
        const MIPLevel& l = texture.MIP[i];
        // Only the bytes the level's size calls for are copied, so extra data behind them does not
        // reach a written DDS. This relies on WholeChainLevels counting only levels that hold that
        // many.
        const size_t size = LevelByteCount(image.format, l.nWidth, l.nHeight);
        image.levels.push_back({l.nWidth, l.nHeight, std::vector<uint8_t>(l.Data.begin(), l.Data.begin() + std::ptrdiff_t(size))});
        // 8888 pixels are stored R G B A; A8R8G8B8 holds B G R A.
        if (pixels)
            for (size_t p = 0; p + 3 < size; p += 4) std::swap(image.levels.back().bytes[p], image.levels.back().bytes[p + 2]);
    }
    if (image.levels.empty()) return Refuse<LoadedImage>(why, "the first level holds fewer bytes than its size needs");
    image.rgba = std::move(first->rgba);
    return image;
}

std::vector<uint8_t> EncodeDDS(const LoadedImage& image) {
    // An image without levels throws std::out_of_range here, before anything is written.
    const ImageLevel& top = image.levels.at(0);
    const bool blocks = IsBlockFormat(image.format);
    const bool chain = image.levels.size() > 1;
    std::vector<uint8_t> out;
    size_t total = kDDSHeadSize;
    for (const ImageLevel& level : image.levels) total += level.bytes.size();
    out.reserve(total);

    PutId(out, "DDS ");
    Put32(out, 124);
    Put32(out, kDDSD_CAPS | kDDSD_HEIGHT | kDDSD_WIDTH | kDDSD_PIXELFORMAT |
                   (blocks ? kDDSD_LINEARSIZE : kDDSD_PITCH) | (chain ? kDDSD_MIPMAPCOUNT : 0));
    Put32(out, uint32_t(top.height));
    Put32(out, uint32_t(top.width));
    // Block formats give the byte count of the whole top level, plain pixels that of one row:
    // 32768 for DXT1 at 256 by 256, 1024 for A8R8G8B8 at the same width. The flag set above has to
    // match.
    Put32(out, uint32_t(blocks ? top.bytes.size() : size_t(top.width) * 4));
    Put32(out, 0);  // depth
    Put32(out, uint32_t(image.levels.size()));
    for (int i = 0; i < 11; ++i) Put32(out, 0);
    Put32(out, 32);  // pixel format size
    if (blocks) {
        Put32(out, kDDPF_FOURCC);
        PutId(out, image.format == PixelFormat::DXT1 ? "DXT1" : image.format == PixelFormat::DXT3 ? "DXT3" : "DXT5");
        // Stand in for the bit count and four masks, so both branches fill the same 32 bytes and
        // the fields after them keep their offsets.
        for (int i = 0; i < 5; ++i) Put32(out, 0);
    } else {
        Put32(out, kDDPF_RGB | kDDPF_ALPHAPIXELS);
        Put32(out, 0);
        Put32(out, 32);
        Put32(out, 0x00FF0000);
        Put32(out, 0x0000FF00);
        Put32(out, 0x000000FF);
        Put32(out, 0xFF000000);
    }
    Put32(out, kDDSCAPS_TEXTURE | (chain ? kDDSCAPS_COMPLEX | kDDSCAPS_MIPMAP : 0));
    for (int i = 0; i < 4; ++i) Put32(out, 0);  // caps 2, 3, 4, reserved
    // Levels follow each other without gaps, largest first; DecodeDDS finds each one again purely
    // from LevelByteCount.
    for (const ImageLevel& level : image.levels) out.insert(out.end(), level.bytes.begin(), level.bytes.end());
    return out;
}

std::vector<uint8_t> EncodeBMP(const LoadedImage& image) {
    const int32_t width = image.Width(), height = image.Height();
    constexpr uint32_t kHeads = 14 + 108;  // file head and a version 4 info head
    // Four bytes per pixel make each row a multiple of 4, so the row padding BMP demands is never
    // needed. A 2 by 2 image has 16 pixel bytes and a file of 122 + 16 = 138.
    const uint32_t pixelBytes = uint32_t(width) * uint32_t(height) * 4;
    std::vector<uint8_t> out;
    out.reserve(kHeads + pixelBytes);

    out.push_back('B');
    out.push_back('M');
    Put32(out, kHeads + pixelBytes);
    Put32(out, 0);
    Put32(out, kHeads);

    Put32(out, 108);
    Put32(out, uint32_t(width));
    Put32(out, uint32_t(height));  // positive: the rows are stored bottom first
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, 3);  // BI_BITFIELDS: the masks below, alpha included
    Put32(out, pixelBytes);
    Put32(out, 2835);  // 72 dots per inch
    Put32(out, 2835);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0x00FF0000);
    Put32(out, 0x0000FF00);
    Put32(out, 0x000000FF);
    Put32(out, 0xFF000000);
    // The constant is the number spelled 'sRGB' from its high byte down, so stored low byte first
    // its letters appear reversed.
    PutId(out, "BGRs");  // LCS_sRGB
    for (int i = 0; i < 12; ++i) Put32(out, 0);  // end points and gamma, unused with sRGB

    // rgba holds the top row first, so walking y downwards gives the bottom-first order promised
    // by the positive height.
    for (int32_t y = height - 1; y >= 0; --y) {
        const uint8_t* row = image.rgba.data() + size_t(y) * size_t(width) * 4;
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* p = row + size_t(x) * 4;
            out.push_back(p[2]);
            out.push_back(p[1]);
            out.push_back(p[0]);
            out.push_back(p[3]);
        }
    }
    return out;
}

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::filesystem::path& path) {
    std::error_code ec;
    // With the error code this returns false instead of throwing, so a missing path or a directory
    // gives nullopt.
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reaching the end of the file does not set bad(), only a read error does; an empty file
    // therefore returns an empty vector, not nullopt.
    if (in.bad()) return std::nullopt;
    return bytes;
}

bool WriteWholeFile(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    try {
        OutputFile out(path);
        out.Write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        // Commit comes after the whole write, so an error in Write skips it. Only HodError turns
        // into false; other exceptions pass on to the caller.
        out.Commit();
        return true;
    } catch (const HodError&) {
        return false;
    }
}

}  // namespace tessary::preview
