// The texture preview drawn from a load's mip levels: the empty picture, the
// camera, every format, the saves, the rows that cannot be drawn, and the
// picture following its area's size. Run under an X server (xvfb-run -a).

#include <QWidget>
#include <QtTest>
#include <cmath>
#include <fstream>

#include "preview/TexturePreview.h"
#include "tests/TestSupport.h"
#include "tests/gui/test_preview_support.h"

using namespace tessary;
using namespace tessary::preview;
using namespace tessary::test;

namespace {

constexpr int kPicture = 467;  // the picture area's side at the window's original size

// How many pixels from the picture's centre the square's edge lies, for a
// half side of `half` units seen from `distance` (field of view 3.1415 / 4)
// in a picture `side` pixels high.
double EdgeInPixels(double half, double distance, int side = kPicture) {
    return half / (distance * std::tan(3.1415 / 8.0)) * (side / 2.0);
}

// The mip level count a saved DDS file's head gives.
uint32_t DdsLevels(const std::string& file) {
    return file.size() < 32 ? 0 : uint32_t(uint8_t(file[28])) | uint32_t(uint8_t(file[29])) << 8 |
                                      uint32_t(uint8_t(file[30])) << 16 | uint32_t(uint8_t(file[31])) << 24;
}

TextureClick Row(int row, const std::filesystem::path& folder = {}) {
    TextureClick click;
    click.selected = true;
    click.rowPosition = row;
    click.folder = folder;
    return click;
}

}  // namespace

class PreviewRenderTest : public QObject {
    Q_OBJECT

    QWidget* picTexture_ = nullptr;
    Previews previews_;

    QImage Picture() const { return previews_.Picture(); }

    // The quadrants of a `width` x `height` texture seen from `distance`, upright
    // and not mirrored, with white around it.
    void ExpectQuadrants(int width, int height, double distance) {
        const QImage picture = Picture();
        const int cx = picture.width() / 2, cy = picture.height() / 2;
        const double ex = EdgeInPixels(width / 2.0, distance, picture.height());
        const double ey = EdgeInPixels(height / 2.0, distance, picture.height());
        const int ix = int(ex * 0.5), iy = int(ey * 0.5);
        QVERIFY(PixelAt(picture, cx - ix, cy - iy) == kRed);
        QVERIFY(PixelAt(picture, cx + ix, cy - iy) == kGreen);
        QVERIFY(PixelAt(picture, cx - ix, cy + iy) == kBlue);
        QVERIFY(PixelAt(picture, cx + ix, cy + iy) == kYellow);
        // Just inside and just outside each edge.
        QVERIFY(PixelAt(picture, cx + int(ex * 0.95), cy + iy) == kYellow);
        QVERIFY(PixelAt(picture, cx - ix, cy - int(ey * 0.95)) == kRed);
        if (ex * 1.05 < cx) QVERIFY(PixelAt(picture, cx + int(ex * 1.05) + 1, cy) == kWhite);
        if (ey * 1.05 < cy) QVERIFY(PixelAt(picture, cx, cy - int(ey * 1.05) - 1) == kWhite);
        QVERIFY(PixelAt(picture, 0, 0) == kWhite);
    }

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

    void init() {
        if (picTexture_->size() != QSize(kPicture, kPicture)) {
            picTexture_->resize(kPicture, kPicture);
            previews_.PicturesResized();
        }
    }

    // Before any click the picture is white, at its area's size.
    void startsEmpty() {
        Previews previews;
        QWidget host;
        host.resize(120, 80);
        previews.Init(&host);
        const QImage empty = previews.Picture();
        QCOMPARE(empty.size(), QSize(120, 80));
        for (int y = 0; y < empty.height(); y += 9)
            for (int x = 0; x < empty.width(); x += 9) QVERIFY(PixelAt(empty, x, y) == kWhite);
    }

    // The eye stands at -f x the larger side; the square covers the share of
    // the picture that distance gives, in its own proportions.
    void camera_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<float>("eye");
        QTest::newRow("256 x 128") << 256 << 128 << -384.0f;
        QTest::newRow("128 x 256") << 128 << 256 << -384.0f;
        // 1.5 times the longer side, whatever the size: every texture fits alike.
        QTest::newRow("128 x 128") << 128 << 128 << -192.0f;
        QTest::newRow("128 x 64") << 128 << 64 << -192.0f;
        QTest::newRow("64 x 64") << 64 << 64 << -96.0f;
        QTest::newRow("256 x 256") << 256 << 256 << -384.0f;
    }
    void camera() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(float, eye);
        const auto model = LoadModel(TextureModel({{"data:t/tex.dds[0]", "DXT5", width, height, 3}}));
        const TextureShown shown = previews_.lstTextures_Click(Row(1), model->textures);
        QVERIFY(shown.drawn);
        QCOMPARE(shown.mipLevels, 3);

        QCOMPARE(CameraDistance(width, height), -eye);
        QCOMPARE(Picture().size(), QSize(kPicture, kPicture));
        ExpectQuadrants(width, height, -eye);
    }

    // Every format a texture can have is drawn from the level bytes in
    // memory, upright: DXT blocks and 8888 pixels alike hold their top row first.
    void everyFormatIsDrawnFromMemory_data() {
        QTest::addColumn<QString>("type");
        for (const char* type : {"DXT1", "DXT3", "DXT5", "8888"}) QTest::newRow(type) << type;
    }
    void everyFormatIsDrawnFromMemory() {
        QFETCH(QString, type);
        const auto model = LoadModel(TextureModel({{"data:t/first.dds[0]", "DXT5", 8, 8},
                                                   {"data:t/hull.tga[1]", type.toStdString(), 64, 32, 4}}));
        QVERIFY(previews_.lstTextures_Click(Row(1), model->textures).drawn);
        TempDir dir;
        TextureClick click = Row(2, dir.path());
        click.saveTexture = true;
        click.formatIndex = 1;  // DDS
        const TextureShown shown = previews_.lstTextures_Click(click, model->textures);
        QVERIFY2(shown.drawn, shown.why.c_str());
        QCOMPARE(shown.mipLevels, 4);
        QVERIFY(shown.why.empty());
        ExpectQuadrants(64, 32, 1.5 * 64);
        // The texture held keeps its whole chain: the saved file holds every level.
        QCOMPARE(DdsLevels(ReadFile(shown.saved)), 4u);
    }

    // The picture is on the screen, over its whole area.
    void pictureIsOnScreen() {
        const auto model = LoadModel(TextureModel({{"data:t/tex.dds[0]", "DXT1", 256, 256}}));
        QVERIFY(previews_.lstTextures_Click(Row(1), model->textures).drawn);
        TexturePicture* view = previews_.View();
        QVERIFY(view && view->isVisible());
        QCOMPARE(view->size(), picTexture_->size());
        const QImage shown = view->grab().toImage();
        QVERIFY(PixelAt(shown, 150, 150) == kRed);
        QVERIFY(PixelAt(shown, 320, 320) == kYellow);
        QVERIFY(PixelAt(shown, 2, 2) == kWhite);
    }

    // A larger area, and one wider than high: the picture takes its size and
    // the texture keeps its proportions, seen over the picture's height.
    void pictureFollowsItsAreasSize() {
        const auto model = LoadModel(TextureModel({{"data:t/tex.dds[0]", "DXT5", 128, 64}}));
        QVERIFY(previews_.lstTextures_Click(Row(1), model->textures).drawn);
        picTexture_->resize(900, 600);
        previews_.PicturesResized();
        QCOMPARE(Picture().size(), QSize(900, 600));
        QCOMPARE(previews_.View()->size(), QSize(900, 600));
        ExpectQuadrants(128, 64, 1.5 * 128);
    }

    // Save as the combo box says: 0 bitmap ".BMP", 1 DDS ".DDS", any other
    // index a bitmap under the bare name; the saved pixels are those shown.
    void save_data() {
        QTest::addColumn<int>("formatIndex");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("savedName");
        QTest::addColumn<bool>("bitmap");
        QTest::newRow("Windows Bitmap") << 0 << "DXT5" << "a[0].BMP" << true;
        QTest::newRow("Direct Draw Surface") << 1 << "DXT5" << "a[0].DDS" << false;
        QTest::newRow("Direct Draw Surface of 8888") << 1 << "8888" << "a[0].DDS" << false;
        QTest::newRow("another index") << 2 << "DXT3" << "a[0]" << true;
    }
    void save() {
        QFETCH(int, formatIndex);
        QFETCH(QString, type);
        QFETCH(QString, savedName);
        QFETCH(bool, bitmap);
        TempDir dir;
        const auto model = LoadModel(TextureModel({{"data:t/a.dds[0]", type.toStdString(), 16, 16, 5}}));
        TextureClick click = Row(1, dir.path());
        click.saveTexture = true;
        click.formatIndex = formatIndex;
        const TextureShown shown = previews_.lstTextures_Click(click, model->textures);
        QVERIFY(shown.drawn);
        const std::filesystem::path saved = dir / savedName.toStdString();
        QCOMPARE(shown.saved, saved);
        QVERIFY(shown.saveError.empty());

        const std::string bytes = ReadFile(saved);
        QVERIFY(!bytes.empty());
        QCOMPARE(bytes.at(0), bitmap ? 'B' : 'D');
        int width = 0, height = 0;
        const std::vector<uint8_t> decoded = DecodeWithImageMagick(saved, &width, &height);
        QCOMPARE(width, 16);
        QCOMPARE(height, 16);
        QCOMPARE(decoded, previews_.ShownTexture()->rgba);
        // A DDS file holds the whole chain down to 1 x 1 and loads again.
        if (!bitmap) QCOMPARE(DdsLevels(bytes), 5u);
    }

    // A row whose texture cannot be drawn empties the picture (nothing of the
    // texture before stays) and says why; the next row draws again.
    void rowsThatCannotBeDrawn_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QString>("why");
        QTest::newRow("unknown format") << 2 << true << "the format XXXX is not known";
        QTest::newRow("a side of 0") << 3 << true << "a level of 0 x 8 cannot be drawn";
        QTest::newRow("a side above 8192") << 4 << true << "a level of 9000 x 1 cannot be drawn";
        QTest::newRow("row beyond the table") << 6 << true << "the row has no texture in the table";
        QTest::newRow("no row selected") << 1 << false << "";
    }
    void rowsThatCannotBeDrawn() {
        QFETCH(int, row);
        QFETCH(bool, selected);
        QFETCH(QString, why);
        HodBuilder b;
        b.Start();
        QuadrantLmip(b, {"data:t/shown.dds[0]", "DXT5", 64, 64, 2});
        b.Chunk("LMIP", [](HodBuilder& c) { c.Name("data:t/odd.dds[0]").Id("XXXX").Long(1).Long(8).Long(8).Zeros(64); });
        b.Chunk("LMIP", [](HodBuilder& c) { c.Name("data:t/flat.dds[0]").Id("DXT5").Long(1).Long(0).Long(8).Zeros(32); });
        b.Chunk("LMIP", [](HodBuilder& c) { c.Name("data:t/wide.tga[0]").Id("8888").Long(1).Long(9000).Long(1).Zeros(36000); });
        QuadrantLmip(b, {"data:t/other.dds[0]", "DXT1", 128, 128});
        b.EndHVMD();
        const auto model = LoadModel(b);
        QCOMPARE(model->textures.LMIP.size(), size_t(5));

        QVERIFY(previews_.lstTextures_Click(Row(1), model->textures).drawn);
        TextureClick click = Row(row);
        click.selected = selected;
        const TextureShown shown = previews_.lstTextures_Click(click, model->textures);
        QVERIFY(!shown.drawn);
        QCOMPARE(shown.mipLevels, 0);
        QCOMPARE(QString::fromStdString(shown.why), why);
        QVERIFY(!previews_.ShownTexture());
        const QImage empty = Picture();
        QVERIFY(PixelAt(empty, kPicture / 2, kPicture / 2) == kWhite);
        QVERIFY(PixelAt(empty, kPicture / 4, kPicture / 4) == kWhite);

        QVERIFY(previews_.lstTextures_Click(Row(5), model->textures).drawn);
        QVERIFY(PixelAt(Picture(), kPicture / 2 - 30, kPicture / 2 - 30) == kRed);
    }

    // A save that cannot be written says so; the texture is drawn all the same.
    void saveThatCannotBeWritten() {
        TempDir dir;
        std::filesystem::create_directory(dir / "a[0].BMP");  // a folder where the bitmap would go
        const auto model = LoadModel(TextureModel({{"data:t/a.dds[0]", "DXT5", 16, 16}}));
        TextureClick click = Row(1, dir.path());
        click.saveTexture = true;
        const TextureShown shown = previews_.lstTextures_Click(click, model->textures);
        QVERIFY(shown.drawn);
        QVERIFY(shown.saved.empty());
        QVERIFY(!shown.saveError.empty());
        QVERIFY(std::filesystem::is_directory(dir / "a[0].BMP"));
        QCOMPARE(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    }

    // A saved file is named by the display name as read, made safe for a
    // file name (here a "*" and a Windows-1252 "e acute").
    void savesAreNamedByTheSafeDisplayName() {
        TempDir dir;
        const auto model = LoadModel(TextureModel({{"data:t/a*b.dds[0]", "DXT5", 8, 8},
                                                   {"data:t/caf\xe9.dds[1]", "DXT5", 8, 8}}));
        for (int row : {1, 2}) {
            TextureClick click = Row(row, dir.path());
            click.saveTexture = true;
            QVERIFY(previews_.lstTextures_Click(click, model->textures).drawn);
        }
        QVERIFY(std::filesystem::exists(dir / "a_b[0].BMP"));
        QVERIFY(std::filesystem::exists(dir / "caf\xe9[1].BMP"));
    }

    void cleanupReleasesEverythingAndMayRunTwice() {
        Previews previews;
        previews.Cleanup();  // nothing created yet
        QWidget host;
        host.resize(64, 64);
        previews.Init(&host);
        QPointer<TexturePicture> view = previews.View();
        QVERIFY(view);
        previews.Cleanup();
        QVERIFY(!previews.View());
        QVERIFY(!view);
        previews.Cleanup();
        // A click after the release draws nothing and says why.
        const TextureShown shown = previews.lstTextures_Click(Row(1), TextureTables{});
        QVERIFY(!shown.drawn);
        QVERIFY(!shown.why.empty());
        previews.PicturesResized();
        previews.ClearTexture();
    }

    // A save into a folder that is not there says so and makes nothing.
    void saveIntoAMissingFolder() {
        TempDir dir;
        const auto model = LoadModel(TextureModel({{"data:t/a.dds[0]", "DXT5", 16, 16}}));
        TextureClick click = Row(1, dir / "missing");
        click.saveTexture = true;
        click.formatIndex = 1;
        const TextureShown shown = previews_.lstTextures_Click(click, model->textures);
        QVERIFY(shown.drawn);
        QVERIFY(shown.saved.empty());
        QVERIFY(!shown.saveError.empty());
        QVERIFY(!std::filesystem::exists(dir / "missing"));
    }

    // A save goes through the program's file writer: a link at the chosen
    // name is replaced by the saved file, never written through.
    void saveOverALinkLeavesItsTargetAlone() {
        TempDir dir;
        { std::ofstream(dir / "victim.bin", std::ios::binary) << "999"; }
        std::filesystem::create_symlink(dir / "victim.bin", dir / "a[0].BMP");
        const auto model = LoadModel(TextureModel({{"data:t/a.dds[0]", "DXT5", 16, 16}}));
        TextureClick click = Row(1, dir.path());
        click.saveTexture = true;
        const TextureShown shown = previews_.lstTextures_Click(click, model->textures);
        QCOMPARE(shown.saved, dir / "a[0].BMP");
        QVERIFY(!std::filesystem::is_symlink(dir / "a[0].BMP"));
        QCOMPARE(ReadFile(dir / "a[0].BMP").substr(0, 2), std::string("BM"));
        QCOMPARE(ReadFile(dir / "victim.bin"), std::string("999"));
    }

    // Drawn again at the same size (as after a resize that changed nothing),
    // the picture is the same.
    void drawingAgainGivesTheSamePicture() {
        const auto model = LoadModel(TextureModel({{"data:t/tex.dds[0]", "DXT5", 64, 32}}));
        QVERIFY(previews_.lstTextures_Click(Row(1), model->textures).drawn);
        const QImage before = Picture();
        previews_.PicturesResized();
        QCOMPARE(Picture(), before);
    }
};

QTEST_MAIN(PreviewRenderTest)
#include "test_preview_render.moc"
