// The texture preview over what a real load extracted: a built HOD file with
// a DXT5 and an 8888 texture, and the DXT5 textures of a real sample, loaded
// with "Extract Textures" on and clicked row by row. Run under an X server.

#include <QWidget>
#include <QtTest>
#include <cmath>

#include "load/LoadHOD.h"
#include "preview/TexturePreview.h"
#include "tests/TestSupport.h"
#include "tests/gui/test_preview_support.h"

using namespace tessary;
using namespace tessary::d3d;
using namespace tessary::preview;
using namespace tessary::test;

namespace {

constexpr int kPicture = 467;

double EdgeInPixels(double half, double distance) {
    return half / (distance * std::tan(3.1415 / 8.0)) * (kPicture / 2.0);
}

struct ExtractedLoad {
    TempDir dir;
    RecordingSink sink;
    LoadOutcome outcome;
};

// Loads `hod` with "Extract Textures" on; the files go to the load's own folder.
std::unique_ptr<ExtractedLoad> LoadAndExtract(const std::filesystem::path& hod) {
    auto load = std::make_unique<ExtractedLoad>();
    LoadOptions options;
    options.extractTextures = true;
    LoadRequest request;
    request.hodPath = hod.string();
    request.outputDir = load->dir.path();
    load->outcome = LoadHOD(request, options, load->sink);
    return load;
}

TextureClick RowClick(const ExtractedLoad& load, size_t row) {
    TextureClick click;
    click.selected = true;
    click.rowText = load.sink.textures[row].name;
    click.formatText = load.sink.textures[row].format;
    click.rowPosition = int(row) + 1;
    click.folder = load.dir.path();
    return click;
}

Colour TexelAt(const LoadedImage& image, int x, int y) {
    const uint8_t* p = image.rgba.data() + (size_t(y) * size_t(image.Width()) + size_t(x)) * 4;
    return Colour{p[0], p[1], p[2], 255};
}

// The picture's centre shows one of the four texels around the texture's centre.
bool CentreShowsTexture(const QImage& picture, const LoadedImage& image) {
    const Colour centre = PixelAt(picture, kPicture / 2, kPicture / 2);
    const int cx = image.Width() / 2, cy = image.Height() / 2;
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

    QImage Picture() const {
        QImage picture;
        previews_.TextureDevice()->GetFrontBuffer(&picture);
        return picture;
    }

private slots:
    void initTestCase() {
        picTexture_ = new QWidget;
        picTexture_->resize(kPicture, kPicture);
        picTexture_->show();
        QVERIFY(QTest::qWaitForWindowExposed(picTexture_));
        QVERIFY(previews_.InitD3D(picTexture_));
    }
    void cleanupTestCase() {
        previews_.Cleanup();
        delete picTexture_;
    }

    // A DXT5 row and an 8888 row of a built file: the files the extraction
    // wrote load, show upright in their place, and report their mip levels.
    void extractedRowsShow() {
        const HodBuilder b = TwoTextureModel();
        TempDir hodDir;
        b.WriteTo(hodDir / "ship.hod");
        const auto load = LoadAndExtract(hodDir / "ship.hod");
        QCOMPARE(load->sink.textures.size(), size_t(2));
        QCOMPARE(load->sink.textures[0].format, std::string("DDS (DXT5)"));
        QCOMPARE(load->sink.textures[1].format, std::string("TGA"));
        const TextureTables& tables = load->outcome.model->textures;

        struct Row {
            size_t row;
            int width, height, mipLevels;
        };
        for (const Row& r : {Row{0, 32, 16, 3}, Row{1, 16, 8, 2}}) {
            QCOMPARE(previews_.lstTextures_Click(RowClick(*load, r.row), tables), std::optional<int32_t>(r.mipLevels));
            const QImage picture = Picture();
            const int c = kPicture / 2;
            const int ix = int(EdgeInPixels(r.width / 2.0, 8.0 * r.width) / 2);
            const int iy = int(EdgeInPixels(r.height / 2.0, 8.0 * r.width) / 2);
            QVERIFY(PixelAt(picture, c - ix, c - iy) == kRed);
            QVERIFY(PixelAt(picture, c + ix, c - iy) == kGreen);
            QVERIFY(PixelAt(picture, c - ix, c + iy) == kBlue);
            QVERIFY(PixelAt(picture, c + ix, c + iy) == kYellow);
            QVERIFY(PixelAt(picture, 20, 20) == kWhite);
        }
    }

    // The DXT5 textures of a real model: the picture's centre shows the
    // decoded texture, a small texture has white around it, ImageMagick
    // decodes the extracted file to the same pixels, and the bitmap and DDS
    // saves decode to them too.
    void sampleTextures() {
        TESSARY_REQUIRE_SAMPLES_QT();
        const auto load = LoadAndExtract(SamplesDir() / "hgn_monitor_ptrt.hod");
        const TextureTables& tables = load->outcome.model->textures;
        QVERIFY(tables.nNumLMIP > 0);
        int clicked = 0;
        for (size_t row = 0; row < load->sink.textures.size(); ++row) {
            const LMIPRecord& record = tables.LMIP[row];
            if (record.sType != "DXT5") continue;
            TextureClick click = RowClick(*load, row);
            QCOMPARE(previews_.lstTextures_Click(click, tables), std::optional<int32_t>(record.nMIPLevels));
            const LoadedImage shown = previews_.ShownTexture()->Image();  // a copy: each click replaces the texture
            QCOMPARE(shown.Width(), record.MIP[0].nWidth);
            QCOMPARE(shown.Height(), record.MIP[0].nHeight);
            const QImage picture = Picture();
            QVERIFY2(CentreShowsTexture(picture, shown), record.sDDSLongName.c_str());
            const int w = record.MIP[0].nWidth, h = record.MIP[0].nHeight;
            const double edge = EdgeInPixels(std::max(w, h) / 2.0, CameraDistance(w, h));
            if (edge < kPicture / 2.0 - 2) QVERIFY(PixelAt(picture, 0, 0) == kWhite);

            const std::filesystem::path extracted = load->dir / TextureFileFor(click.rowText, click.formatText);
            const std::vector<uint8_t> byImageMagick = DecodeWithImageMagick(extracted);
            QVERIFY2(byImageMagick == shown.rgba, record.sDDSLongName.c_str());

            for (int formatIndex : {0, 1}) {
                click.saveTexture = true;
                click.formatIndex = formatIndex;
                QVERIFY(previews_.lstTextures_Click(click, tables));
                const char* extension = formatIndex == 0 ? ".BMP" : ".DDS";
                const std::vector<uint8_t> saved = DecodeWithImageMagick(load->dir / (click.rowText + extension));
                QVERIFY2(saved == shown.rgba, (click.rowText + extension).c_str());
            }
            ++clicked;
        }
        QVERIFY(clicked > 0);
    }
};

QTEST_MAIN(PreviewLoadTest)
#include "test_preview_load.moc"
