// The texture files the preview loads and saves: DDS (DXT blocks and 32-bit),
// TGA without a footer, the 32-bit bitmap, and what standard tools make of
// the files it saves.

#include <QtTest>

#include "preview/TextureFiles.h"
#include "tests/TestSupport.h"
#include "tests/gui/test_preview_support.h"

using namespace tessary::preview;
using namespace tessary::test;

Q_DECLARE_METATYPE(std::vector<uint8_t>)

namespace {

Colour RgbaAt(const LoadedImage& image, int x, int y) {
    const uint8_t* p = image.rgba.data() + (size_t(y) * size_t(image.Width()) + size_t(x)) * 4;
    return Colour{p[0], p[1], p[2], p[3]};
}

// Every pixel of `image` is its quadrant's colour.
bool ShowsQuadrants(const LoadedImage& image) {
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x)
            if (!(RgbaAt(image, x, y) == Quadrant(x, y, image.Width(), image.Height()))) return false;
    return true;
}

}  // namespace

class TextureFilesTest : public QObject {
    Q_OBJECT

private slots:
    void dxt5BlocksDecodeInPlace() {
        // 16 x 8: four blocks a row, two rows, a colour per quadrant.
        const auto image = DecodeDDS(QuadrantDds(16, 8).Bytes());
        QVERIFY(image);
        QCOMPARE(image->format, PixelFormat::DXT5);
        QCOMPARE(image->Width(), 16);
        QCOMPARE(image->Height(), 8);
        QVERIFY(ShowsQuadrants(*image));
    }

    void dxt5AlphaIsKept() {
        HodBuilder b;
        Dxt5Head(b, 4, 4, 1);
        SolidDxt5Block(b, Colour{0, 0, 255, 0x80});
        const auto image = DecodeDDS(b.Bytes());
        QVERIFY(image);
        QVERIFY(RgbaAt(*image, 3, 3) == (Colour{0, 0, 255, 0x80}));
    }

    // The extraction writes small levels as long as the HOD file keeps them
    // (a 2 x 2 level has 4 bytes, not one 16-byte block): the levels that
    // are complete are kept, and the file still loads.
    void cutMipChainKeepsCompleteLevels() {
        // 16 x 16 with 5 levels: 256, 64, 16, then 2 x 2 with 4 bytes and 1 x 1 with 16.
        const auto image = DecodeDDS(QuadrantDds(16, 16, 5).Bytes());
        QVERIFY(image);
        QCOMPARE(image->levels.size(), size_t(4));
        QCOMPARE(image->levels[3].width, 2);
        QCOMPARE(image->levels[3].bytes.size(), size_t(16));
        QVERIFY(ShowsQuadrants(*image));
    }

    void refusedFiles_data() {
        QTest::addColumn<std::vector<uint8_t>>("file");
        auto cutTo = [](HodBuilder b, size_t size) {
            b.MutableBytes().resize(size);
            return b.Bytes();
        };
        QTest::newRow("empty") << std::vector<uint8_t>{};
        QTest::newRow("DDS head cut") << cutTo(QuadrantDds(8, 8), 100);
        QTest::newRow("DDS first level cut") << cutTo(QuadrantDds(8, 8), 128 + 63);
        HodBuilder dxt2;
        Dxt5Head(dxt2, 4, 4, 1);
        dxt2.MutableBytes()[84 + 3] = '2';
        dxt2.Zeros(16);
        QTest::newRow("DDS of DXT2") << dxt2.Bytes();
        HodBuilder huge;
        Dxt5Head(huge, 1 << 20, 1 << 20, 1);
        QTest::newRow("DDS of 2^20 x 2^20, no pixels") << huge.Bytes();
        QTest::newRow("TGA pixels cut") << cutTo(QuadrantTga(4, 4), 18 + 63);
        auto tgaWith = [](size_t at, uint8_t value) {
            HodBuilder b = QuadrantTga(2, 2);
            b.MutableBytes()[at] = value;
            return b.Bytes();
        };
        QTest::newRow("TGA with colour map") << tgaWith(1, 1);
        QTest::newRow("TGA run-length coded") << tgaWith(2, 10);
        QTest::newRow("TGA of 16 bits") << tgaWith(16, 16);
        QTest::newRow("TGA of width 0") << tgaWith(12, 0);
    }
    void refusedFiles() {
        QFETCH(std::vector<uint8_t>, file);
        const bool dds = file.size() >= 4 && std::equal(file.begin(), file.begin() + 4, "DDS ");
        std::string why;
        QVERIFY(!(dds ? DecodeDDS(file, &why) : DecodeTGA(file, &why)));
        QVERIFY(!why.empty());
    }

    // Rows start at the bottom left unless bit 5 of the descriptor is set;
    // the image comes out top row first either way.
    void tgaRowOrder_data() {
        QTest::addColumn<int>("descriptor");
        QTest::newRow("bottom left (as extracted)") << 0x00;
        QTest::newRow("top left") << 0x20;
    }
    void tgaRowOrder() {
        QFETCH(int, descriptor);
        const auto image = DecodeTGA(QuadrantTga(6, 4, uint8_t(descriptor)).Bytes());
        QVERIFY(image);
        QCOMPARE(image->format, PixelFormat::A8R8G8B8);
        QVERIFY(ShowsQuadrants(*image));
    }

    // A saved bitmap is a standard 32-bit bitmap of the first level with its
    // alpha, rows and channels where image tools expect them.
    void bitmapOpensInImageMagick() {
        HodBuilder b;
        Dxt5Head(b, 8, 4, 1);
        SolidDxt5Block(b, Colour{255, 0, 0, 0x40});
        SolidDxt5Block(b, Colour{0, 0, 255, 0xC0});
        const auto image = DecodeDDS(b.Bytes());
        QVERIFY(image);
        const std::vector<uint8_t> bmp = EncodeBMP(*image);
        QCOMPARE(bmp[28], uint8_t(32));  // bits per pixel

        TempDir dir;
        QVERIFY(WriteWholeFile(dir / "t.bmp", bmp));
        int width = 0, height = 0;
        const std::vector<uint8_t> decoded = DecodeWithImageMagick(dir / "t.bmp", &width, &height);
        QCOMPARE(width, 8);
        QCOMPARE(height, 4);
        QCOMPARE(decoded, image->rgba);
    }

    // A saved DDS holds the texture as loaded, every level, and standard
    // tools decode it to the same pixels.
    void savedDdsOpensInImageMagick_data() {
        QTest::addColumn<std::vector<uint8_t>>("file");
        QTest::addColumn<int>("levels");
        QTest::newRow("DXT5, one level") << QuadrantDds(16, 8).Bytes() << 1;
        QTest::newRow("DXT5, chain cut as extracted") << QuadrantDds(16, 16, 5).Bytes() << 4;
        QTest::newRow("from a TGA") << QuadrantTga(6, 4).Bytes() << 1;
    }
    void savedDdsOpensInImageMagick() {
        QFETCH(std::vector<uint8_t>, file);
        QFETCH(int, levels);
        const bool dds = std::equal(file.begin(), file.begin() + 4, "DDS ");
        const auto image = dds ? DecodeDDS(file) : DecodeTGA(file);
        QVERIFY(image);
        const std::vector<uint8_t> saved = EncodeDDS(*image);

        const auto again = DecodeDDS(saved);
        QVERIFY(again);
        QCOMPARE(int(again->levels.size()), levels);
        QCOMPARE(again->format, image->format);
        for (size_t i = 0; i < image->levels.size(); ++i) QCOMPARE(again->levels[i].bytes, image->levels[i].bytes);

        TempDir dir;
        QVERIFY(WriteWholeFile(dir / "t.dds", saved));
        int width = 0, height = 0;
        const std::vector<uint8_t> decoded = DecodeWithImageMagick(dir / "t.dds", &width, &height);
        QCOMPARE(width, image->Width());
        QCOMPARE(height, image->Height());
        QCOMPARE(decoded, image->rgba);
    }

    // A save that cannot be written leaves the file that was there.
    void failedWriteKeepsTheOldFile() {
        TempDir dir;
        const std::vector<uint8_t> old{1, 2, 3};
        QVERIFY(WriteWholeFile(dir / "t.dds", old));
        QVERIFY(!WriteWholeFile(dir / "missing" / "t.dds", old));
        std::filesystem::create_directory(dir / "folder.dds");
        QVERIFY(!WriteWholeFile(dir / "folder.dds", old));
        QCOMPARE(*ReadWholeFile(dir / "t.dds"), old);
    }

    // A save goes through the program's file writer: a link at the chosen
    // name is replaced by the saved file, never written through.
    void saveOverALinkLeavesItsTargetAlone() {
        TempDir dir;
        const std::vector<uint8_t> victim{9, 9, 9}, saved{1, 2, 3, 4};
        QVERIFY(WriteWholeFile(dir / "victim.bin", victim));
        std::filesystem::create_symlink(dir / "victim.bin", dir / "t.bmp");
        QVERIFY(WriteWholeFile(dir / "t.bmp", saved));
        QVERIFY(!std::filesystem::is_symlink(dir / "t.bmp"));
        QCOMPARE(*ReadWholeFile(dir / "t.bmp"), saved);
        QCOMPARE(*ReadWholeFile(dir / "victim.bin"), victim);
    }
};

QTEST_GUILESS_MAIN(TextureFilesTest)
#include "test_preview_files.moc"
