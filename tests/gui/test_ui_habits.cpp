// The window's habits: files dropped on it, recent files and options kept
// from one start to the next, the caption, the log's search, the output
// folder and what an extraction wrote there, the levels of detail a file has,
// `tessary --help` without a display, and a screenshot that leaves the
// settings kept.

#include <QAction>
#include <QCheckBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTextBlock>
#include <QUrl>
#include <QtTest>

#include "tests/gui/GuiSupport.h"
#include "tests/test_core_fixtures.h"
#include "ui/TabControl.h"

using namespace tessary::test;

namespace {

// A ship with one mesh at levels 0 and 2.
HodBuilder TwoLevelShip(std::string_view name = "Frigate") {
    HodBuilder b;
    b.Start(name);
    OneTriangleHull(b, {0, 2});
    b.EndHVMD();
    Dtrm(b, 1, [](HodBuilder& h) { Joint(h, "Root", ""); });
    Info(b, "Owner");
    return b;
}

// Drags `files` over `target` (the log box's text area unless given) and
// drops them; true when the drag was taken.
bool Drop(frmHOD& w, const QStringList& files, QWidget* target = nullptr) {
    if (!target) target = Control<QPlainTextEdit>(w, "txtDebug")->viewport();
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& f : files) urls << QUrl::fromLocalFile(f);
    mime.setUrls(urls);
    mime.setText(files.join('\n'));
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return true;
}

QStringList RecentMenu(const frmHOD& w) {
    QStringList texts;
    for (QAction* a : Control<QMenu>(w, "mnuFileRecent")->actions())
        if (a->data().isValid()) texts << a->text();
    return texts;
}

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void openUrl(const QUrl& url) { opened << url; }
};

}  // namespace

class TestHabits : public QObject {
    Q_OBJECT

private slots:
    void init() { ResetSettings(); }

    // The first HOD file of a drop is opened; a drop of no HOD file is refused.
    void droppedFilesOpen() {
        QTemporaryDir dir;
        const QString first = WriteFixture(SmallModel({}, "First"), dir, "first.hod");
        const QString second = WriteFixture(SmallModel({}, "Second"), dir, "second.HOD");
        const QString text = WriteFixture(SmallModel(), dir, "notes.txt");
        frmHOD w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w, 30000));
        QVERIFY(!Drop(w, {text}));
        QVERIFY(!w.IsLoading());
        QVERIFY(Drop(w, {text, second, first}));
        QVERIFY(w.WaitForLoad());
        QCOMPARE(QString::fromStdString(w.HodPath()), second);
        QVERIFY(LogLines(w).contains("NAME= Second"));
        QCOMPARE(w.windowTitle(), QString("Tessary v1.5.1 - second.HOD"));
        // While a load runs a drop is refused.
        w.OpenFile(first);
        QVERIFY(!Drop(w, {second}));
        QVERIFY(w.WaitForLoad());
        QCOMPARE(QString::fromStdString(w.HodPath()), first);
        // A drop on a text box opens the file too, and leaves the box as it was.
        auto* lod = Control<QLineEdit>(w, "txtLoD");
        QVERIFY(Drop(w, {second}, lod));
        QVERIFY(w.WaitForLoad());
        QCOMPARE(QString::fromStdString(w.HodPath()), second);
        QCOMPARE(lod->text(), QString("0"));
    }

    // What one start leaves, the next finds: the options, the window's
    // size, the last folder and the recent files, which open again.
    void recentFilesAndOptionsAfterARestart() {
        QTemporaryDir dir;
        QStringList paths;
        for (int i = 1; i <= 9; ++i)
            paths << WriteFixture(SmallModel({}, "Model " + std::to_string(i)), dir, QString("m%1.hod").arg(i));
        {
            frmHOD w;
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w, 30000));
            Control<QCheckBox>(w, "chkShowHierarchy")->setChecked(true);
            Control<QCheckBox>(w, "chkReverseUV")->setChecked(true);
            Control<QLineEdit>(w, "txtLoD")->setText("2");
            Control<QAction>(w, "mnuOptionsDebugToFile")->setChecked(true);
            for (const QString& p : paths) Open(w, p);
            w.resize(1000, 800);
            QTRY_COMPARE(w.size(), QSize(1000, 800));
            w.close();
        }
        frmHOD w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w, 30000));
        QVERIFY(Control<QCheckBox>(w, "chkShowHierarchy")->isChecked());
        QVERIFY(Control<QCheckBox>(w, "chkReverseUV")->isChecked());
        QVERIFY(!Control<QCheckBox>(w, "chkExtractObjects")->isChecked());
        QCOMPARE(Control<QLineEdit>(w, "txtLoD")->text(), QString("2"));
        QVERIFY(Control<QAction>(w, "mnuOptionsDebugToFile")->isChecked());
        QCOMPARE(w.size(), QSize(1000, 800));
        QCOMPARE(w.windowTitle(), QString("Tessary v1.5.1"));
        // The last 8, the latest first.
        QCOMPARE(w.RecentFiles().size(), 8);
        QCOMPARE(w.RecentFiles().first(), QFileInfo(paths.last()).absoluteFilePath());
        QVERIFY(!w.RecentFiles().contains(QFileInfo(paths.first()).absoluteFilePath()));
        QCOMPARE(RecentMenu(w).first(), QString("&1 m9.hod"));
        QCOMPARE(RecentMenu(w).last(), QString("&8 m2.hod"));

        QAction* m5 = nullptr;
        for (QAction* a : Control<QMenu>(w, "mnuFileRecent")->actions())
            if (a->text() == "&5 m5.hod") m5 = a;
        QVERIFY(m5);
        m5->trigger();
        QVERIFY(w.WaitForLoad());
        QCOMPARE(QString::fromStdString(w.HodPath()), QFileInfo(paths[4]).absoluteFilePath());
        QVERIFY(LogLines(w).contains("NAME= Model 5"));
        QCOMPARE(w.windowTitle(), QString("Tessary v1.5.1 - m5.hod"));
        QCOMPARE(w.RecentFiles().first(), QFileInfo(paths[4]).absoluteFilePath());
        // The options of the start before: the tree and the debug file.
        QVERIFY(Control<QTreeWidget>(w, "tvwHOD")->topLevelItemCount() > 0);
        QVERIFY(QFileInfo::exists(dir.filePath("m5_debug.txt")));
    }

    // While a load runs the recent files wait: the menu is disabled and a
    // recent file opens nothing; once the load has ended the menu is back,
    // the file loaded first in it.
    void recentFilesWaitDuringALoad() {
        QTemporaryDir dir;
        const QString first = WriteFixture(TwoLevelShip("First"), dir, "first.hod");
        const QString second = WriteFixture(TwoLevelShip("Second"), dir, "second.hod");
        HoldLoad hold(1, false);
        frmHOD w;
        w.show();
        Open(w, first);
        auto* menu = Control<QMenu>(w, "mnuFileRecent");
        QVERIFY(menu->isEnabled());
        hold.Arm();
        w.OpenFile(second);
        QTRY_VERIFY(hold.Held());
        QVERIFY(!menu->isEnabled());
        QCOMPARE(RecentMenu(w), QStringList({"&1 first.hod"}));
        menu->actions().first()->trigger();
        QCOMPARE(QString::fromStdString(w.HodPath()), second);
        QVERIFY(w.IsLoading());
        w.CancelLoad();
        QVERIFY(w.WaitForLoad());
        QVERIFY(menu->isEnabled());
        QCOMPARE(RecentMenu(w), QStringList({"&1 second.hod", "&2 first.hod"}));
    }

    // A recent file that has gone is dropped from the list when it fails to open.
    void aRecentFileThatIsGone() {
        QTemporaryDir dir;
        const QString path = WriteFixture(SmallModel(), dir, "gone.hod");
        frmHOD w;
        w.show();
        Open(w, path);
        QCOMPARE(w.RecentFiles().size(), 1);
        QFile::remove(path);
        Control<QMenu>(w, "mnuFileRecent")->actions().first()->trigger();
        QVERIFY(w.WaitForLoad());
        QVERIFY(w.RecentFiles().isEmpty());
        QCOMPARE(w.windowTitle(), QString("Tessary v1.5.1"));
    }

    // Ctrl+F searches the log: the count, next and previous (round again at
    // the ends), the matches in view highlighted; Esc closes the bar.
    void findInTheLog() {
        QTemporaryDir dir;
        frmHOD w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w, 30000));
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w, 30000));
        Open(w, WriteFixture(SmallModel([](HodBuilder& d) {
                                 for (int i = 0; i < 3; ++i) Burn(d, "Flame" + std::to_string(i), "Root");
                             }),
                             dir));
        Control<TabControl>(w, "tabPages")->setCurrentIndex(1);
        QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(Control<TabControl>(w, "tabPages")->currentIndex(), 2);
        auto* bar = Control<QWidget>(w, "findBar");
        auto* text = Control<QLineEdit>(w, "txtFind");
        auto* log = Control<QPlainTextEdit>(w, "txtDebug");
        QVERIFY(bar->isVisible());
        QVERIFY(text->hasFocus());
        QTest::keyClicks(text, "name=flame");  // the case does not matter
        auto* count = Control<QLabel>(w, "lblFindCount");
        QCOMPARE(count->text(), QString("1 of 3"));
        QCOMPARE(log->textCursor().selectedText(), QString("Name=Flame"));
        QCOMPARE(log->textCursor().block().text(), QString("Name=Flame0"));
        // The matches in view are marked, the current one among them.
        const auto marked = log->extraSelections();
        QVERIFY(!marked.isEmpty());
        bool currentMarked = false;
        for (const auto& m : marked) {
            QCOMPARE(m.cursor.selectedText(), QString("Name=Flame"));
            currentMarked = currentMarked || m.cursor.selectionStart() == log->textCursor().selectionStart();
        }
        QVERIFY(currentMarked);

        QTest::keyClick(text, Qt::Key_Return);
        QCOMPARE(count->text(), QString("2 of 3"));
        QCOMPARE(log->textCursor().block().text(), QString("Name=Flame1"));
        QTest::keyClick(&w, Qt::Key_F3);
        QTest::keyClick(&w, Qt::Key_F3);
        QCOMPARE(count->text(), QString("1 of 3"));  // round again
        QTest::keyClick(&w, Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(count->text(), QString("3 of 3"));
        QCOMPARE(log->textCursor().block().text(), QString("Name=Flame2"));
        QTest::mouseClick(Control<QPushButton>(w, "cmdFindPrevious"), Qt::LeftButton);
        QCOMPARE(count->text(), QString("2 of 3"));

        text->setText("no such text");
        QCOMPARE(count->text(), QString("no match"));
        QVERIFY(log->extraSelections().isEmpty());
        QTest::keyClick(text, Qt::Key_Escape);
        QVERIFY(!bar->isVisible());
    }

    // The output folder: chosen once, the exports go there and not beside
    // the HOD file; the status bar says what was written and where; File >
    // Open Output Folder opens it. Going back to beside the HOD file.
    void outputFolderAndWhatWasWritten() {
        QTemporaryDir dir, out;
        const QString path = WriteFixture(TwoLevelShip(), dir, "frigate.hod");
        QSettings().setValue("files/outputFolder", out.path());
        frmHOD w;
        w.show();
        QVERIFY(!Control<QAction>(w, "mnuFileOutputBesideHod")->isChecked());
        for (const char* name : {"chkExtractObjects", "chkExtractTextures"}) Control<QCheckBox>(w, name)->setChecked(true);
        Open(w, path);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({"frigate.hod"}));
        QCOMPARE(QDir(out.path()).entryList({"*.obj"}, QDir::Files).size(), 1);
        const QString folder = QDir::toNativeSeparators(QFileInfo(out.path()).absoluteFilePath());
        QCOMPARE(w.StatusText(), QString("Wrote 1 OBJ in %1; walked %2 of %2 bytes, EOF")
                                     .arg(folder)
                                     .arg(QFileInfo(path).size()));

        UrlCatcher catcher;
        QDesktopServices::setUrlHandler("file", &catcher, "openUrl");
        Control<QAction>(w, "mnuFileOpenOutputFolder")->trigger();
        QDesktopServices::unsetUrlHandler("file");
        QCOMPARE(catcher.opened, QList<QUrl>({QUrl::fromLocalFile(QFileInfo(out.path()).absoluteFilePath())}));

        Control<QAction>(w, "mnuFileOutputBesideHod")->trigger();
        QVERIFY(Control<QAction>(w, "mnuFileOutputBesideHod")->isChecked());
        Extract(w);
        QCOMPARE(QDir(dir.path()).entryList({"*.obj"}, QDir::Files).size(), 1);
        QVERIFY(w.StatusText().startsWith("Wrote 1 OBJ in " + QDir::toNativeSeparators(dir.path()) + ";"));
    }

    // The LoD box's tooltip lists the levels the open file has.
    void lodTooltipListsTheLevels() {
        QTemporaryDir dir;
        frmHOD w;
        auto* lod = Control<QLineEdit>(w, "txtLoD");
        QCOMPARE(lod->toolTip(), QString("Valid Values - 0,1,2"));
        Open(w, WriteFixture(TwoLevelShip(), dir));
        QCOMPARE(lod->toolTip(), QString("Levels of detail in this file: 0, 2"));
        QCOMPARE(Control<QLabel>(w, "lblLoD")->toolTip(), lod->toolTip());
        Open(w, WriteFixture(SmallModel(), dir, "empty.hod"));
        QCOMPARE(lod->toolTip(), QString("This file has no levels of detail"));
    }

    // A screenshot opens a file with options of its own and leaves the
    // settings kept as they were: the recent files, the options, nothing added.
    // (The tests that start the program come last: under ThreadSanitizer a
    // process that has forked may start no thread, and a load starts one.)
    void screenshotLeavesTheKeptSettings() {
        QTemporaryDir dir;
        const QString hod = WriteFixture(TwoLevelShip(), dir, "ship.hod");
        const QString config = dir.filePath("config");
        const QString kept = config + "/Tessary/Tessary.conf";
        {
            QSettings settings(kept, QSettings::IniFormat);
            settings.setValue("files/recent", QStringList{dir.filePath("old.hod")});
        }
        QFile before(kept);
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray bytes = before.readAll();
        QVERIFY(bytes.contains("old.hod"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", config);
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(TESSARY_WINDOW_PROGRAM, {"--screenshot", dir.filePath("shot.png"), "--show-hierarchy", hod});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(QFileInfo::exists(dir.filePath("shot.png")));
        QFile after(kept);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), bytes);
        QCOMPARE(QDir(config).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"Tessary"});
        QCOMPARE(QDir(config + "/Tessary").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"Tessary.conf"});
    }

    // --screenshot turns the Preview page's overlays on with --show: the
    // picture with them differs from the one without; a name --show does not
    // know is a usage error.
    void screenshotShowsTheOverlaysAsked() {
        const std::filesystem::path hod = tessary::test::SamplesDir() / "hgn_artillerysentinel.hod";
        if (!std::filesystem::is_regular_file(hod)) QSKIP("no HOD samples");
        QTemporaryDir dir;
        auto shot = [&](const QString& name, const QStringList& more) {
            QProcess p;
            p.start(TESSARY_WINDOW_PROGRAM, QStringList({"--screenshot", dir.filePath(name), "--page", "preview",
                                                         "--size", "900x700"}) +
                                                 more + QStringList({QString::fromStdString(hod.string())}));
            if (!p.waitForFinished(60000)) return -1;
            return p.exitCode();
        };
        QCOMPARE(shot("plain.png", {}), 0);
        QCOMPARE(shot("overlays.png", {"--show", "joints,dockpaths,markers", "--node", "Root"}), 0);
        QCOMPARE(shot("all.png", {"--show", "all"}), 0);
        QFile plain(dir.filePath("plain.png")), overlays(dir.filePath("overlays.png")), all(dir.filePath("all.png"));
        QVERIFY(plain.open(QIODevice::ReadOnly) && overlays.open(QIODevice::ReadOnly) && all.open(QIODevice::ReadOnly));
        const QByteArray without = plain.readAll();
        QVERIFY(!without.isEmpty());
        QVERIFY(overlays.readAll() != without);
        QVERIFY(all.readAll() != without);
        QCOMPARE(shot("bad.png", {"--show", "joints,sails"}), 2);
    }

    // The usage and the version come without a display.
    void helpWithoutADisplay() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
        for (const char* option : {"--help", "--version"}) {
            QProcess p;
            p.setProcessEnvironment(env);
            p.start(TESSARY_WINDOW_PROGRAM, {option});
            QVERIFY(p.waitForFinished(20000));
            QCOMPARE(p.exitStatus(), QProcess::NormalExit);
            QCOMPARE(p.exitCode(), 0);
            const QString output = QString::fromLocal8Bit(p.readAllStandardOutput());
            QVERIFY2(output.startsWith(QString(option) == "--help" ? "Usage: tessary" : "Tessary 1.5.1"),
                     qPrintable(output));
        }
    }
};

QTEST_MAIN(TestHabits)
#include "test_ui_habits.moc"
