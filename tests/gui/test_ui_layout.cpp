// The window's layout: at its original size every control stands where the
// original layout placed it; larger, the log, the tree, the lists and the
// two pictures take the room, and nothing is cut off; back at the original
// size it is as it was; it does not get smaller than that.

#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QTreeWidget>
#include <QtTest>

#include "preview/TexturePreview.h"
#include "tests/gui/GuiSupport.h"
#include "tests/gui/test_preview_support.h"
#include "ui/TabControl.h"

using namespace tessary::test;

namespace {

const char* const kControls[] = {"frOptions", "frHierarchy", "tvwHOD",    "tabPages",     "lstMeshes", "picMesh",
                                 "lstTextures", "picTexture", "txtDebug", "prgBar",     "barStatus",
                                 "cbxTextureFormat", "chkSaveTexture"};

// Each control's place in the client area, on the page that shows it.
std::map<QString, QRect> Places(frmHOD& w) {
    std::map<QString, QRect> places;
    auto* tabs = Control<TabControl>(w, "tabPages");
    const int page = tabs->currentIndex();
    for (int p = 0; p < 3; ++p) {
        tabs->setCurrentIndex(p);
        QApplication::processEvents();
        for (const char* name : kControls) {
            auto* c = Control<QWidget>(w, name);
            if (c->isVisible()) places[name] = QRect(c->mapTo(w.centralWidget(), QPoint(0, 0)), c->size());
        }
    }
    tabs->setCurrentIndex(page);
    return places;
}

// No named control of the window reaches out of its parent, or out of the
// client area; the format box alone reaches one pixel up into the list's
// frame, as in the original layout.
void ExpectNothingCutOff(frmHOD& w) {
    auto* tabs = Control<TabControl>(w, "tabPages");
    for (int p = 0; p < 3; ++p) {
        tabs->setCurrentIndex(p);
        QApplication::processEvents();
        const QRect client = w.centralWidget()->rect();
        for (QWidget* c : w.centralWidget()->findChildren<QWidget*>()) {
            if (!c->isVisible() || c->objectName().isEmpty() || c->objectName().startsWith("qt_")) continue;
            QRect inParent = c->geometry();
            if (c->objectName() == "cbxTextureFormat") inParent.adjust(0, 1, 0, 0);
            QVERIFY2(c->parentWidget()->rect().contains(inParent),
                     qPrintable(c->objectName() + " leaves " + c->parentWidget()->objectName()));
            QVERIFY2(client.contains(QRect(c->mapTo(w.centralWidget(), QPoint(0, 0)), c->size()).adjusted(0, 1, 0, 0)),
                     qPrintable(c->objectName() + " leaves the window"));
        }
    }
}

QImage Shown(const frmHOD& w) {
    auto* view = Control<QWidget>(w, "picTexture")->findChild<tessary::preview::TexturePicture*>();
    return view ? view->grab().toImage() : QImage();
}

}  // namespace

class TestLayout : public QObject {
    Q_OBJECT

private slots:
    void init() { ResetSettings(); }

    void growsWithTheWindowAndComesBack() {
        QTemporaryDir dir;
        const QString path = WriteFixture(TextureModel({{"data:s/hull.dds[0]", "DXT5", 64, 32, 2}}), dir);
        frmHOD w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w, 30000));
        Open(w, path);
        auto* tabs = Control<TabControl>(w, "tabPages");
        tabs->setCurrentIndex(1);
        Control<QTreeWidget>(w, "lstTextures")->setCurrentItem(Control<QTreeWidget>(w, "lstTextures")->topLevelItem(0));
        const QSize original = w.size();
        QCOMPARE(w.centralWidget()->size(), QSize(818, 665));
        const std::map<QString, QRect> before = Places(w);
        QCOMPARE(before.at("txtDebug"), QRect(328, 32, 473, 585));
        QCOMPARE(before.at("picTexture"), QRect(328, 152, 467, 467));
        QCOMPARE(before.at("tvwHOD"), QRect(16, 168, 289, 417));
        QCOMPARE(before.at("barStatus"), QRect(0, 648, 818, 17));
        ExpectNothingCutOff(w);

        w.resize(1600, 1200);
        QTRY_COMPARE(w.size(), QSize(1600, 1200));
        const std::map<QString, QRect> grown = Places(w);
        for (const char* name : {"txtDebug", "tvwHOD", "picTexture", "picMesh", "lstTextures", "lstMeshes"}) {
            QVERIFY2(grown.at(name).height() > before.at(name).height(), name);
            if (QString(name) != "tvwHOD") QVERIFY2(grown.at(name).width() > before.at(name).width() + 700, name);
        }
        QVERIFY(grown.at("picTexture").height() > 800);
        // The options keep their size; the status bar stays along the bottom.
        QCOMPARE(grown.at("frOptions"), before.at("frOptions"));
        const QRect client = w.centralWidget()->rect();
        QCOMPARE(grown.at("barStatus").bottom(), client.bottom());
        QCOMPARE(grown.at("barStatus").width(), client.width());
        QCOMPARE(grown.at("prgBar").width(), client.width());
        ExpectNothingCutOff(w);
        // The texture is drawn at the picture's new size, in its middle.
        tabs->setCurrentIndex(1);
        QApplication::processEvents();
        const QImage shown = Shown(w);
        QCOMPARE(shown.size(), grown.at("picTexture").size());
        QVERIFY(PixelAt(shown, shown.width() / 2 - 3, shown.height() / 2 - 3) == kRed);
        QVERIFY(PixelAt(shown, shown.width() / 2 + 3, shown.height() / 2 + 3) == kYellow);
        QVERIFY(PixelAt(shown, 4, 4) == kWhite);

        w.resize(original);
        QTRY_COMPARE(w.size(), original);
        QCOMPARE(Places(w), before);
        QCOMPARE(Shown(w).size(), QSize(467, 467));
        // It does not get smaller than the original size.
        w.resize(500, 400);
        QApplication::processEvents();
        QVERIFY(w.width() >= original.width() && w.height() >= original.height());
    }

    // The message above the tabs takes its room from the pages, not from the
    // status bar.
    void messageStripFitsAtTheOriginalSize() {
        QTemporaryDir dir;
        HodBuilder notHod;
        notHod.Zeros(64);
        frmHOD w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w, 30000));
        Open(w, WriteFixture(notHod, dir));
        QVERIFY(Control<QWidget>(w, "msgStrip")->isVisible());
        QCOMPARE(w.centralWidget()->size(), QSize(818, 665));
        ExpectNothingCutOff(w);
        QCOMPARE(Control<QStatusBar>(w, "barStatus")->geometry(), QRect(0, 648, 818, 17));
    }
};

QTEST_MAIN(TestLayout)
#include "test_ui_layout.moc"
