// The texture preview in the main window: a texture row, clicked or reached
// with the keyboard, shows its texture from the load's mip levels, with no
// file extracted, in every format; "MIP Levels" shows its level count; a new
// load empties both; a texture that cannot be drawn says why; "Save Current
// Texture" saves it and the status bar names the file. Run under an X server
// (xvfb-run -a).

#include <QtTest>

#ifdef TESSARY_WITH_WINDOW

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <cmath>

#include "preview/TexturePreview.h"
#include "tests/TestSupport.h"
#include "tests/gui/GuiSettings.h"
#include "tests/gui/test_preview_support.h"
#include "ui/TabControl.h"
#include "ui/frmHOD.h"

using namespace tessary;
using namespace tessary::test;

namespace {

template <typename T>
T* Control(const frmHOD& w, const char* name) {
    T* control = w.findChild<T*>(name);
    if (!control) qFatal("no control %s", name);
    return control;
}

// What the texture preview shows on screen.
QImage Shown(const frmHOD& w) {
    auto* view = Control<QWidget>(w, "picTexture")->findChild<preview::TexturePicture*>();
    return view ? view->grab().toImage() : QImage();
}

QString MipLevels(const frmHOD& w) { return Control<QLineEdit>(w, "txtTextureMIPLevels")->text(); }

// Clicks the row as the user does.
void ClickRow(frmHOD& w, int row) {
    auto* list = Control<QTreeWidget>(w, "lstTextures");
    QTreeWidgetItem* item = list->topLevelItem(row);
    QVERIFY(item);
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    QApplication::processEvents();
}

void Open(frmHOD& w, const std::filesystem::path& hod) {
    w.OpenFile(QString::fromStdString(hod.string()));
    QVERIFY(w.WaitForLoad());
}

// The quadrants of a texture of level 1 `width` x `height` seen from `factor`
// times its larger side, in the picture's middle, white around it.
bool ShowsQuadrants(const QImage& shown, int width, int height, double factor) {
    const int side = shown.height(), cx = shown.width() / 2, cy = side / 2;
    const double scale = (side / 2.0) / (factor * std::max(width, height) * std::tan(3.1415 / 8.0));
    const int ix = int(width / 4.0 * scale), iy = int(height / 4.0 * scale);
    return PixelAt(shown, cx - ix, cy - iy) == kRed && PixelAt(shown, cx + ix, cy - iy) == kGreen &&
           PixelAt(shown, cx - ix, cy + iy) == kBlue && PixelAt(shown, cx + ix, cy + iy) == kYellow &&
           PixelAt(shown, 5, 5) == kWhite;
}

bool AllWhite(const QImage& shown) {
    for (int y = 0; y < shown.height(); y += 7)
        for (int x = 0; x < shown.width(); x += 7)
            if (!(PixelAt(shown, x, y) == kWhite)) return false;
    return true;
}

size_t FilesIn(const TempDir& dir) { return size_t(std::distance(std::filesystem::directory_iterator(dir.path()), {})); }

}  // namespace

class PreviewWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<frmHOD> OpenWindow() {
        auto w = std::make_unique<frmHOD>();
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get())) return nullptr;
        Control<TabControl>(*w, "tabPages")->setCurrentIndex(1);
        QApplication::processEvents();
        return w;
    }

private slots:
    void init() { ResetSettings(); }

    // A row of each format shows upright in the middle with white around it,
    // scaled to fit as every other (a small or a 128 x 128 texture too), from
    // a load that extracted nothing; "MIP Levels" shows its level count.
    void everyFormatShowsWithoutExtraction() {
        TempDir dir;
        TextureModel({{"data:ship/hull.dds[0]", "DXT5", 32, 16, 3},
                      {"data:ship/glow.tga[1]", "8888", 16, 8, 2},
                      {"data:ship/badge.dds[2]", "DXT1", 64, 64, 4},
                      {"data:ship/team.dds[3]", "DXT3", 128, 64, 5},
                      {"data:ship/paint.tga[4]", "8888", 128, 128, 1}})
            .WriteTo(dir / "ship.hod");
        auto w = OpenWindow();
        QVERIFY(w);
        Open(*w, dir / "ship.hod");
        QCOMPARE(Control<QTreeWidget>(*w, "lstTextures")->topLevelItemCount(), 5);

        struct Row {
            int row, width, height;
            double factor;
            const char* mipLevels;
        };
        for (const Row& r : {Row{0, 32, 16, 1.5, "3"}, Row{1, 16, 8, 1.5, "2"}, Row{2, 64, 64, 1.5, "4"},
                             Row{3, 128, 64, 1.5, "5"}, Row{4, 128, 128, 1.5, "1"}}) {
            ClickRow(*w, r.row);
            QCOMPARE(MipLevels(*w), QString(r.mipLevels));
            QVERIFY2(ShowsQuadrants(Shown(*w), r.width, r.height, r.factor), qPrintable(QString::number(r.row)));
            QVERIFY(!Control<QLabel>(*w, "lblTextureNote")->isVisible());
        }
        QCOMPARE(FilesIn(dir), size_t(1));  // nothing written
    }

    // The arrow keys move the picture with the selection; a new load empties
    // the picture and "MIP Levels".
    void keyboardSelectionAndNewLoads() {
        TempDir dir;
        TextureModel({{"data:s/a.dds[0]", "DXT5", 64, 64, 2}, {"data:s/b.dds[1]", "DXT1", 32, 16, 3}})
            .WriteTo(dir / "ship.hod");
        auto w = OpenWindow();
        QVERIFY(w);
        Open(*w, dir / "ship.hod");
        ClickRow(*w, 0);
        QCOMPARE(MipLevels(*w), QString("2"));
        const QImage first = Shown(*w);
        auto* list = Control<QTreeWidget>(*w, "lstTextures");
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down);
        QApplication::processEvents();
        QCOMPARE(list->currentItem(), list->topLevelItem(1));
        QCOMPARE(MipLevels(*w), QString("3"));
        QVERIFY(ShowsQuadrants(Shown(*w), 32, 16, 8));
        QVERIFY(Shown(*w) != first);
        QTest::keyClick(list, Qt::Key_Up);
        QApplication::processEvents();
        QCOMPARE(MipLevels(*w), QString("2"));

        Open(*w, dir / "ship.hod");
        QCOMPARE(MipLevels(*w), QString());
        QVERIFY(AllWhite(Shown(*w)));
        QVERIFY(!list->currentItem());
    }

    // A texture whose format the preview does not know: the picture is
    // empty, "MIP Levels" too, and the note beside it says why.
    void undrawableTextureSaysWhy() {
        TempDir dir;
        HodBuilder b;
        b.Start();
        QuadrantLmip(b, {"data:s/a.dds[0]", "DXT5", 64, 64, 2});
        b.Chunk("LMIP", [](HodBuilder& c) { c.Name("data:s/odd.dds[1]").Id("DXT2").Long(1).Long(8).Long(8).Zeros(64); });
        b.EndHVMD();
        b.WriteTo(dir / "ship.hod");
        auto w = OpenWindow();
        QVERIFY(w);
        Open(*w, dir / "ship.hod");
        ClickRow(*w, 0);
        ClickRow(*w, 1);
        QCOMPARE(MipLevels(*w), QString());
        QVERIFY(AllWhite(Shown(*w)));
        auto* note = Control<QLabel>(*w, "lblTextureNote");
        QVERIFY(note->isVisible());
        QCOMPARE(note->text(), QString("This texture cannot be drawn: the format DXT2 is not known."));
        ClickRow(*w, 0);
        QVERIFY(!note->isVisible());
        QCOMPARE(MipLevels(*w), QString("2"));
    }

    // "Save Current Texture": the texture shown goes to the output folder as
    // the combo box says, and the status bar names the file.
    void saveCurrentTexture() {
        TempDir dir;
        TextureModel({{"data:s/hull.dds[0]", "DXT3", 16, 16, 2}}).WriteTo(dir / "ship.hod");
        auto w = OpenWindow();
        QVERIFY(w);
        Open(*w, dir / "ship.hod");
        Control<QCheckBox>(*w, "chkSaveTexture")->setChecked(true);
        for (int index : {0, 1}) {
            Control<QComboBox>(*w, "cbxTextureFormat")->setCurrentIndex(index);
            ClickRow(*w, 0);
            const std::filesystem::path saved = dir / (index == 0 ? "hull[0].BMP" : "hull[0].DDS");
            QVERIFY2(std::filesystem::exists(saved), saved.string().c_str());
            QVERIFY2(w->StatusText().startsWith("Saved ") &&
                         w->StatusText().endsWith(QString::fromStdString(saved.filename().string())),
                     qPrintable(w->StatusText()));
        }
    }

    // A DXT5 row of a real model drawn from memory, its centre the texture's.
    void sampleRowShows() {
        TESSARY_REQUIRE_SAMPLES_QT();
        TempDir dir;
        std::filesystem::create_symlink(SamplesDir() / "hgn_monitor_ptrt.hod", dir / "hgn_monitor_ptrt.hod");
        auto w = OpenWindow();
        QVERIFY(w);
        Open(*w, dir / "hgn_monitor_ptrt.hod");
        auto* list = Control<QTreeWidget>(*w, "lstTextures");
        QVERIFY(list->topLevelItemCount() > 0);
        QCOMPARE(list->topLevelItem(0)->text(2), QString("DDS (DXT5)"));
        const LMIPRecord& record = w->Model()->textures.LMIP[0];
        ClickRow(*w, 0);
        QCOMPARE(MipLevels(*w), QString::number(record.nMIPLevels));
        QVERIFY(!AllWhite(Shown(*w)));
        QCOMPARE(FilesIn(dir), size_t(1));
    }

    // File > Exit releases the texture preview: its picture goes.
    void exitReleasesThePreviews() {
        auto w = OpenWindow();
        QVERIFY(w);
        QPointer<preview::TexturePicture> texture =
            Control<QWidget>(*w, "picTexture")->findChild<preview::TexturePicture*>();
        QVERIFY(texture);
        Control<QAction>(*w, "mnuFileExit")->trigger();
        QVERIFY(!texture);
    }
};

#else

// Built without the window: nothing to test here.
class PreviewWindowTest : public QObject {
    Q_OBJECT
private slots:
    void noWindow() { QSKIP("built without the window"); }
};

#endif

QTEST_MAIN(PreviewWindowTest)
#include "test_preview_window.moc"
