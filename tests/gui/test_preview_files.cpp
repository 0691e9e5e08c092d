// The texture files the preview saves, through the exports' writers: the
// 32-bit bitmap of the first level and the DDS file of the whole chain, and
// what standard tools make of them.

#include <QtTest>

#include "base/OutputFile.h"
#include "export/ExtractTexture.h"
#include "model/TextureImage.h"
#include "tests/TestSupport.h"
#include "tests/gui/test_preview_support.h"

using namespace tessary;
using namespace tessary::test;

class TextureFilesTest : public QObject {
    Q_OBJECT

private slots:
    // A saved bitmap is a standard 32-bit bitmap of the first level with its
    // alpha, rows and channels where image tools expect them.
    void bitmapOpensInImageMagick() {
        TextureImage image{8, 4, {}};
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) {
                const Colour c = Quadrant(x, y, 8, 4);
                image.rgba.insert(image.rgba.end(), {c.r, c.g, c.b, uint8_t(x < 4 ? 0x40 : 0xC0)});
            }
        TempDir dir;
        {
            OutputFile out(dir / "t.bmp");
            WriteBMP(out, image);
            out.Commit();
        }
        const std::string bmp = ReadFile(dir / "t.bmp");
        QCOMPARE(bmp.size(), size_t(122 + 8 * 4 * 4));
        QCOMPARE(uint8_t(bmp[28]), uint8_t(32));  // bits per pixel
        int width = 0, height = 0;
        const std::vector<uint8_t> decoded = DecodeWithImageMagick(dir / "t.bmp", &width, &height);
        QCOMPARE(width, 8);
        QCOMPARE(height, 4);
        QCOMPARE(decoded, image.rgba);
    }

    // A saved DDS holds the texture's whole chain in its own format (8888
    // as 32-bit pixels), and standard tools decode it to the pixels shown.
    void savedDdsOpensInImageMagick_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("levels");
        QTest::newRow("DXT5, one level") << "DXT5" << 16 << 8 << 1;
        QTest::newRow("DXT5, down to 1 x 1") << "DXT5" << 16 << 16 << 5;
        QTest::newRow("DXT1") << "DXT1" << 16 << 8 << 2;
        QTest::newRow("8888") << "8888" << 6 << 4 << 3;
    }
    void savedDdsOpensInImageMagick() {
        QFETCH(QString, type);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, levels);
        const auto model = LoadModel(TextureModel({{"data:t/a.dds[0]", type.toStdString(), width, height, levels}}));
        QVERIFY(model);
        const LMIPRecord& record = model->textures.LMIP.at(0);
        QCOMPARE(WholeChainLevels(record), size_t(levels));
        TempDir dir;
        {
            OutputFile out(dir / "t.dds");
            WriteDDS(out, record, WholeChainLevels(record));
            out.Commit();
        }
        const std::string dds = ReadFile(dir / "t.dds");
        size_t size = 128;
        for (const MIPLevel& level : record.MIP) size += level.Data.size();
        QCOMPARE(dds.size(), size);
        QCOMPARE(uint8_t(dds[28]), uint8_t(levels));
        const auto first = DecodeTextureLevel(record, 0);
        QVERIFY(first);
        int w = 0, h = 0;
        const std::vector<uint8_t> decoded = DecodeWithImageMagick(dir / "t.dds", &w, &h);
        QCOMPARE(w, width);
        QCOMPARE(h, height);
        QCOMPARE(decoded, first->rgba);
    }
};

QTEST_GUILESS_MAIN(TextureFilesTest)
#include "test_preview_files.moc"
