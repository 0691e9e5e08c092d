#include "export/ExtractTexture.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "base/DebugLog.h"
#include "base/OutputFile.h"
#include "export/PngFile.h"
#include "model/TextureImage.h"
#include "readers/TextureNames.h"

namespace tessary {

namespace {

constexpr uint32_t DDSD_CAPS = 0x00000001;
constexpr uint32_t DDSD_HEIGHT = 0x00000002;
constexpr uint32_t DDSD_WIDTH = 0x00000004;
constexpr uint32_t DDSD_PITCH = 0x00000008;
constexpr uint32_t DDSD_PIXELFORMAT = 0x00001000;
constexpr uint32_t DDSD_MIPMAPCOUNT = 0x00020000;
constexpr uint32_t DDSD_LINEARSIZE = 0x00080000;
constexpr uint32_t DDPF_ALPHAPIXELS = 0x00000001;
constexpr uint32_t DDPF_FOURCC = 0x00000004;
constexpr uint32_t DDPF_RGB = 0x00000040;
constexpr uint32_t DDSCAPS_COMPLEX = 0x00000008;
constexpr uint32_t DDSCAPS_TEXTURE = 0x00001000;
constexpr uint32_t DDSCAPS_MIPMAP = 0x00400000;

template <size_t N>
void PutLong(std::array<uint8_t, N>& head, size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) head[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

template <size_t N>
void PutShort(std::array<uint8_t, N>& head, size_t at, uint16_t v) {
    head[at] = static_cast<uint8_t>(v);
    head[at + 1] = static_cast<uint8_t>(v >> 8);
}

template <size_t N>
void PutText(std::array<uint8_t, N>& head, size_t at, std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) head[at + i] = static_cast<uint8_t>(text[i]);
}

std::string_view AsText(std::span<const uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

template <size_t N>
std::string_view AsText(const std::array<uint8_t, N>& head) {
    return {reinterpret_cast<const char*>(head.data()), N};
}

// Level bytes go out in slices, so the file's buffer never holds a copy of a
// whole large level.
void WriteLevel(OutputFile& file, std::span<const uint8_t> data) {
    constexpr size_t kSlice = size_t{1} << 18;
    for (size_t at = 0; at < data.size(); at += kSlice)
        file.Write(AsText(data.subspan(at, std::min(kSlice, data.size() - at))));
}

// Writes `data` with the bytes 0 and 2 of every 4 swapped (R G B A to
// B G R A), in slices.
void WriteSwapped(OutputFile& file, std::span<const uint8_t> data) {
    constexpr size_t kSlice = size_t{1} << 18;
    std::string slice;
    for (size_t at = 0; at < data.size(); at += kSlice) {
        const std::span<const uint8_t> part = data.subspan(at, std::min(kSlice, data.size() - at));
        slice.assign(reinterpret_cast<const char*>(part.data()), part.size());
        for (size_t i = 0; i + 3 < slice.size(); i += 4) std::swap(slice[i], slice[i + 2]);
        file.Write(slice);
    }
}

void ExtractDDS(LoadContext& ctx, const LMIPRecord& t) {
    OutputFile file(ctx.OutputPath(TextureFileName(t)), ctx.written);
    WriteDDS(file, t, t.MIP.size());
    file.Commit();
}

// The first level decoded and written as PNG; a texture that cannot be
// decoded is logged and not written.
void WritePNG(LoadContext& ctx, const LMIPRecord& t, TextureCache& cache, size_t number) {
    std::string why;
    const std::optional<TextureImage>& image = cache.Image(t, number, &why);
    const std::string name = TexturePngFileName(TextureFileStem(t));
    if (!image) {
        DebugPrint(ctx, "Cannot write ", name, ": ", why);
        return;
    }
    const int32_t width = image->width, height = image->height;
    OutputFile file(ctx.OutputPath(name), ctx.written);
    file.Write(*cache.Png(t, number, true));
    file.Commit();
    DebugPrint(ctx, "Extracted ", name, " (", width, " x ", height, ")");
}

// A TGA file holds B G R A where the texture holds R G B A: the pixels go out
// with red and blue swapped, in slices.
void WriteTGA(LoadContext& ctx, const LMIPRecord& t) {
    const auto head = TGAHead(t, t.offset);
    OutputFile file(ctx.OutputPath(TextureFileName(t)), ctx.written);
    file.Write(AsText(head));
    WriteSwapped(file, t.MIP.front().Data);
    file.Commit();
}

}  // namespace

std::array<uint8_t, 128> DDSHead(const LMIPRecord& t, size_t levels) {
    std::array<uint8_t, 128> head{};
    const MIPLevel& top = t.MIP.front();
    const bool chain = levels > 1;
    const bool pixels = t.sType == "8888";
    PutText(head, 0, "DDS ");
    PutLong(head, 4, 124);
    PutLong(head, 8,
            DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT | (pixels ? DDSD_PITCH : DDSD_LINEARSIZE) |
                (chain ? DDSD_MIPMAPCOUNT : 0));
    PutLong(head, 12, static_cast<uint32_t>(top.nHeight));
    PutLong(head, 16, static_cast<uint32_t>(top.nWidth));
    // The pitch of a row of pixels, or the byte count of the top level in 4 x 4 blocks.
    PutLong(head, 20, pixels ? static_cast<uint32_t>(top.nWidth) * 4 : static_cast<uint32_t>(top.Data.size()));
    PutLong(head, 28, static_cast<uint32_t>(levels));
    PutLong(head, 76, 32);
    if (pixels) {
        PutLong(head, 80, DDPF_RGB | DDPF_ALPHAPIXELS);
        PutLong(head, 88, 32);
        PutLong(head, 92, 0x00FF0000);
        PutLong(head, 96, 0x0000FF00);
        PutLong(head, 100, 0x000000FF);
        PutLong(head, 104, 0xFF000000);
    } else {
        PutLong(head, 80, DDPF_FOURCC);
        PutText(head, 84, t.sType == "DXT1" || t.sType == "DXT3" ? t.sType : "DXT5");
    }
    PutLong(head, 108, DDSCAPS_TEXTURE | (chain ? DDSCAPS_COMPLEX | DDSCAPS_MIPMAP : 0));
    return head;
}

void WriteDDS(OutputFile& file, const LMIPRecord& t, size_t levels) {
    file.Write(AsText(DDSHead(t, levels)));
    for (size_t i = 0; i < levels && i < t.MIP.size(); ++i) {
        if (t.sType == "8888")
            WriteSwapped(file, t.MIP[i].Data);
        else
            WriteLevel(file, t.MIP[i].Data);
    }
}

void WriteBMP(OutputFile& file, const TextureImage& image) {
    const int32_t width = image.width, height = image.height;
    constexpr uint32_t kHeads = 14 + 108;  // file head and a version 4 info head
    const uint32_t pixelBytes = uint32_t(width) * uint32_t(height) * 4;
    std::array<uint8_t, kHeads> head{};
    PutText(head, 0, "BM");
    PutLong(head, 2, kHeads + pixelBytes);
    PutLong(head, 10, kHeads);
    PutLong(head, 14, 108);
    PutLong(head, 18, uint32_t(width));
    PutLong(head, 22, uint32_t(height));  // positive: the rows are stored bottom first
    PutShort(head, 26, 1);
    PutShort(head, 28, 32);
    PutLong(head, 30, 3);  // BI_BITFIELDS: the masks below, alpha included
    PutLong(head, 34, pixelBytes);
    PutLong(head, 38, 2835);  // 72 dots per inch
    PutLong(head, 42, 2835);
    PutLong(head, 54, 0x00FF0000);
    PutLong(head, 58, 0x0000FF00);
    PutLong(head, 62, 0x000000FF);
    PutLong(head, 66, 0xFF000000);
    PutText(head, 70, "BGRs");  // LCS_sRGB; end points and gamma, unused with sRGB, stay 0
    file.Write(AsText(head));
    // A row at a time, bottom first, R G B A to B G R A.
    std::string row(size_t(width) * 4, '\0');
    for (int32_t y = height - 1; y >= 0; --y) {
        const uint8_t* p = image.rgba.data() + size_t(y) * size_t(width) * 4;
        for (size_t i = 0; i < row.size(); i += 4) {
            row[i] = char(p[i + 2]);
            row[i + 1] = char(p[i + 1]);
            row[i + 2] = char(p[i]);
            row[i + 3] = char(p[i + 3]);
        }
        file.Write(row);
    }
}

std::array<uint8_t, 18> TGAHead(const LMIPRecord& t, int64_t offset) {
    const MIPLevel& top = t.MIP.front();
    if (top.nWidth > 32767 || top.nHeight > 32767)
        throw HodError("texture " + t.sDDSLongName + " of " + std::to_string(top.nWidth) + " x " +
                           std::to_string(top.nHeight) + " is too large for a TGA file (at most 32767 each way)",
                       offset);
    std::array<uint8_t, 18> head{};
    head[2] = 2;  // uncompressed true colour
    PutShort(head, 12, static_cast<uint16_t>(top.nWidth));
    PutShort(head, 14, static_cast<uint16_t>(top.nHeight));
    head[16] = 32;
    // 8 bits of alpha, rows from the top: the file's first row is the
    // texture's first, which a viewer shows at the top.
    head[17] = 0x28;
    return head;
}

void ExtractTexture(LoadContext& ctx, const LMIPRecord& t) {
    TextureCache cache;
    ExtractTexture(ctx, t, cache, 0);
}

void ExtractTexture(LoadContext& ctx, const LMIPRecord& t, TextureCache& cache, size_t number) {
    ReaderScope scope(ctx, "ExtractTexture");
    if (ctx.options.WritesDdsTextures()) {
        if (t.sType == "DXT5") {
            ExtractDDS(ctx, t);
        } else if (t.sType == "DXT1" || t.sType == "DXT3") {
            ExtractDDS(ctx, t);
            DebugPrint(ctx, "Extracted ", t.sType, " texture as ", TextureFileName(t));
        } else if (t.sType == "8888") {
            WriteTGA(ctx, t);
        } else {
            DebugPrint(ctx, "Unknown texture format -  cannot extract");
        }
    }
    if (ctx.options.WritesPngTextures()) {
        WritePNG(ctx, t, cache, number);
        cache.Release(number);
    }
}

}  // namespace tessary
