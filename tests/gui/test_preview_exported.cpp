// The DXT1 and DXT3 textures of the samples, written as DDS and as PNG files:
// ImageMagick decodes both to the pixels the preview's decoder shows.

#include <QtTest>

#include "load/LoadHOD.h"
#include "base/RecordingSink.h"
#include "export/PngFile.h"
#include "preview/TextureFiles.h"
#include "readers/TextureNames.h"
#include "tests/TestSupport.h"
#include "tests/gui/test_preview_support.h"

using namespace tessary;
using namespace tessary::test;

class ExportedTexturesTest : public QObject {
    Q_OBJECT

private slots:
    void samplesDecodeAlikeInThePreviewAndInImageMagick_data() {
        QTest::addColumn<QString>("sample");
        QTest::addColumn<QString>("texture");
        QTest::addColumn<int>("format");
        QTest::newRow("DXT1") << "more/hgn_civilmodule1.hod" << "1" << int(preview::PixelFormat::DXT1);
        QTest::newRow("DXT3") << "vgr_weaponplatform_lance.hod" << "lance1" << int(preview::PixelFormat::DXT3);
    }

    void samplesDecodeAlikeInThePreviewAndInImageMagick() {
        QFETCH(QString, sample);
        QFETCH(QString, texture);
        QFETCH(int, format);
        const std::filesystem::path hod = SamplesDir() / sample.toStdString();
        TESSARY_REQUIRE_SAMPLES_QT();
        QVERIFY2(std::filesystem::exists(hod), qPrintable("the samples folder holds no " + sample));
        if (QStandardPaths::findExecutable("convert").isEmpty()) {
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
        QVERIFY(LoadHOD(request, options, sink).started);

        const auto dds = dir / (texture.toStdString() + ".DDS");
        const auto png = dir / TexturePngFileName(texture.toStdString());
        const auto bytes = preview::ReadWholeFile(dds);
        QVERIFY(bytes);
        const auto shown = preview::DecodeDDS(*bytes);
        QVERIFY(shown);
        QCOMPARE(int(shown->format), format);
        for (const auto& file : {dds, png}) {
            int width = 0, height = 0;
            const std::vector<uint8_t> decoded = DecodeWithImageMagick(file, &width, &height);
            QCOMPARE(width, shown->Width());
            QCOMPARE(height, shown->Height());
            QCOMPARE(decoded, shown->rgba);
        }
    }
};

QTEST_GUILESS_MAIN(ExportedTexturesTest)
#include "test_preview_exported.moc"
