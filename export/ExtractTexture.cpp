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
constexpr uint32_t DDSD_PIXELFORMAT = 0x00001000;
constexpr uint32_t DDSD_MIPMAPCOUNT = 0x00020000;
constexpr uint32_t DDSD_LINEARSIZE = 0x00080000;
constexpr uint32_t DDPF_FOURCC = 0x00000004;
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

void WriteDDS(LoadContext& ctx, const LMIPRecord& t) {
    const auto head = DDSHead(t);
    OutputFile file(ctx.OutputPath(TextureFileName(t)), ctx.written);
    file.Write(AsText(head));
    for (const MIPLevel& level : t.MIP) WriteLevel(file, level.Data);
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
    const std::span<const uint8_t> data = t.MIP.front().Data;
    constexpr size_t kSlice = size_t{1} << 18;
    std::string slice;
    for (size_t at = 0; at < data.size(); at += kSlice) {
        const std::span<const uint8_t> part = data.subspan(at, std::min(kSlice, data.size() - at));
        slice.assign(reinterpret_cast<const char*>(part.data()), part.size());
        for (size_t i = 0; i + 3 < slice.size(); i += 4) std::swap(slice[i], slice[i + 2]);
        file.Write(slice);
    }
    file.Commit();
}

}  // namespace

std::array<uint8_t, 128> DDSHead(const LMIPRecord& t) {
    std::array<uint8_t, 128> head{};
    const MIPLevel& top = t.MIP.front();
    const bool chain = t.nMIPLevels > 1;
    PutText(head, 0, "DDS ");
    PutLong(head, 4, 124);
    PutLong(head, 8,
            DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT | DDSD_LINEARSIZE |
                (chain ? DDSD_MIPMAPCOUNT : 0));
    PutLong(head, 12, static_cast<uint32_t>(top.nHeight));
    PutLong(head, 16, static_cast<uint32_t>(top.nWidth));
    // The linear size is the byte count of the top level, in 4 x 4 blocks.
    PutLong(head, 20, static_cast<uint32_t>(top.Data.size()));
    PutLong(head, 28, static_cast<uint32_t>(t.nMIPLevels));
    PutLong(head, 76, 32);
    PutLong(head, 80, DDPF_FOURCC);
    PutText(head, 84, t.sType == "DXT1" || t.sType == "DXT3" ? t.sType : "DXT5");
    PutLong(head, 108, DDSCAPS_TEXTURE | (chain ? DDSCAPS_COMPLEX | DDSCAPS_MIPMAP : 0));
    return head;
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
            WriteDDS(ctx, t);
        } else if (t.sType == "DXT1" || t.sType == "DXT3") {
            WriteDDS(ctx, t);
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
