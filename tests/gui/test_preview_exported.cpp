// The DXT1 and DXT3 textures of the samples, written as DDS and as PNG files:
// ImageMagick decodes both to the pixels the preview's decoder shows.

#include <QtTest>

#include "load/LoadHOD.h"
#include "base/RecordingSink.h"
#include "export/PngFile.h"
#include "model/TextureImage.h"
#include "readers/TextureNames.h"
#include "tests/TestSupport.h"
#include "tests/gui/test_preview_support.h"

using namespace tessary;
using namespace tessary::test;

// Loads a sample HOD with texture export on, then compares two independent decodings of one
// texture: ImageMagick's reading of each exported file, and the project's own decoding of the
// record kept in the loaded model. Each data row names a sample, a texture in it and the
// compression expected, and runs the whole load again in its own temporary folder.
class ExportedTexturesTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs this with the slot of the same name without _data; QFETCH there looks the
    // columns up by these names and types.
    void samplesDecodeAlikeInThePreviewAndInImageMagick_data() {
        QTest::addColumn<QString>("sample");
        QTest::addColumn<QString>("texture");
        QTest::addColumn<QString>("format");
        QTest::newRow("DXT1") << "more/hgn_civilmodule1.hod" << "1" << "DXT1";
        QTest::newRow("DXT3") << "vgr_weaponplatform_lance.hod" << "lance1" << "DXT3";
    }

    void samplesDecodeAlikeInThePreviewAndInImageMagick() {
        QFETCH(QString, sample);
        QFETCH(QString, texture);
        QFETCH(QString, format);
        const std::filesystem::path hod = SamplesDir() / sample.toStdString();
        TESSARY_REQUIRE_SAMPLES_QT();
        QVERIFY2(std::filesystem::exists(hod), qPrintable("the samples folder holds no " + sample));
        if (QStandardPaths::findExecutable("convert").isEmpty()) {
            // Skips only when setup is known to have failed to install the program; otherwise its
            // absence fails the test, so the comparison can't drop out unnoticed.
            if (SetupCouldNotInstall("imagemagick")) QSKIP("ImageMagick could not be installed by scripts/setup.sh");
            QFAIL("ImageMagick is not installed: run scripts/setup.sh");
        }
        TempDir dir;
        LoadOptions options;
        options.extractTextures = true;
        options.textureFormat = TextureFileFormat::Both;
        LoadRequest request;
        request.hodPath = hod.string();
        request.outputDir = dir.path();
        RecordingSink sink;
        const LoadOutcome outcome = LoadHOD(request, options, sink);
        QVERIFY(outcome.started && outcome.model);

        const auto dds = dir / (texture.toStdString() + ".DDS");
        const auto png = dir / TexturePngFileName(texture.toStdString());
        // The FourCC stands at byte 84 of a DDS file: 4 bytes of magic, 72 to the pixel format, 8
        // more within it.
        QCOMPARE(QString::fromStdString(ReadFile(dds).substr(84, 4)), format);
        // What the preview shows of the texture: its first level decoded.
        const LMIPRecord* record = nullptr;
        // The pointer goes into outcome.model, which must outlive it; if stems repeat, the last
        // match wins.
        for (const LMIPRecord& t : outcome.model->textures.LMIP)
            if (TextureFileStem(t) == texture.toStdString()) record = &t;
        QVERIFY(record);
        const auto shown = DecodeTextureLevel(*record, 0);
        QVERIFY(shown);
        for (const auto& file : {dds, png}) {
            int width = 0, height = 0;
            const std::vector<uint8_t> decoded = DecodeWithImageMagick(file, &width, &height);
            // Sizes come first, so a wrong dimension is reported as such and not as differing
            // bytes.
            QCOMPARE(width, shown->width);
            QCOMPARE(height, shown->height);
            QCOMPARE(decoded, shown->rgba);
        }
    }
};

QTEST_GUILESS_MAIN(ExportedTexturesTest)
#include "test_preview_exported.moc"
