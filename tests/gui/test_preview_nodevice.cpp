// Where no OpenGL can be had (the X server's GL integration switched off), no
// preview device is created: the start-up reports it instead of crashing.
// Run under an X server (xvfb-run -a).

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include "preview/TexturePreview.h"

#ifdef TESSARY_WITH_WINDOW
#include "ui/frmHOD.h"
#endif

using namespace tessary::preview;

class PreviewNoDeviceTest : public QObject {
    Q_OBJECT

private slots:
    void noDeviceWithoutOpenGL() {
        QWidget picTexture, picMesh;
        picTexture.resize(467, 467);
        picMesh.resize(467, 467);
        Previews previews;
        QVERIFY(!previews.InitD3D(&picTexture));
        QVERIFY(!previews.InitD3DMesh(&picMesh));
        QVERIFY(!previews.TextureDevice());
        QVERIFY(!previews.MeshDevice());
        // A click without a device does nothing; the release is harmless.
        QVERIFY(!previews.lstTextures_Click(TextureClick{}, tessary::TextureTables{}).drawn);
        previews.Cleanup();
    }

#ifdef TESSARY_WITH_WINDOW
    // The window says so with an OK button and the program's name as title,
    // and does not start.
    void windowReportsTheTextureDevice() {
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
