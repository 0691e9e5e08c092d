// The texture preview in the main window: a click on a texture row after a
// load with "Extract Textures" on shows the texture in "picTexture" and its
// mip levels beside "MIP Levels", saves it when "Save Current Texture" is
// ticked, and changes nothing when the row's file is missing.
// Run under an X server (xvfb-run -a).

#include <QtTest>

#ifdef TESSARY_WITH_WINDOW

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>
#include <cmath>

#include "preview/D3D8.h"
#include "tests/TestSupport.h"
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
    auto* view = Control<QWidget>(w, "picTexture")->findChild<d3d::PresentView*>();
    return view ? view->grabFramebuffer() : QImage();
}

// Clicks the row as the user does.
void ClickRow(frmHOD& w, int row) {
    auto* list = Control<QTreeWidget>(w, "lstTextures");
    QTreeWidgetItem* item = list->topLevelItem(row);
    QVERIFY(item);
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    QApplication::processEvents();
}

// The sample's model opened from a folder of its own, so that the files
// the extraction writes land there and not beside the sample.
std::filesystem::path LinkSample(const TempDir& dir, const char* name) {
    const std::filesystem::path link = dir / name;
    std::filesystem::create_symlink(SamplesDir() / name, link);
    return link;
}

}  // namespace

class PreviewWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<frmHOD> OpenWindow(bool extractTextures) {
        auto w = std::make_unique<frmHOD>();
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get())) return nullptr;
        Control<TabControl>(*w, "SSTab1")->setCurrentIndex(1);
        Control<QCheckBox>(*w, "chkExtractTextures")->setChecked(extractTextures);
        QApplication::processEvents();
        return w;
    }

private slots:
    // A DXT5 and an 8888 row: each shows upright in the middle with white
    // around it, and "MIP Levels" shows its level count.
    void builtModelRowsShow() {
        TempDir dir;
        TwoTextureModel().WriteTo(dir / "ship.hod");
        auto w = OpenWindow(true);
        QVERIFY(w);
        w->OpenFile(QString::fromStdString((dir / "ship.hod").string()));
        QCOMPARE(Control<QTreeWidget>(*w, "lstTextures")->topLevelItemCount(), 2);

        struct Row {
            int row, width, height;
            const char* mipLevels;
        };
        for (const Row& r : {Row{0, 32, 16, "3"}, Row{1, 16, 8, "2"}}) {
            ClickRow(*w, r.row);
            QCOMPARE(Control<QLineEdit>(*w, "txtTextureMIPLevels")->text(), QString(r.mipLevels));
            const QImage shown = Shown(*w);
            const int side = shown.width(), c = side / 2;
            QCOMPARE(shown.height(), side);
            // Seen from 8 x the width, half the width is this many pixels.
            const double scale = (side / 2.0) / (8.0 * r.width * std::tan(3.1415 / 8.0));
            const int ix = int(r.width / 4.0 * scale), iy = int(r.height / 4.0 * scale);
            QVERIFY(PixelAt(shown, c - ix, c - iy) == kRed);
            QVERIFY(PixelAt(shown, c + ix, c - iy) == kGreen);
            QVERIFY(PixelAt(shown, c - ix, c + iy) == kBlue);
            QVERIFY(PixelAt(shown, c + ix, c + iy) == kYellow);
            QVERIFY(PixelAt(shown, 5, 5) == kWhite);
        }
    }

    // A DXT5 row of a real model, then its saves as bitmap and DDS, which
    // ImageMagick decodes to the pixels the extracted file holds.
    void sampleRowShowsAndSaves() {
        TESSARY_REQUIRE_SAMPLES_QT();
        TempDir dir;
        const std::filesystem::path hod = LinkSample(dir, "hgn_monitor_ptrt.hod");
        auto w = OpenWindow(true);
        QVERIFY(w);
        w->OpenFile(QString::fromStdString(hod.string()));
        auto* list = Control<QTreeWidget>(*w, "lstTextures");
        QVERIFY(list->topLevelItemCount() > 0);
        QCOMPARE(list->topLevelItem(0)->text(2), QString("DDS (DXT5)"));
        const std::string name = list->topLevelItem(0)->text(0).toStdString();
        const LMIPRecord& record = w->Model()->textures.LMIP[0];

        ClickRow(*w, 0);
        QCOMPARE(Control<QLineEdit>(*w, "txtTextureMIPLevels")->text(), QString::number(record.nMIPLevels));
        const std::vector<uint8_t> extracted = DecodeWithImageMagick(dir / (name + ".DDS"));
        QVERIFY(!extracted.empty());
        // The centre of the picture shows a texel from around the texture's centre.
        const QImage shown = Shown(*w);
        const Colour centre = PixelAt(shown, shown.width() / 2, shown.height() / 2);
        const int tw = record.MIP[0].nWidth, th = record.MIP[0].nHeight;
        bool found = false;
        for (int y : {th / 2 - 1, th / 2})
            for (int x : {tw / 2 - 1, tw / 2}) {
                const uint8_t* p = extracted.data() + (size_t(y) * size_t(tw) + size_t(x)) * 4;
                found = found || (Colour{p[0], p[1], p[2], 255} == centre);
            }
        QVERIFY(found);

        Control<QCheckBox>(*w, "chkSaveTexture")->setChecked(true);
        for (int index : {0, 1}) {
            Control<QComboBox>(*w, "cbxTextureFormat")->setCurrentIndex(index);
            ClickRow(*w, 0);
            const std::vector<uint8_t> saved = DecodeWithImageMagick(dir / (name + (index == 0 ? ".BMP" : ".DDS")));
            QVERIFY2(saved == extracted, index == 0 ? "bitmap" : "DDS");
        }
    }

    // Without "Extract Textures" and with no earlier files, a click changes
    // nothing: the picture and "MIP Levels" stay as they were.
    void rowWithoutItsFileChangesNothing() {
        TempDir dir;
        TwoTextureModel().WriteTo(dir / "ship.hod");
        auto w = OpenWindow(false);
        QVERIFY(w);
        w->OpenFile(QString::fromStdString((dir / "ship.hod").string()));
        const QImage before = Shown(*w);
        ClickRow(*w, 0);
        ClickRow(*w, 1);
        QCOMPARE(Control<QLineEdit>(*w, "txtTextureMIPLevels")->text(), QString());
        QCOMPARE(Shown(*w), before);
        QCOMPARE(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    }

    // File > Exit releases the previews: the device windows go.
    void exitReleasesThePreviews() {
        auto w = OpenWindow(false);
        QVERIFY(w);
        QPointer<d3d::PresentView> texture = Control<QWidget>(*w, "picTexture")->findChild<d3d::PresentView*>();
        QPointer<d3d::PresentView> mesh = Control<QWidget>(*w, "picMesh")->findChild<d3d::PresentView*>();
        QVERIFY(texture && mesh);
        Control<QAction>(*w, "mnuFileExit")->trigger();
        QVERIFY(!texture);
        QVERIFY(!mesh);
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
