#pragma once

// LMIP records and models of textures for the preview's tests, written field
// by field, and ImageMagick's reading of the files saved from them.

#include <QImage>
#include <QProcess>
#include <QStringList>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "load/LoadHOD.h"
#include "readers/TextureRecords.h"
#include "tests/HodBuilder.h"
#include "tests/test_structure_fixtures.h"

namespace tessary::test {

// Colours that survive the 5:6:5 colour endpoints of a DXT block unchanged.
struct Colour {
    uint8_t r, g, b, a;
    uint16_t Rgb565() const { return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)); }
    bool operator==(const Colour&) const = default;
};
inline constexpr Colour kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kYellow{255, 255, 0, 255}, kWhite{255, 255, 255, 255};

// Four quadrants: red top left, green top right, blue bottom left, yellow
// bottom right, so that a flipped or mirrored picture shows.
inline Colour Quadrant(int x, int y, int width, int height) {
    const bool right = x >= width / 2, bottom = y >= height / 2;
    return bottom ? (right ? kYellow : kBlue) : (right ? kGreen : kRed);
}

// A DXT5 block of one colour: both alpha ends `alpha`, both colour ends the
// colour, every index 0.
inline void SolidDxt5Block(HodBuilder& b, Colour c) {
    b.Byte(c.a).Byte(c.a).Zeros(6);
    b.Short(int16_t(c.Rgb565())).Short(int16_t(c.Rgb565())).Long(0);
}

// A block of one colour in `type` (DXT1, DXT3 or DXT5): both colour ends the
// colour, every index 0, the alpha (DXT3's explicit one, DXT5's ends) opaque.
inline void SolidBlock(HodBuilder& b, const std::string& type, Colour c) {
    if (type == "DXT3") b.Long(-1).Long(-1);
    if (type == "DXT5") b.Byte(c.a).Byte(c.a).Zeros(6);
    b.Short(int16_t(c.Rgb565())).Short(int16_t(c.Rgb565())).Long(0);
}

// The bytes a HOD file holds for a level of `type`: the quadrant picture at
// level 1, zeros below it (as many as the level's size needs).
inline void QuadrantLevel(HodBuilder& b, const std::string& type, int32_t width, int32_t height, bool first) {
    if (type == "8888") {
        // R G B A, the top row first.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const Colour q = first ? Quadrant(x, y, width, height) : Colour{0, 0, 0, 0};
                b.Byte(q.r).Byte(q.g).Byte(q.b).Byte(q.a);
            }
        return;
    }
    const int across = std::max(1, (width + 3) / 4), down = std::max(1, (height + 3) / 4);
    for (int by = 0; by < down; ++by)
        for (int bx = 0; bx < across; ++bx) {
            if (first)
                SolidBlock(b, type, Quadrant(bx * 4, by * 4, width, height));
            else
                b.Zeros(type == "DXT1" ? 8 : 16);
        }
}

// A texture of a built model.
struct TextureSpec {
    std::string name;  // as the LMIP chunk holds it; the display name is its file name
    std::string type;
    int32_t width, height, mipLevels = 1;
};

// One LMIP chunk of the quadrant picture; each level half the one before.
inline void QuadrantLmip(HodBuilder& b, const TextureSpec& t) {
    b.Chunk("LMIP", [&](HodBuilder& c) {
        c.Name(t.name).Id(t.type).Long(t.mipLevels);
        for (int32_t i = 0, w = t.width, h = t.height; i < t.mipLevels; ++i, w = std::max(1, w / 2), h = std::max(1, h / 2)) {
            c.Long(w).Long(h);
            QuadrantLevel(c, t.type, w, h, i == 0);
        }
    });
}

// A whole model of nothing but these textures, one joint and the owner.
inline HodBuilder TextureModel(const std::vector<TextureSpec>& textures) {
    HodBuilder b;
    b.Start();
    for (const TextureSpec& t : textures) QuadrantLmip(b, t);
    b.EndHVMD();
    Dtrm(b, 1, [](HodBuilder& h) { Joint(h, "Root", ""); });
    Info(b, "Owner");
    return b;
}

// The model a load of `b` from memory reads; its tables hold the mip levels.
inline std::shared_ptr<HodModel> LoadModel(const HodBuilder& b) {
    struct Quiet : LoadSink {} sink;
    LoadRequest request;
    request.hodPath = "built.hod";
    request.bytes = std::make_shared<const Bytes>(b.Bytes().begin(), b.Bytes().end());
    return tessary::LoadHOD(request, LoadOptions{}, sink).model;
}

inline Colour PixelAt(const QImage& image, int x, int y) {
    const QRgb p = image.pixel(x, y);
    return Colour{uint8_t(qRed(p)), uint8_t(qGreen(p)), uint8_t(qBlue(p)), uint8_t(qAlpha(p))};
}

// Decodes an image file with ImageMagick into R G B A bytes; empty when it
// cannot. The file is read from a copy named by its kind, so that neither a
// missing extension nor brackets in the name (frame numbers to ImageMagick)
// stand in the way.
inline std::vector<uint8_t> DecodeWithImageMagick(const std::filesystem::path& file, int* width = nullptr,
                                                  int* height = nullptr) {
    std::ifstream in(file, std::ios::binary);
    char magic[2] = {};
    in.read(magic, 2);
    const std::filesystem::path copy = std::filesystem::temp_directory_path() /
        ("tessary-imagemagick-" + std::to_string(::getpid()) +
         (magic[0] == 'B' && magic[1] == 'M' ? ".bmp" : magic[0] == '\x89' && magic[1] == 'P' ? ".png" : ".dds"));
    std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing);
    const QString name = QString::fromStdString(copy.string() + "[0]");
    std::vector<uint8_t> pixels;
    QProcess identify;
    identify.start("convert", {name, "-format", "%w %h", "info:"});
    if (identify.waitForFinished(30000) && identify.exitCode() == 0) {
        const QStringList size = QString::fromUtf8(identify.readAllStandardOutput()).split(' ');
        if (size.size() == 2) {
            if (width) *width = size[0].toInt();
            if (height) *height = size[1].toInt();
            QProcess convert;
            convert.start("convert", {name, "-depth", "8", "rgba:-"});
            if (convert.waitForFinished(30000) && convert.exitCode() == 0) {
                const QByteArray bytes = convert.readAllStandardOutput();
                pixels.assign(bytes.begin(), bytes.end());
            }
        }
    }
    std::filesystem::remove(copy);
    return pixels;
}

// Qt Test's form of skipping when the real HOD files are not there.
#define TESSARY_REQUIRE_SAMPLES_QT()                                                   \
    do {                                                                               \
        if (!std::filesystem::is_directory(::tessary::test::SamplesDir()))             \
            QSKIP(("no HOD samples at " + ::tessary::test::SamplesDir().string()).c_str()); \
    } while (0)

}  // namespace tessary::test
