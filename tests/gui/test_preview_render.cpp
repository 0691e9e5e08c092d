// The texture preview drawn with real OpenGL: the devices, the camera, the
// click on a texture row with its saves, and the clicks that must change
// nothing. Run under an X server (xvfb-run -a).

#include <QWidget>
#include <QtTest>
#include <cmath>

#include "preview/TexturePreview.h"
#include "tests/TestSupport.h"
#include "tests/gui/test_preview_support.h"

using namespace tessary;
using namespace tessary::d3d;
using namespace tessary::preview;
using namespace tessary::test;

namespace {

constexpr int kPicture = 467;  // the picture area's side

// How many pixels from the picture's centre the square's edge lies, for a
// half side of `half` units seen from `distance` (field of view 3.1415 / 4).
double EdgeInPixels(double half, double distance) {
    return half / (distance * std::tan(3.1415 / 8.0)) * (kPicture / 2.0);
}

}  // namespace

class PreviewRenderTest : public QObject {
    Q_OBJECT

    QWidget* picTexture_ = nullptr;
    QWidget* picMesh_ = nullptr;
    Previews previews_;

    QImage Picture() const {
        QImage picture;
        previews_.TextureDevice()->GetFrontBuffer(&picture);
        return picture;
    }

    TextureClick ClickOn(const TempDir& dir, const std::string& name, const std::string& format, int row = 1) {
        TextureClick click;
        click.selected = true;
        click.rowText = name;
        click.formatText = format;
        click.rowPosition = row;
        click.folder = dir.path();
        return click;
    }

private slots:
    void initTestCase() {
        picTexture_ = new QWidget;
        picTexture_->resize(kPicture, kPicture);
        picTexture_->show();
        picMesh_ = new QWidget;
        picMesh_->resize(kPicture, kPicture);
        picMesh_->show();
        QVERIFY(QTest::qWaitForWindowExposed(picTexture_));
        QVERIFY(previews_.InitD3D(picTexture_));
        QVERIFY(previews_.InitD3DMesh(picMesh_));
    }

    void cleanupTestCase() {
        previews_.Cleanup();
        delete picTexture_;
        delete picMesh_;
    }

    void devicesHaveTheirStates() {
        for (Direct3DDevice8* device : {previews_.TextureDevice(), previews_.MeshDevice()}) {
            QVERIFY(device);
            uint32_t cull = 0, z = 0, lighting = 1;
            device->GetRenderState(D3DRS_CULLMODE, &cull);
            device->GetRenderState(D3DRS_ZENABLE, &z);
            device->GetRenderState(D3DRS_LIGHTING, &lighting);
            QCOMPARE(cull, D3DCULL_NONE);
            QCOMPARE(z, 1u);
            QCOMPARE(lighting, 0u);
        }
        // Nothing draws into the mesh preview.
        QImage mesh;
        previews_.MeshDevice()->GetFrontBuffer(&mesh);
        QVERIFY(mesh.isNull());
    }

    // The eye stands at -f x the larger side; the square covers the share of
    // the picture that distance gives, upright and not mirrored, in its own
    // proportions, with white around it.
    void camera_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<float>("eye");
        QTest::newRow("256 x 128") << 256 << 128 << -384.0f;
        QTest::newRow("128 x 256") << 128 << 256 << -384.0f;
        QTest::newRow("128 x 128") << 128 << 128 << -512.0f;
        QTest::newRow("128 x 64") << 128 << 64 << -192.0f;
        QTest::newRow("64 x 64") << 64 << 64 << -512.0f;
        QTest::newRow("256 x 256") << 256 << 256 << -384.0f;
    }
    void camera() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(float, eye);
        TempDir dir;
        QuadrantDds(width, height, 3).WriteTo(dir / "tex[0].DDS");
        const TextureTables tables = Tables({Texture("tex[0]", "DXT5", width, height, 3)});

        QCOMPARE(previews_.lstTextures_Click(ClickOn(dir, "tex[0]", "DDS (DXT5)"), tables), std::optional<int32_t>(3));

        D3DMATRIX world, view;
        previews_.TextureDevice()->GetTransform(D3DTS_WORLD, &world);
        previews_.TextureDevice()->GetTransform(D3DTS_VIEW, &view);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) QCOMPARE(world.m[i][j], i == j ? 1.0f : 0.0f);
        // The eye (0, 0, e) of a look-at along +z moves points by -e.
        QCOMPARE(view.m[3][2], -eye);
        QCOMPARE(view.m[3][0], 0.0f);
        QCOMPARE(view.m[3][1], 0.0f);

        const QImage picture = Picture();
        QCOMPARE(picture.size(), QSize(kPicture, kPicture));
        const int c = kPicture / 2;
        const double ex = EdgeInPixels(width / 2.0, -eye), ey = EdgeInPixels(height / 2.0, -eye);
        const int ix = int(ex * 0.5), iy = int(ey * 0.5);
        QVERIFY(PixelAt(picture, c - ix, c - iy) == kRed);
        QVERIFY(PixelAt(picture, c + ix, c - iy) == kGreen);
        QVERIFY(PixelAt(picture, c - ix, c + iy) == kBlue);
        QVERIFY(PixelAt(picture, c + ix, c + iy) == kYellow);
        // Just inside and just outside each edge.
        QVERIFY(PixelAt(picture, c + int(ex * 0.95), c + iy) == kYellow);
        QVERIFY(PixelAt(picture, c - ix, c - int(ey * 0.95)) == kRed);
        if (ex * 1.05 < c) QVERIFY(PixelAt(picture, c + int(ex * 1.05) + 1, c) == kWhite);
        if (ey * 1.05 < c) QVERIFY(PixelAt(picture, c, c - int(ey * 1.05) - 1) == kWhite);
        QVERIFY(PixelAt(picture, 0, 0) == kWhite);
    }

    // An 8888 texture's TGA (rows from the bottom up, no footer) shows upright.
    void tgaShowsUpright() {
        TempDir dir;
        QuadrantTga(64, 32).WriteTo(dir / "hull[1].TGA");
        const TextureTables tables = Tables({Texture("a[0]", "DXT5", 8, 8), Texture("hull[1]", "8888", 64, 32, 7)});
        QCOMPARE(previews_.lstTextures_Click(ClickOn(dir, "hull[1]", "TGA", 2), tables), std::optional<int32_t>(7));
        const QImage picture = Picture();
        const int c = kPicture / 2, ix = int(EdgeInPixels(32, 512) / 2), iy = int(EdgeInPixels(16, 512) / 2);
        QVERIFY(PixelAt(picture, c - ix, c - iy) == kRed);
        QVERIFY(PixelAt(picture, c + ix, c + iy) == kYellow);
        QVERIFY(PixelAt(picture, 10, c) == kWhite);
    }

    // The square is drawn from the device window too, not only its back buffer.
    void deviceWindowShowsThePicture() {
        TempDir dir;
        QuadrantDds(256, 256).WriteTo(dir / "tex[0].DDS");
        const TextureTables tables = Tables({Texture("tex[0]", "DXT5", 256, 256)});
        QVERIFY(previews_.lstTextures_Click(ClickOn(dir, "tex[0]", "DDS (DXT5)"), tables));
        PresentView* view = previews_.TextureDevice()->DeviceWindow();
        QVERIFY(view && view->isVisible());
        QCOMPARE(view->size(), picTexture_->size());
        const QImage shown = view->grabFramebuffer();
        QVERIFY(PixelAt(shown, 150, 150) == kRed);
        QVERIFY(PixelAt(shown, 320, 320) == kYellow);
        QVERIFY(PixelAt(shown, 2, 2) == kWhite);
    }

    // Save as the combo box says: 0 bitmap ".BMP", 1 DDS ".DDS" (rewriting the
    // file that was loaded), any other index a bitmap under the bare name.
    void save_data() {
        QTest::addColumn<int>("formatIndex");
        QTest::addColumn<QString>("savedName");
        QTest::addColumn<bool>("bitmap");
        QTest::newRow("Windows Bitmap") << 0 << "a[0].BMP" << true;
        QTest::newRow("Direct Draw Surface") << 1 << "a[0].DDS" << false;
        QTest::newRow("another index") << 2 << "a[0]" << true;
    }
    void save() {
        QFETCH(int, formatIndex);
        QFETCH(QString, savedName);
        QFETCH(bool, bitmap);
        TempDir dir;
        QuadrantDds(16, 16, 5).WriteTo(dir / "a[0].DDS");
        const TextureTables tables = Tables({Texture("a[0]", "DXT5", 16, 16, 5)});
        TextureClick click = ClickOn(dir, "a[0]", "DDS (DXT5)");
        click.saveTexture = true;
        click.formatIndex = formatIndex;
        QCOMPARE(previews_.lstTextures_Click(click, tables), std::optional<int32_t>(5));

        const std::filesystem::path saved = dir / savedName.toStdString();
        const auto bytes = ReadWholeFile(saved);
        QVERIFY(bytes);
        QCOMPARE(bytes->at(0), uint8_t(bitmap ? 'B' : 'D'));
        int width = 0, height = 0;
        const std::vector<uint8_t> decoded = DecodeWithImageMagick(saved, &width, &height);
        QCOMPARE(width, 16);
        QCOMPARE(height, 16);
        const std::vector<uint8_t> shown = previews_.ShownTexture()->Image().rgba;
        QCOMPARE(decoded, shown);
        if (!bitmap) {
            // The rewritten file holds the levels as loaded and loads again.
            QCOMPARE(DecodeDDS(*bytes)->levels.size(), size_t(4));
            click.saveTexture = false;
            QVERIFY(previews_.lstTextures_Click(click, tables));
        }
    }

    // A click that fails at any step ends silently: the picture, the texture
    // shown and the files stay as they were, and the next click draws again
    // (a begun scene was ended).
    void failedClicksChangeNothing_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("file missing") << "missing";
        QTest::newRow("TGA file under another name") << "tga-other-name";
        QTest::newRow("file not a texture") << "garbage";
        QTest::newRow("no row selected") << "unselected";
        QTest::newRow("save cannot be written") << "save-fails";
        QTest::newRow("row beyond the table") << "beyond";
    }
    void failedClicksChangeNothing() {
        QFETCH(QString, kind);
        TempDir dir;
        QuadrantDds(64, 64).WriteTo(dir / "shown[0].DDS");
        QuadrantDds(128, 128).WriteTo(dir / "other[0].DDS");
        QuadrantTga(32, 32).WriteTo(dir / "name.a-2].TGA");
        HodBuilder().Raw("not a texture").WriteTo(dir / "bad[0].DDS");
        const TextureTables tables = Tables({Texture("shown[0]", "DXT5", 64, 64, 2), Texture("other[0]", "DXT5", 128, 128),
                                             Texture("name.1-2]", "8888", 32, 32), Texture("bad[0]", "DXT5", 8, 8),
                                             Texture("gone[0]", "DXT5", 8, 8)});
        QVERIFY(previews_.lstTextures_Click(ClickOn(dir, "shown[0]", "DDS (DXT5)"), tables));
        const QImage before = Picture();
        const Direct3DTexture8* shownBefore = previews_.ShownTexture();

        TextureClick click = ClickOn(dir, "other[0]", "DDS (DXT5)", 2);
        if (kind == "missing") click = ClickOn(dir, "gone[0]", "DDS (DXT5)", 5);
        if (kind == "tga-other-name") click = ClickOn(dir, "name.1-2]", "TGA", 3);
        if (kind == "garbage") click = ClickOn(dir, "bad[0]", "DDS (DXT5)", 4);
        if (kind == "unselected") click.selected = false;
        if (kind == "save-fails") {
            std::filesystem::create_directory(dir / "other[0].BMP");  // a folder where the bitmap would go
            click.saveTexture = true;
        }
        if (kind == "beyond") click.rowPosition = 6;
        const auto filesBefore = std::distance(std::filesystem::directory_iterator(dir.path()), {});

        QCOMPARE(previews_.lstTextures_Click(click, tables), std::optional<int32_t>());
        QCOMPARE(Picture(), before);
        QCOMPARE(std::distance(std::filesystem::directory_iterator(dir.path()), {}), filesBefore);
        if (kind == "missing" || kind == "tga-other-name" || kind == "garbage" || kind == "unselected")
            QCOMPARE(previews_.ShownTexture(), shownBefore);

        QCOMPARE(previews_.lstTextures_Click(ClickOn(dir, "other[0]", "DDS (DXT5)", 2), tables),
                 std::optional<int32_t>(1));
        QVERIFY(Picture() != before);
    }

    // Names from the file become file names only through the safe form.
    void rowTextIsMadeSafe() {
        TempDir dir;
        QuadrantDds(8, 8).WriteTo(dir / "a_b[0].DDS");
        const TextureTables tables = Tables({Texture("a/b[0]", "DXT5", 8, 8)});
        TextureClick click = ClickOn(dir, "a/b[0]", "DDS (DXT5)");
        click.saveTexture = true;
        QVERIFY(previews_.lstTextures_Click(click, tables));
        QVERIFY(std::filesystem::exists(dir / "a_b[0].BMP"));
    }

    // The list shows a name converted for display; the files carry the
    // name's bytes as read (here Windows-1252 "e acute"), as the extraction wrote them.
    void filesAreNamedByTheNameAsRead() {
        TempDir dir;
        QuadrantDds(8, 8).WriteTo(dir / "caf\xe9[0].DDS");
        const TextureTables tables = Tables({Texture("caf\xe9[0]", "DXT5", 8, 8)});
        TextureClick click = ClickOn(dir, "caf\xc3\xa9[0]", "DDS (DXT5)");
        click.saveTexture = true;
        QVERIFY(previews_.lstTextures_Click(click, tables));
        QVERIFY(std::filesystem::exists(dir / "caf\xe9[0].BMP"));
    }

    void cleanupReleasesEverythingAndMayRunTwice() {
        Previews previews;
        previews.Cleanup();  // nothing created yet
        QWidget host;
        host.resize(64, 64);
        QVERIFY(previews.InitD3D(&host));
        QPointer<PresentView> view = previews.TextureDevice()->DeviceWindow();
        QVERIFY(view);
        previews.Cleanup();
        QVERIFY(!previews.TextureDevice());
        QVERIFY(!previews.MeshDevice());
        QVERIFY(!view);
        previews.Cleanup();
        // A click after the release does nothing.
        QVERIFY(!previews.lstTextures_Click(TextureClick{}, TextureTables{}));
    }

    // The layer keeps Direct3D's rules where the preview depends on them.
    void sceneRules() {
        Direct3DDevice8& device = *previews_.TextureDevice();
        const TextureVertex v[4] = {};
        QVERIFY(FAILED(device.DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TextureVertex))));
        QVERIFY(SUCCEEDED(device.BeginScene()));
        QVERIFY(FAILED(device.BeginScene()));
        QVERIFY(SUCCEEDED(device.EndScene()));
        QVERIFY(FAILED(device.EndScene()));
    }
};

QTEST_MAIN(PreviewRenderTest)
#include "test_preview_render.moc"
