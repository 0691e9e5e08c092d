// Where no OpenGL can be had (the X server's GL integration switched off),
// the texture preview needs none: it draws a texture all the same; the
// window, whose model preview needs OpenGL, reports it instead of crashing.
// Run under an X server (xvfb-run -a).

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include "preview/TexturePreview.h"
#include "tests/TestSupport.h"
#include "tests/gui/test_preview_support.h"

#ifdef TESSARY_WITH_WINDOW
#include "ui/frmHOD.h"
#endif

using namespace tessary;
using namespace tessary::preview;
using namespace tessary::test;

class PreviewNoDeviceTest : public QObject {
    Q_OBJECT

private slots:
    void textureIsDrawnWithoutOpenGL() {
        QWidget picTexture;
        picTexture.resize(467, 467);
        Previews previews;
        previews.Init(&picTexture);
        const auto model = LoadModel(TextureModel({{"data:t/tex.dds[0]", "DXT5", 64, 64}}));
        TextureClick click;
        click.selected = true;
        click.rowPosition = 1;
        QVERIFY(previews.lstTextures_Click(click, model->textures).drawn);
        const QImage picture = previews.Picture();
        QVERIFY(PixelAt(picture, 467 / 2 - 30, 467 / 2 - 30) == kRed);
        QVERIFY(PixelAt(picture, 467 / 2 + 30, 467 / 2 + 30) == kYellow);
        QVERIFY(PixelAt(picture, 2, 2) == kWhite);
        previews.Cleanup();
    }

#ifdef TESSARY_WITH_WINDOW
    // The window says so with an OK button and the program's name as title,
    // and does not start.
    void windowReportsIt() {
        QString text, title;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            text = box->text();
            title = box->windowTitle();
            box->button(QMessageBox::Ok)->click();
        });
        frmHOD window;
        QCOMPARE(text, QString("Unable to CreateDevice for texture preview"));
        QCOMPARE(title, QString("Tessary"));
        QVERIFY(!window.Started());
    }
#endif
};

int main(int argc, char** argv) {
    // Set before the application connects to the display.
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    QApplication app(argc, argv);
    PreviewNoDeviceTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_preview_nodevice.moc"
