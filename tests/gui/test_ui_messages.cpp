// Plain words first: a load that failed, stopped early or read no ship says
// so in one sentence above the tabs, with the technical report under it; the
// log shows its last line; bytes the log box cannot show are escapes.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSettings>
#include <QTextBlock>
#include <QtTest>

#include "tests/gui/GuiSupport.h"
#include "tests/gui/ShipFixtures.h"
#include "tests/test_core_fixtures.h"
#include "tests/test_structure_fixtures.h"

using namespace tessary::test;

namespace {

// A BURN chunk that ends after its name and parent: its reader fails where
// the chunk ends, reading the point count.
int64_t ShortBurn(HodBuilder& d) {
    d.Chunk("BURN", [](HodBuilder& c) { c.Name("Flame").Name("Root"); });
    return static_cast<int64_t>(d.Size());
}

QString Message(const frmHOD& w) {
    return Control<QWidget>(w, "msgStrip")->isVisible() ? Control<QLabel>(w, "lblMessage")->text() : QString();
}

QString Report(const frmHOD& w) { return Control<QLabel>(w, "lblMessageReport")->text(); }

}  // namespace

class TestMessages : public QObject {
    Q_OBJECT

private slots:
    void init() { ResetSettings(); }

    void eachEndSaysWhatHappened_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("sentence");
        auto row = [](const char* name, const HodBuilder& b, const QString& sentence) {
            QTest::newRow(name) << QByteArray(reinterpret_cast<const char*>(b.Bytes().data()), qsizetype(b.Size()))
                                << sentence;
        };
        row("a ship read to its end", SmallModel(), "");
        HodBuilder zeros;
        zeros.Zeros(5000);
        row("5,000 zero bytes", zeros, "Not a HOD file.");
        row("a background", Background(), "A background model: the Preview page shows it from inside.");
        row("the lights of a background", BackgroundLights(),
            "The lights of a background model: they are shown in the log only.");
        HodBuilder cut = SmallModel();
        cut.MutableBytes().resize(cut.Size() - 8);
        row("cut inside the owner chunk", cut, "The file ends inside the owner chunk: 8 bytes are missing.");
        HodBuilder noOwner;
        noOwner.Start().EndHVMD();
        Dtrm(noOwner, 1, [](HodBuilder& h) { Joint(h, "Root", ""); });
        row("no owner chunk", noOwner, "");  // the owner chunk is optional: every byte is read
        HodBuilder halfHeader = noOwner;
        halfHeader.Id("FORM").Short(0);
        row("cut inside a chunk's header", halfHeader, "The file ends inside a chunk's header.");
        int64_t at = 0;
        const HodBuilder oneFails = SmallModel([&](HodBuilder& d) { at = ShortBurn(d); });
        row("a chunk its reader cannot read", oneFails,
            QString("Part of the file could not be read: the joint hierarchy at offset %1.").arg(at));
        const HodBuilder twoFail = SmallModel([&](HodBuilder& d) {
            at = ShortBurn(d);
            ShortBurn(d);
        });
        row("two chunks their readers cannot read", twoFail,
            QString("Part of the file could not be read: the joint hierarchy at offset %1. 2 chunks failed in all.")
                .arg(at));
        HodBuilder after = SmallModel();
        after.Byte(0);
        row("a byte after the last chunk", after, "1 byte after the last chunk was not read.");
    }
    void eachEndSaysWhatHappened() {
        QFETCH(QByteArray, file);
        QFETCH(QString, sentence);
        QTemporaryDir dir;
        const QString path = dir.filePath("model.hod");
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
        out.close();
        frmHOD w;
        w.show();
        Open(w, path);
        QCOMPARE(Message(w), sentence);
        const tessary::LoadOutcome* outcome = w.LastOutcome();
        QVERIFY(outcome);
        if (!sentence.isEmpty()) QCOMPARE(Report(w), QString::fromStdString(outcome->Summary()));
        // The strip goes with the next load that reads a ship to its end.
        Open(w, WriteFixture(SmallModel(), dir, "ship.hod"));
        QCOMPARE(Message(w), QString());
    }

    void realFilesSayWhatHappened_data() {
        QTest::addColumn<QString>("sample");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("a ship") << "hgn_artillerysentinel.hod" << "";
        QTest::newRow("a background") << "black.hod" << "A background model: the Preview page shows it from inside.";
        QTest::newRow("its lights") << "more/black_light.hod"
                                    << "The lights of a background model: they are shown in the log only.";
        QTest::newRow("cut in the owner chunk") << "more/vgr_cruse.hod"
                                                << "The file ends inside the owner chunk: 8 bytes are missing.";
        QTest::newRow("a byte after it") << "more/hgn_cf_rapid1.hod" << "1 byte after the last chunk was not read.";
    }
    void realFilesSayWhatHappened() {
        QFETCH(QString, sample);
        QFETCH(QString, sentence);
        const QString path = SamplePath(qPrintable(sample));
        TESSARY_REQUIRE_SAMPLE(path);
        frmHOD w;
        w.show();
        Open(w, path);
        QCOMPARE(Message(w), sentence);
    }

    // The files that never became a load: none given, one that is not
    // there, a number box that holds no number (nothing is read or written,
    // and the box gets the focus).
    void loadsThatCouldNotStart() {
        QTemporaryDir dir;
        frmHOD w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w, 30000));
        Extract(w);
        QCOMPARE(Message(w), QString("No HOD file is open: open one with File > Open, or drop one here."));
        Open(w, dir.filePath("missing.hod"));
        QCOMPARE(Message(w), QString("The file could not be opened."));
        QVERIFY2(Report(w).contains("cannot open"), qPrintable(Report(w)));

        const QString path = WriteFixture(SmallModel(), dir, "ship.hod");
        Open(w, path);
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w, 30000));
        Control<QCheckBox>(w, "chkExtractObjects")->setChecked(true);
        auto* startWith = Control<QLineEdit>(w, "txtStartWith");
        startWith->setText("one");
        const QStringList log = LogLines(w);
        Extract(w);
        QCOMPARE(Message(w), QString::fromUtf8("The \u201CStart With\u201D box holds \u201Cone\u201D, which is not a "
                                               "number: nothing was read or written."));
        QCOMPARE(Report(w), QString("\"Start With\" text \"one\" is not a number"));
        QVERIFY(startWith->hasFocus());
        QCOMPARE(LogLines(w), log);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({"ship.hod"}));
    }

    // An export that cannot be written: the output folder is under a file.
    void aFileThatCannotBeWritten() {
        QTemporaryDir dir;
        QFile blocker(dir.filePath("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QSettings().setValue("files/outputFolder", dir.filePath("blocker/out"));
        const QString path = WriteFixture(TexturedShip(), dir, "ship.hod");
        frmHOD w;
        w.show();
        Control<QCheckBox>(w, "chkExtractObjects")->setChecked(true);
        Open(w, path);
        QVERIFY2(Message(w).startsWith("A file could not be written at offset "), qPrintable(Message(w) + " / " + Report(w) + " / " + w.StatusText()));
        QVERIFY(Report(w).contains("cannot create"));
    }

    // After a failure the log shows its last line, the one that says what
    // went wrong, however long the log.
    void theLogShowsItsLastLine() {
        QTemporaryDir dir;
        const QString path = WriteFixture(SmallModel([](HodBuilder& d) {
                                              for (int i = 0; i < 300; ++i) d.Chunk("XTRA", [](HodBuilder& x) { x.Long(1); });
                                              ShortBurn(d);
                                          }),
                                          dir);
        frmHOD w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w, 30000));
        Open(w, path);
        auto* log = Control<QPlainTextEdit>(w, "txtDebug");
        QApplication::processEvents();
        QVERIFY(log->verticalScrollBar()->maximum() > 0);
        QTRY_COMPARE(log->verticalScrollBar()->value(), log->verticalScrollBar()->maximum());
        const QTextBlock shown = log->cursorForPosition(QPoint(4, log->viewport()->height() - 4)).block();
        QVERIFY2(shown.text().startsWith("Not read completely: "), qPrintable(shown.text()));
    }

    // Control characters and bytes Windows-1252 leaves undefined show as
    // escapes in the log box; the debug file keeps the bytes.
    void unprintableBytesAreEscapes() {
        QTemporaryDir dir;
        const QString path = WriteFixture(HeadOnly("A\x01" "B\x7F" "C\x81" "D\xE9"), dir, "odd.hod");
        frmHOD w;
        w.show();
        Control<QAction>(w, "mnuOptionsDebugToFile")->setChecked(true);
        Open(w, path);
        QVERIFY2(LogLines(w).contains(QString::fromUtf8("NAME= A\\x01B\\x7FC\\x81D\u00E9")), qPrintable(LogText(w)));
        QFile debug(dir.filePath("odd_debug.txt"));
        QVERIFY(debug.open(QIODevice::ReadOnly));
        QVERIFY(debug.readAll().contains("NAME= A\x01" "B\x7F" "C\x81" "D\xE9\r\n"));
    }

private:
    // A ship with one mesh: it has files to write.
    static HodBuilder TexturedShip() {
        HodBuilder b;
        b.Start("Frigate");
        OneTriangleHull(b);
        b.EndHVMD();
        Dtrm(b, 1, [](HodBuilder& h) { Joint(h, "Root", ""); });
        Info(b, "Owner");
        return b;
    }
};

QTEST_MAIN(TestMessages)
#include "test_ui_messages.moc"
