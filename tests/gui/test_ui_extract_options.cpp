// The window's options for the whole-model export and the texture files:
// "Extract glTF", the "Texture Files" box, "all" in "LoD to Extract", and
// what "Extract" writes with them.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "tests/gui/GuiSupport.h"
#include "tests/test_textures_fixtures.h"

using namespace tessary;
using namespace tessary::test;

// Drives the main window's controls by object name and checks two results: the LoadOptions that
// Options() builds from them, and the files an extraction leaves on disk. The first tests need no
// model, since Options() is read straight from a window that was never shown. The last one builds
// a small HOD in a temporary folder, opens it, sets the controls and only then extracts. Each test
// makes its own window, after init() has run.
class TestExtractOptions : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs this before each test function and each data row, so no row starts from options
    // an earlier window kept.
    void init() { ResetSettings(); }

    void startUncheckedWithDdsFiles() {
        frmHOD w;
        QVERIFY(!Control<QCheckBox>(w, "chkExtractGltf")->isChecked());
        QCOMPARE(Control<QCheckBox>(w, "chkExtractGltf")->text(), QString("Extract glTF"));
        auto* files = Control<QComboBox>(w, "cbxTextureFiles");
        QCOMPARE(files->count(), 3);
        QCOMPARE(files->currentText(), QString("DDS/TGA"));
        const LoadOptions o = w.Options();
        QVERIFY(!o.extractGltf);
        QVERIFY(!o.allLevels);
        QVERIFY(o.textureFormat == TextureFileFormat::Dds);
    }

    void optionsFollowTheControls_data() {
        QTest::addColumn<int>("files");
        QTest::addColumn<QString>("lod");
        // The enum is carried as an int, which QtTest can store and print without registering a
        // metatype.
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("allLevels");
        QTest::addColumn<QString>("lodText");
        QTest::newRow("png, level 1") << 1 << "1" << int(TextureFileFormat::Png) << false << "1";
        QTest::newRow("both, every level") << 2 << "all" << int(TextureFileFormat::Both) << true << "0";
        // Blanks and case must not matter: " ALL " sets allLevels, and lodText becomes "0" rather
        // than the typed word.
        QTest::newRow("dds, every level typed with blanks") << 0 << " ALL " << int(TextureFileFormat::Dds) << true << "0";
    }

    void optionsFollowTheControls() {
        QFETCH(int, files);
        QFETCH(QString, lod);
        QFETCH(int, format);
        QFETCH(bool, allLevels);
        QFETCH(QString, lodText);
        frmHOD w;
        Control<QCheckBox>(w, "chkExtractGltf")->setChecked(true);
        Control<QComboBox>(w, "cbxTextureFiles")->setCurrentIndex(files);
        Control<QLineEdit>(w, "txtLoD")->setText(lod);
        const LoadOptions o = w.Options();
        QVERIFY(o.extractGltf);
        QCOMPARE(int(o.textureFormat), format);
        QCOMPARE(o.allLevels, allLevels);
        QCOMPARE(QString::fromStdString(o.lodText), lodText);
    }

    // "Extract" writes the .glb beside the HOD file, and the textures as PNG.
    void extractWritesTheGltfFileAndThePngTextures() {
        HodBuilder b;
        b.Start("Frigate");
        AddSTAT(b, "hw2Shader", "ship", {{5, 4, 0, "$diffuse"}});
        AddSmallDXT5(b, "x/Hull.psd[1]");
        EndModel(b);
        QTemporaryDir dir;
        const QString path = WriteFixture(b, dir, "ship.hod");
        frmHOD w;
        w.show();
        Open(w, path);
        // Opening with the box unticked must write no .glb, so the one found below comes from a
        // later step.
        QVERIFY(!QFileInfo::exists(dir.filePath("ship.glb")));
        Control<QCheckBox>(w, "chkExtractGltf")->setChecked(true);
        Control<QCheckBox>(w, "chkExtractTextures")->setChecked(true);
        Control<QComboBox>(w, "cbxTextureFiles")->setCurrentIndex(1);
        Extract(w);
        QVERIFY(QFileInfo::exists(dir.filePath("ship.glb")));
        // The name drops the folder and ".psd" but keeps the index: "x/Hull.psd[1]" gives
        // "Hull[1].png".
        QVERIFY(QFileInfo::exists(dir.filePath("Hull[1].png")));
        QVERIFY(!QFileInfo::exists(dir.filePath("Hull[1].DDS")));
        QVERIFY(LogLines(w).filter(QRegularExpression("^glTF: wrote ship\\.glb \\(")).size() == 1);
    }
};

QTEST_MAIN(TestExtractOptions)
#include "test_ui_extract_options.moc"
