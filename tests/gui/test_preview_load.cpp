// The texture preview over the textures of real models, drawn from the mip
// levels a load keeps in memory: every format the samples hold (DXT1, DXT3,
// DXT5, 8888). What the preview decoded is held against ImageMagick's
// decoding of the DDS file the preview saves (from the blocks as stored) and
// against the file the extraction wrote. Run under an X server; skipped
// without the samples.

#include <QWidget>
#include <QtTest>
#include <cmath>

#include "load/LoadHOD.h"
#include "preview/TexturePreview.h"
#include "readers/TextureNames.h"
#include "tests/TestSupport.h"
#include "tests/gui/test_preview_support.h"

using namespace tessary;
using namespace tessary::preview;
using namespace tessary::test;

namespace {

constexpr int kPicture = 467;

Colour TexelAt(const TextureImage& image, int x, int y) {
    const uint8_t* p = image.rgba.data() + (size_t(y) * size_t(image.width) + size_t(x)) * 4;
    return Colour{p[0], p[1], p[2], 255};
}

// The picture's centre shows one of the four texels around the texture's centre.
bool CentreShowsTexture(const QImage& picture, const TextureImage& image) {
    const Colour centre = PixelAt(picture, kPicture / 2, kPicture / 2);
    const int cx = image.width / 2, cy = image.height / 2;
    for (int y : {cy - 1, cy})
        for (int x : {cx - 1, cx})
            if (TexelAt(image, std::max(0, x), std::max(0, y)) == centre) return true;
    return false;
}

}  // namespace

class PreviewLoadTest : public QObject {
    Q_OBJECT

    QWidget* picTexture_ = nullptr;
    Previews previews_;

    QImage Picture() const { return previews_.Picture(); }

private slots:
    void initTestCase() {
        picTexture_ = new QWidget;
        picTexture_->resize(kPicture, kPicture);
        picTexture_->show();
        QVERIFY(QTest::qWaitForWindowExposed(picTexture_, 30000));
        previews_.Init(picTexture_);
    }
    void cleanupTestCase() {
        previews_.Cleanup();
        delete picTexture_;
    }

    void sampleTextures_data() {
        QTest::addColumn<QString>("sample");
        QTest::addColumn<QString>("type");
        QTest::newRow("DXT1") << "more/hgn_civilmodule1.hod" << "DXT1";
        QTest::newRow("DXT3") << "vgr_weaponplatform_lance.hod" << "DXT3";
        QTest::newRow("DXT5") << "hgn_monitor_ptrt.hod" << "DXT5";
        QTest::newRow("8888") << "more/hgn_a_rapid.hod" << "8888";
    }
    void sampleTextures() {
        QFETCH(QString, sample);
        QFETCH(QString, type);
        TESSARY_REQUIRE_SAMPLES_QT();
        TempDir out;
        LoadOptions options;
        options.extractTextures = true;
        LoadRequest request;
        request.hodPath = (SamplesDir() / sample.toStdString()).string();
        request.outputDir = out.path();
        RecordingSink sink;
        const LoadOutcome outcome = tessary::LoadHOD(request, options, sink);
        const TextureTables& tables = outcome.model->textures;
        int drawn = 0;
        for (size_t row = 0; row < tables.LMIP.size(); ++row) {
            const LMIPRecord& record = tables.LMIP[row];
            if (record.sType != type.toStdString()) continue;
            TextureClick click;
            click.selected = true;
            click.rowPosition = int(row) + 1;
            click.saveTexture = true;
            click.formatIndex = 1;  // DDS
            click.folder = out.path() / "saved";
            std::filesystem::create_directory(click.folder);
            const TextureShown shown = previews_.lstTextures_Click(click, tables);
            QVERIFY2(shown.drawn, shown.why.c_str());
            QCOMPARE(shown.mipLevels, record.nMIPLevels);
            const TextureImage image = *previews_.ShownTexture();  // a copy: the next click replaces it
            QCOMPARE(image.width, record.MIP[0].nWidth);
            QCOMPARE(image.height, record.MIP[0].nHeight);
            QVERIFY2(CentreShowsTexture(Picture(), image), record.sDDSLongName.c_str());

            const std::vector<uint8_t> saved = DecodeWithImageMagick(shown.saved);
            QVERIFY2(saved == image.rgba, shown.saved.string().c_str());
            // The file the extraction wrote holds the same picture: a DDS file
            // as ImageMagick decodes it, a TGA file with the texture's rows top
            // row first, as its head says.
            const std::filesystem::path extracted = out / TextureFileName(record);
            if (type == "DXT5") QVERIFY2(DecodeWithImageMagick(extracted) == image.rgba, record.sDDSLongName.c_str());
            if (type == "8888") {
                // 18 bytes of head (rows from the top), then B G R A pixels.
                const std::string file = ReadFile(extracted);
                QCOMPARE(file.size(), 18 + image.rgba.size());
                QCOMPARE(uint8_t(file[17]), uint8_t(0x28));
                std::vector<uint8_t> pixels(file.begin() + 18, file.end());
                for (size_t p = 0; p + 3 < pixels.size(); p += 4) std::swap(pixels[p], pixels[p + 2]);
                QVERIFY2(pixels == image.rgba, record.sDDSLongName.c_str());
            }
            ++drawn;
        }
        QVERIFY(drawn > 0);
    }
};

QTEST_MAIN(PreviewLoadTest)
#include "test_preview_load.moc"
