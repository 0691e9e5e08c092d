// The load on a thread of its own: the window answers while a large file
// loads, the progress bar shows the bytes walked, Cancel and Esc end a load
// between chunks (what was read and written so far stays whole), and a window
// closed during a load lets it end. The long loads are of a built file of
// many meshes, each exported where its chunk stands, held part of the way
// through until the test has acted (HoldLoad).

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "tests/gui/GuiSupport.h"
#include "tests/gui/test_preview_support.h"

using namespace tessary::test;

namespace {

constexpr int kMeshes = 200;
constexpr int kVertices = 300;  // a triangle list of 100 triangles

// A ship of `count` meshes of one level each, every one exported where its
// chunk stands: a long load whose files are written chunk by chunk.
HodBuilder ManyMeshes(int count) {
    HodBuilder b;
    b.Start("Big");
    b.Typed("NRML", "STAT", [](HodBuilder& c) {
        c.Long(0).Name("Hull").Name("ship").Long(1);
        c.Long(5).Long(4).Long(0).Name("$diffuse");
    });
    QuadrantLmip(b, {"data:big/hull.dds[0]", "DXT5", 16, 16});
    for (int i = 0; i < count; ++i) {
        b.Typed("NRML", "MULT", [&](HodBuilder& c) {
            c.LongBE(0).Name("mult").Name("Mesh" + std::to_string(i)).Long(1);
            c.Typed("NRML", "BMSH", [](HodBuilder& m) {
                m.LongBE(0).Long(0).Long(1);        // nBMSHLength, nLoD, texture groups
                m.Long(0).Long(0x1B).Long(kVertices);  // nTexture, format, vertices
                for (int v = 0; v < kVertices; ++v) m.Floats({float(v), float(v % 7), 0, 1, 0, 0, 1, 0, 0.5f, 0.5f});
                m.Short(1).Short(0x202).Short(0).Long(kVertices);  // one triangle list of every vertex
                for (int v = 0; v < kVertices; ++v) m.Short(int16_t(v));
            });
        });
    }
    b.EndHVMD();
    Dtrm(b, 1, [](HodBuilder& h) { Joint(h, "Root", ""); });
    Info(b, "Owner");
    return b;
}

// Every file in `dir` but the HOD file is an export with all its lines: an
// OBJ file with every vertex and face of its mesh, its MTL file.
void ExpectWholeExports(const QDir& dir, int* objFiles) {
    *objFiles = 0;
    for (const QFileInfo& f : dir.entryInfoList(QDir::Files | QDir::Hidden)) {
        if (f.suffix() == "hod" || f.suffix() == "DDS") continue;
        QFile file(f.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY2(text.endsWith('\n'), qPrintable(f.fileName()));
        if (f.suffix() == "mtl") {
            QVERIFY2(text.contains("newmtl "), qPrintable(f.fileName()));
            continue;
        }
        QVERIFY2(f.suffix() == "obj", qPrintable(f.fileName()));
        QCOMPARE(text.count("\nv "), kVertices);
        QCOMPARE(text.count("\nf "), kVertices / 3);
        ++*objFiles;
    }
}

}  // namespace

class TestLoad : public QObject {
    Q_OBJECT

private slots:
    void init() { ResetSettings(); }

    // With every option on, the largest sample loads while a timer's events
    // keep coming: the load does not hold the window's thread. (How long the
    // events wait at most is a figure of tessary_ui_bench.)
    void windowAnswersWhileALargeSampleLoads() {
        const QString sample = SamplePath("hgn_plasma_inhibitor.hod");
        TESSARY_REQUIRE_SAMPLE(sample);
        QTemporaryDir dir;
        const QString path = dir.filePath("hgn_plasma_inhibitor.hod");
        QVERIFY(QFile::link(sample, path));
        frmHOD w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w, 30000));
        for (const char* name : {"chkExtractObjects", "chkExtractTextures", "chkShowHierarchy"})
            Control<QCheckBox>(w, name)->setChecked(true);
        Control<QAction>(w, "mnuOptionsDebugToFile")->setChecked(true);

        int ticks = 0;
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(2);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (w.IsLoading()) ++ticks;
        });
        timer.start();
        w.OpenFile(path);
        QVERIFY(w.WaitForLoad(120000));
        timer.stop();
        QCOMPARE(LogLines(w).last(), QString("EOF"));
        QVERIFY2(ticks >= 1, "no timer event came while the load ran");
    }

    // Cancel ends a long load between chunks: the status and the strip say
    // so, the model keeps what was read, every texture written is whole.
    void cancelEndsALoadCleanly_data() {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("Cancel") << false;
        QTest::newRow("Esc") << true;
    }
    void cancelEndsALoadCleanly() {
        QFETCH(bool, byEscape);
        QTemporaryDir dir;
        const QString path = WriteFixture(ManyMeshes(kMeshes), dir, "big.hod");
        // Held a quarter of the way through, the first meshes in.
        HoldLoad hold(QFileInfo(path).size() / 4);
        frmHOD w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w, 30000));
        Control<QCheckBox>(w, "chkExtractObjects")->setChecked(true);
        QSignalSpy finished(&w, &frmHOD::loadFinished);
        // The progress bar counts the bytes walked, up through the file.
        auto* progress = Control<QProgressBar>(w, "prgBar");
        QList<int> values;
        QObject::connect(progress, &QProgressBar::valueChanged, [&](int v) { values << v; });
        w.OpenFile(path);
        QTRY_VERIFY_WITH_TIMEOUT(hold.Held(), 60000);
        // The log shows the meshes read so far; the lists wait for the model.
        QTRY_VERIFY(LogLines(w).contains("Num BMSH=1"));
        QCOMPARE(Control<QTreeWidget>(w, "lstMeshes")->topLevelItemCount(), 0);
        QVERIFY(w.IsLoading());
        QCOMPARE(qint64(progress->maximum()), QFileInfo(path).size());
        QTRY_VERIFY(progress->value() > 0);
        QVERIFY(progress->value() < progress->maximum());
        QVERIFY(std::is_sorted(values.begin(), values.end()));
        auto* cancel = Control<QPushButton>(w, "cmdCancel");
        QVERIFY(cancel->isVisible());
        if (byEscape) {
            w.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&w, 30000));
            QTest::keyClick(&w, Qt::Key_Escape);
        }
        else
            QTest::mouseClick(cancel, Qt::LeftButton);
        QVERIFY(w.WaitForLoad(20000));
        QCOMPARE(finished.count(), 1);

        const tessary::LoadOutcome* outcome = w.LastOutcome();
        QVERIFY(outcome);
        QCOMPARE(outcome->end, tessary::LoadEnd::Cancelled);
        QVERIFY2(w.StatusText().contains("cancelled at offset "), qPrintable(w.StatusText()));
        QVERIFY(Control<QLabel>(w, "lblMessage")->text().startsWith("Cancelled at offset "));
        QVERIFY(LogLines(w).last().startsWith("cancelled at offset "));
        QVERIFY(!cancel->isVisible());
        QVERIFY(Control<QPushButton>(w, "cmdExtract")->isEnabled());
        // The model holds the meshes read, each whole; every one has its files.
        const auto& meshes = w.Model()->meshes.MULT;
        QVERIFY(!meshes.empty());
        QVERIFY(meshes.size() < size_t(kMeshes));
        int objFiles = 0;
        ExpectWholeExports(QDir(dir.path()), &objFiles);
        QCOMPARE(size_t(objFiles), meshes.size());
        QCOMPARE(outcome->written.size(), 2 * meshes.size());
        QCOMPARE(Rows(w, "lstMeshes").size(), int(meshes.size()));
    }

    // A window closed while a load writes its files: the load ends before
    // the window goes, and the files it wrote are whole.
    void closingDuringALoadEndsIt() {
        QTemporaryDir dir;
        const QString path = WriteFixture(ManyMeshes(kMeshes), dir, "big.hod");
        HoldLoad hold(QFileInfo(path).size() / 4);
        {
            frmHOD w;
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w, 30000));
            Control<QCheckBox>(w, "chkExtractObjects")->setChecked(true);
            w.OpenFile(path);
            QTRY_VERIFY_WITH_TIMEOUT(hold.Held(), 60000);
            QVERIFY(w.IsLoading());
            w.close();
            QVERIFY(!w.IsLoading());
        }
        int objFiles = 0;
        ExpectWholeExports(QDir(dir.path()), &objFiles);
        QVERIFY(objFiles > 0 && objFiles < kMeshes);
    }
};

QTEST_MAIN(TestLoad)
#include "test_ui_load.moc"
