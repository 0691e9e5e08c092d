// The main window: its start state, its layout on the tab pages, File > Open,
// "Extract", the log box, the lists, the tree and the status bar.

#include <map>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTreeWidget>
#include <QtTest>

#include "tests/gui/GuiSupport.h"
#include "tests/gui/ShipFixtures.h"
#include "tests/test_core_fixtures.h"
#include "tests/test_structure_fixtures.h"
#include "tests/test_textures_fixtures.h"
#include "ui/TabControl.h"

using namespace tessary::test;

namespace {

// Reads the top-level rows in their order in the list, leaving out child items; an empty list
// gives an empty QStringList. For a mesh of two levels, column 1 of the mesh list gives {"0",
// "1"}.
QStringList Column(const QTreeWidget* list, int column) {
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i) texts << list->topLevelItem(i)->text(column);
    return texts;
}

}  // namespace

// Drives the main window through its controls and compares it with fixed texts or with DriverRead,
// which reads the same file without the window. A slot builds its own frmHOD, so no window state
// passes from one test to the next. Qt Test pairs a slot with its table by name: the rows of
// X_data are fed to X, which fetches the columns by the names given there, so a renamed slot or
// column must be renamed on both sides.
class TestWindow : public QObject {
    Q_OBJECT

private slots:
    void startState();
    void pagesPlaceTheirControlsFromTheTabControlsCorner_data();
    void pagesPlaceTheirControlsFromTheTabControlsCorner();
    void openGoesThroughTheDialogAndLoads();
    void cancelledOpenKeepsTheFileAndExtractWritesWhatWasRead();
    void debugToFileIsReadWhenTheLoadStarts();
    void statusBarReportsAFailedLoad_data();
    void statusBarReportsAFailedLoad();
    void statusBarSaysWhatKindOfFileItIs_data();
    void statusBarSaysWhatKindOfFileItIs();
    void namesAreShownFromWindows1252();
    void commandsAreHeldBackWhileALoadRuns();
    void exitDuringALoadLetsItEnd();
    void rowsAndTreeFromTheModel();
    void wholeFileFillsLogListsAndTree();
    void extractWritesWhatTheOptionsNowAskFor();
    void extractWritesFromTheModelWithoutTheFile_data();
    void extractWritesFromTheModelWithoutTheFile();
    void logTakesTheUsersDecimalSeparator_data();
    void logTakesTheUsersDecimalSeparator();
    // Qt Test calls this before each test function and each row of a table, so the settings are
    // reset before the slot builds its window.
    void init() { ResetSettings(); }
    // The default locale belongs to the whole process, and logTakesTheUsersDecimalSeparator
    // changes it. The reset stands here and not at the end of that test because a failed check
    // returns from the test at once, while cleanup still runs.
    void cleanup() { QLocale::setDefault(QLocale::c()); }
};

// Checks the window before a file is opened. The tab clicks go through the tab bar, as a user's
// would, so they also cover the link from the bar to the page shown, which setCurrentIndex alone
// would not prove.
void TestWindow::startState() {
    frmHOD w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w, 30000));
    QCOMPARE(w.windowTitle(), QString("Tessary v1.5.1"));

    auto* tabs = Control<TabControl>(w, "tabPages");
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(tabs->tabBar()->tabText(0), QString("Preview"));
    QCOMPARE(tabs->tabBar()->tabText(1), QString("Textures"));
    QCOMPARE(tabs->tabBar()->tabText(2), QString("Debug"));
    // The Debug page is in front at the start. isVisible() is true only for a widget whose parents
    // are shown too, hence the wait for the exposed window above.
    QCOMPARE(tabs->currentIndex(), 2);
    QVERIFY(tabs->page(2)->isVisible());
    // A click on a tab selects its page.
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(0).center());
    QCOMPARE(tabs->currentIndex(), 0);
    QVERIFY(tabs->page(0)->isVisible());
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
    QCOMPARE(tabs->currentIndex(), 1);
    QVERIFY(tabs->page(1)->isVisible());
    QVERIFY(!tabs->page(2)->isVisible());

    auto* formats = Control<QComboBox>(w, "cbxTextureFormat");
    QCOMPARE(formats->count(), 2);
    QCOMPARE(formats->itemText(0), QString("Windows Bitmap (*.BMP)"));
    QCOMPARE(formats->itemText(1), QString("Direct Draw Surface (*.DDS)"));
    QCOMPARE(formats->currentText(), QString("Windows Bitmap (*.BMP)"));

    // The five check boxes start alike: unchecked, so opening a file writes nothing.
    for (const char* name :
         {"chkExtractObjects", "chkExtractTextures", "chkShowHierarchy", "chkReverseUV", "chkSaveTexture"})
        QVERIFY2(!Control<QCheckBox>(w, name)->isChecked(), name);
    auto* debugToFile = Control<QAction>(w, "mnuOptionsDebugToFile");
    QVERIFY(debugToFile->isCheckable());
    QVERIFY(!debugToFile->isChecked());
    QCOMPARE(Control<QAction>(w, "mnuFileOpen")->shortcut(), QKeySequence("Ctrl+O"));

    // The options carry the text of the number boxes, not a number. Text that is no number
    // therefore gets as far as the start of a load, which turns it down (see
    // extractWritesWhatTheOptionsNowAskFor).
    QCOMPARE(w.Options().lodText, std::string("0"));
    QCOMPARE(w.Options().startWithText, std::string("0"));
    QVERIFY(LogLines(w).isEmpty());
    QVERIFY(w.StatusText().isEmpty());
    QVERIFY(w.HodPath().empty());
    QCOMPARE(Control<QProgressBar>(w, "prgBar")->value(), 0);
}

// `page` is the tab to select first; `place` is measured from the top left corner of the tab
// control, not of the page. The rectangles fit together, so moving one control means checking its
// neighbours: the toggles start at y 121, right under the mesh list (24 + 97), and end at 144,
// where the mesh picture begins; list and toggles share the right edge 481 (8 + 473 and 208 +
// 273).
void TestWindow::pagesPlaceTheirControlsFromTheTabControlsCorner_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("page");
    QTest::addColumn<QRect>("place");
    QTest::newRow("mesh list") << "lstMeshes" << 0 << QRect(8, 24, 473, 97);
    QTest::newRow("mesh picture") << "picMesh" << 0 << QRect(8, 144, 467, 467);
    QTest::newRow("model preview toggles") << "frModelView" << 0 << QRect(208, 121, 273, 23);
    QTest::newRow("texture list") << "lstTextures" << 1 << QRect(8, 24, 473, 97);
    QTest::newRow("format box") << "cbxTextureFormat" << 1 << QRect(288, 120, 193, 21);
    QTest::newRow("texture picture") << "picTexture" << 1 << QRect(8, 144, 467, 467);
    QTest::newRow("log") << "txtDebug" << 2 << QRect(8, 24, 473, 585);
}

void TestWindow::pagesPlaceTheirControlsFromTheTabControlsCorner() {
    QFETCH(QString, name);
    QFETCH(int, page);
    QFETCH(QRect, place);
    frmHOD w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w, 30000));
    auto* tabs = Control<TabControl>(w, "tabPages");
    // The page has to be selected before the checks: a control on a page that is not in front is
    // not visible.
    tabs->setCurrentIndex(page);
    auto* control = Control<QWidget>(w, qPrintable(name));
    QVERIFY(control->isVisible());
    // mapTo carries the control's own corner up through its parents to the tab control, so the
    // result does not depend on how many containers lie between. It requires the tab control to be
    // an ancestor of the control.
    QCOMPARE(QRect(control->mapTo(tabs, QPoint(0, 0)), control->size()), place);
    // Inside the tab control, below its tab strip.
    QVERIFY(tabs->rect().contains(QRect(control->mapTo(tabs, QPoint(0, 0)), control->size())));
    // QRect::bottom() is the last row inside the rectangle, top + height - 1. A strip 24 pixels
    // high at y 0 has bottom 23, so a control at y 24 touches the strip without overlapping it and
    // passes.
    QVERIFY(tabs->tabBar()->geometry().bottom() < place.top());
    QCOMPARE(w.centralWidget()->size(), QSize(818, 665));
}

void TestWindow::openGoesThroughTheDialogAndLoads() {
    QTemporaryDir dir;
    const QString path = WriteFixture(HeadOnly(), dir);
    frmHOD w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w, 30000));

    QString title;
    QStringList filters;
    QString selectedFilter;
    // Set up before the action is triggered, because the dialog is modal and has to be answered
    // while trigger() is still running. The lambda just copies what it sees into the locals: a
    // QCOMPARE in it would return from the lambda alone, and the test would run on.
    AnswerModal<QFileDialog> answer([&](QFileDialog* dialog) {
        title = dialog->windowTitle();
        filters = dialog->nameFilters();
        selectedFilter = dialog->selectedNameFilter();
        dialog->selectFile(path);
        // accept() is protected in QFileDialog but public in QDialog, so the call goes through the
        // base class. It is virtual, so the file dialog's own accept() still runs.
        static_cast<QDialog*>(dialog)->accept();  // as the "Open" button does
    });
    Control<QAction>(w, "mnuFileOpen")->trigger();
    QVERIFY(answer.Answered());
    // The load has a thread of its own and may still be running when trigger() returns. Without
    // this wait the log and the status would be compared half filled.
    QVERIFY(w.WaitForLoad());
    QCOMPARE(title, QString("Open HW2 .HOD File"));
    QCOMPARE(filters, QStringList({"HOD Files (*.hod)", "All Files (*.*)"}));
    QCOMPARE(selectedFilter, QString("HOD Files (*.hod)"));

    QCOMPARE(QString::fromStdString(w.HodPath()), path);
    const QStringList log = LogLines(w);
    QCOMPARE(log, DriverRead(path).log);
    // The lengths count the four letters of the chunk's type: VERS with its 4-byte number gives 8,
    // NAME with the ten characters of "Test Model" gives 14.
    QCOMPARE(log.mid(0, 4), QStringList({"FORM Length=8", "VERS= 512", "FORM Length=14", "NAME= Test Model"}));
    QCOMPARE(log.mid(log.size() - 2),
             QStringList({"No owner chunk: the file ends after FORM HVMD with no FORM INFO", "EOF"}));
    // The status bar names the file and ends with what ended the load, the
    // log's last line: "EOF" or the report.
    QVERIFY2(w.StatusText().startsWith(path + ": walked "), qPrintable(w.StatusText()));
    QVERIFY2(w.StatusText().endsWith(", " + log.last()), qPrintable(w.StatusText()));
    QVERIFY(w.Model() != nullptr);
    QVERIFY(Control<QPushButton>(w, "cmdExtract")->isEnabled());
    QVERIFY(Control<QAction>(w, "mnuFileOpen")->isEnabled());
}

// Two ways in which the window must keep what it has: a dialog that is cancelled, and a file that
// changes on disk after it was read.
void TestWindow::cancelledOpenKeepsTheFileAndExtractWritesWhatWasRead() {
    QTemporaryDir dir;
    const QString path = WriteFixture(HeadOnly("First"), dir);
    frmHOD w;
    w.show();
    Open(w, path);
    const QStringList firstLog = LogLines(w);
    const QString firstStatus = w.StatusText();
    QVERIFY(firstLog.contains("NAME= First"));

    AnswerModal<QFileDialog> answer([](QFileDialog* dialog) { dialog->reject(); });
    Control<QAction>(w, "mnuFileOpen")->trigger();
    QVERIFY(answer.Answered());
    // No load was started here, and WaitForLoad has to report success in that case too.
    QVERIFY(w.WaitForLoad());
    QCOMPARE(LogLines(w), firstLog);
    QCOMPARE(w.StatusText(), firstStatus);
    QCOMPARE(QString::fromStdString(w.HodPath()), path);

    // "Extract" writes from what was read: the file, changed since, is not
    // read again; its log says so and ends as the load did.
    WriteFixture(HeadOnly("Second"), dir);
    // The second fixture was written over the first under the same default name, so a second read
    // of the path would bring "Second" into the model. The log is replaced, not added to: two
    // lines are left, the notice and the ending of the load before.
    Extract(w);
    QCOMPARE(LogLines(w), QStringList({"Extract: the exports of the model read before; the file is not read again",
                                       firstLog.last()}));
    QVERIFY(QString::fromStdString(w.Model()->name.sName).startsWith("First"));
}

// The option acts when a run starts, not when it is switched. The first load writes no debug file,
// and after the switch it is the Extract run that writes one, beside the HOD file and named after
// it: ship.hod gives ship_debug.txt.
void TestWindow::debugToFileIsReadWhenTheLoadStarts() {
    QTemporaryDir dir;
    const QString path = WriteFixture(HeadOnly(), dir, "ship.hod");
    const QString debugPath = dir.filePath("ship_debug.txt");
    frmHOD w;
    w.show();
    Open(w, path);
    QVERIFY(!QFileInfo::exists(debugPath));

    auto* debugToFile = Control<QAction>(w, "mnuOptionsDebugToFile");
    debugToFile->trigger();
    QVERIFY(debugToFile->isChecked());
    Extract(w);
    QFile debug(debugPath);
    QVERIFY(debug.open(QIODevice::ReadOnly));
    // Lines in the file end in CR LF, the last one included, hence the extra "\r\n" after the
    // join. Latin-1 turns each byte into one character, which is enough here because the log of
    // this fixture is plain ASCII.
    QCOMPARE(QString::fromLatin1(debug.readAll()), LogLines(w).join("\r\n") + "\r\n");

    debugToFile->trigger();
    QVERIFY(!debugToFile->isChecked());
}

// `kind` picks the branch of the test below and is not shown anywhere. A value that matches none
// of the comparisons there runs the last branch, so a new row needs a branch of its own.
void TestWindow::statusBarReportsAFailedLoad_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("no file yet") << "none";
    QTest::newRow("missing file") << "missing";
    QTest::newRow("file cut inside the version chunk") << "cut";
    QTest::newRow("file that does not begin with a version chunk") << "not hod";
    QTest::newRow("chunk that its reader cannot read") << "failed";
}

// Each branch brings the window into one kind of failure and checks the log and the status. They
// then meet in the common ending, which loads a good file in the same window to show that nothing
// of the failure stays behind.
void TestWindow::statusBarReportsAFailedLoad() {
    QFETCH(QString, kind);
    QTemporaryDir dir;
    frmHOD w;
    w.show();
    QString path;
    if (kind == "none") {
        Extract(w);
        QVERIFY(LogLines(w).isEmpty());
        // With no file there is no path to name, so the text starts with "walked" and lacks the
        // "path: " that the other cases have.
        QCOMPARE(w.StatusText(), QString("walked 0 of 0 bytes, LoadHOD failed at offset 0: no HOD file given"));
    } else if (kind == "missing") {
        // A load that cannot open its file keeps the log of the load before.
        Open(w, WriteFixture(HeadOnly("Earlier"), dir, "earlier.hod"));
        // A load that succeeds comes first so that there is a log to keep; with an empty log
        // before, the comparison below would prove little.
        const QStringList earlierLog = LogLines(w);
        path = dir.filePath("missing.hod");
        Open(w, path);
        QCOMPARE(LogLines(w), earlierLog);
        const QString status = w.StatusText();
        QVERIFY2(status.startsWith(path + ": walked 0 of 0 bytes, LoadHOD failed at offset 0: cannot open "),
                 qPrintable(status));
    } else if (kind == "cut") {
        HodBuilder b;
        // The length 8 promises 16 bytes in all, 8 of header and 8 of content, but 4 + 4 + 4 + 2 =
        // 14 are written. The version is read at offset 12 and finds 2 bytes where it needs 4, so
        // 2 are missing.
        b.Id("FORM").LongBE(8).Id("VERS").Short(1);  // 2 of the version's 4 bytes
        path = WriteFixture(b, dir, "cut.hod");
        Open(w, path);
        QCOMPARE(LogLines(w),
                 QStringList({"ReadVERS failed at offset 12: unexpected end of file",
                              "cut short: the file ends inside FORM VERS (at offset 0), 2 bytes are missing"}));
        // The walked count stops at 12, where the read failed: the 2 bytes that are there do not
        // count as walked.
        QCOMPARE(w.StatusText(), path + ": walked 12 of 14 bytes, " + LogLines(w).last());
    } else if (kind == "not hod") {
        HodBuilder b;
        b.Typed("NRML", "MULT", [](HodBuilder& c) { c.Long(512); });
        path = WriteFixture(b, dir, "nrml.hod");
        Open(w, path);
        QCOMPARE(LogLines(w), QStringList({"not a HOD file: it does not begin with FORM VERS"}));
        // The first chunk is refused before the walk moves on, so the count stays at 0 of the
        // file's 16 bytes.
        QCOMPARE(w.StatusText(), path + ": walked 0 of 16 bytes, " + LogLines(w).last());
    } else {
        // The walk goes on after the chunk; the log's last line says the file
        // was not read completely, the status bar gives the first failure.
        int64_t burnEnd = 0;
        // SmallModel hands its builder to the lambda, which adds a chunk that the joint hierarchy
        // reader will meet. The size taken right after it is the file offset where the chunk ends,
        // the place at which reading the absent point count must fail.
        const HodBuilder b = SmallModel([&](HodBuilder& d) {
            d.Chunk("BURN", [](HodBuilder& c) { c.Name("Flame").Name("Root"); });  // no point count
            burnEnd = static_cast<int64_t>(d.Size());
        });
        path = WriteFixture(b, dir, "failed.hod");
        Open(w, path);
        // arg() replaces every occurrence of the lowest numbered marker, so a single call fills in
        // both offsets.
        const QString failure = QString("ReadDTRM failed at offset %1: reads past the end of its chunk at offset %1")
                                    .arg(burnEnd);
        const QStringList log = LogLines(w);
        QVERIFY(log.contains(failure));
        // The owner chunk stands after the chunk that failed, so this line in the log shows that
        // the walk went on.
        QVERIFY(log.contains("sName=Owner"));
        QCOMPARE(log.last(), "Not read completely: " + failure);
        // The size is put in twice: although one reader failed, the walk covered the whole file,
        // so walked and total are equal.
        QCOMPARE(w.StatusText(), QString("%1: walked %2 of %2 bytes, %3").arg(path).arg(b.Size()).arg(failure));
    }

    // The window is ready for the next load.
    QVERIFY(Control<QPushButton>(w, "cmdExtract")->isEnabled());
    const QString next = WriteFixture(HeadOnly("Next"), dir, "next.hod");
    Open(w, next);
    QCOMPARE(LogLines(w), DriverRead(next).log);
    QVERIFY(w.StatusText().startsWith(next + ": walked "));
}

// `kind` stands directly before "walked" in the status text, so it carries its own comma and space
// and is empty for a ship. A mesh row reads name|level|type; a light has no level, which leaves
// the two bars side by side.
void TestWindow::statusBarSaysWhatKindOfFileItIs_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("meshRows");
    QTest::newRow("ship") << "ship" << "" << QStringList({"Hull|0|MULT"});
    QTest::newRow("background") << "background" << "background model, " << QStringList();
    QTest::newRow("lights of a background") << "lights" << "lights of a background, "
                                            << QStringList({"Sun||Light (directional)"});
}

void TestWindow::statusBarSaysWhatKindOfFileItIs() {
    QFETCH(QString, file);
    QFETCH(QString, kind);
    QFETCH(QStringList, meshRows);
    QTemporaryDir dir;
    // A `file` text other than "ship" or "background" builds the lights, so a new row needs a new
    // case here as well.
    const HodBuilder b = file == "ship" ? TexturedShip() : file == "background" ? Background() : BackgroundLights();
    const QString path = WriteFixture(b, dir);
    frmHOD w;
    w.show();
    Open(w, path);
    QCOMPARE(LogLines(w).last(), QString("EOF"));
    // The path and the kind go in together, then the size fills both %3. For the background this
    // gives "<path>: background model, walked N of N bytes, EOF".
    QCOMPARE(w.StatusText(), QString("%1: %2walked %3 of %3 bytes, EOF").arg(path, kind).arg(b.Size()));
    QCOMPARE(Rows(w, "lstMeshes"), meshRows);
}

// The byte 0x80 is what tells the encodings apart: it is the euro sign in Windows-1252 but a
// control character in Latin-1, while 0xE9 is the same letter in both. In the literal, the letter
// after \xE9 must not be a hex digit, or it would become part of the escape.
void TestWindow::namesAreShownFromWindows1252() {
    QTemporaryDir dir;
    const QString path = WriteFixture(HeadOnly("Fr\xE9gate \x80"), dir);
    frmHOD w;
    Open(w, path);
    QVERIFY(LogLines(w).contains(QString::fromUtf8("NAME= Fr\u00E9gate \u20AC")));
}

// Holds commands back on two levels: the controls are disabled, and the window's methods, called
// directly past the controls, must refuse as well.
void TestWindow::commandsAreHeldBackWhileALoadRuns() {
    QTemporaryDir dir;
    const QString first = WriteFixture(HeadOnly("First"), dir, "first.hod");
    const QString second = WriteFixture(HeadOnly("Second"), dir, "second.hod");
    frmHOD w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w, 30000));

    // While the load runs, as a user's clicks would come.
    w.OpenFile(first);
    // From here to WaitForLoad the test must not wait for events. The file is tiny, and its load
    // could be over before the controls have been looked at.
    QVERIFY(w.IsLoading());
    for (const char* name : {"cmdExtract", "chkExtractObjects", "chkExtractTextures", "chkShowHierarchy",
                             "chkReverseUV", "txtLoD", "txtStartWith"})
        QVERIFY2(!Control<QWidget>(w, name)->isEnabled(), name);
    for (const char* name : {"mnuFileOpen", "mnuOptionsDebugToFile", "mnuFileOutputFolder"})
        QVERIFY2(!Control<QAction>(w, name)->isEnabled(), name);
    QVERIFY(Control<QPushButton>(w, "cmdCancel")->isVisible());
    // These calls do not pass through a disabled button, so the methods themselves have to notice
    // the running load. The action's trigger() does nothing while it is disabled; if it did open
    // the dialog, no AnswerModal is set up here to close it.
    w.cmdExtract_Click();
    w.OpenFile(second);
    Control<QAction>(w, "mnuFileOpen")->trigger();
    w.LoadHOD();

    // Nothing started a second load, and the first one ran on.
    QVERIFY(w.WaitForLoad());
    // OpenFile(second) must have been refused before it stored its path, or the window would name
    // one file and show the log of another.
    QCOMPARE(QString::fromStdString(w.HodPath()), first);
    QCOMPARE(LogLines(w), DriverRead(first).log);
    QVERIFY(!w.IsLoading());
    QVERIFY(Control<QPushButton>(w, "cmdExtract")->isEnabled());
    QVERIFY(Control<QAction>(w, "mnuFileOpen")->isEnabled());
    QVERIFY(!Control<QPushButton>(w, "cmdCancel")->isVisible());
}

// There is deliberately no WaitForLoad after the exit action: by the time trigger() returns, the
// window must be hidden and the load ended, so closing has to do the waiting itself.
void TestWindow::exitDuringALoadLetsItEnd() {
    QTemporaryDir dir;
    const QString path = WriteFixture(HeadOnly(), dir);
    frmHOD w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w, 30000));
    w.OpenFile(path);
    QVERIFY(w.IsLoading());
    Control<QAction>(w, "mnuFileExit")->trigger();
    QVERIFY(!w.isVisible());
    QVERIFY(!w.IsLoading());
}

// Fills the views from a model made by hand, with no file and no load, so that it can hold cases
// such as a node without a known parent.
void TestWindow::rowsAndTreeFromTheModel() {
    frmHOD w;
    w.show();
    tessary::HodModel model;
    tessary::LMIPRecord texture;
    texture.sDDSLongName = "Hull\xE9";
    texture.sType = "DXT5";
    texture.MIP.resize(1);
    texture.MIP[0].nWidth = texture.MIP[0].nHeight = 256;
    model.textures.LMIP.push_back(texture);
    tessary::MULTRecord hull;
    hull.sName = "Hull";
    hull.sMULT = "MULT";
    // One mesh with two levels gives two rows. The first level keeps its default number 0 and the
    // second is set to 1, which is what the level column must show.
    hull.BMSH.resize(2);
    hull.BMSH[1].nLoD = 1;
    model.meshes.MULT.push_back(hull);
    // Nodes as the hierarchy reader keeps them: the root, children by the
    // parent's key, some marked expanded; one whose parent is unknown.
    using tessary::TreeNodeKind;
    // The first string of a node is its parent's key and the closing flag says whether it is
    // expanded. Hull names Root and Gun names Hull, so they nest three deep; "Nowhere" matches no
    // node, so Stray joins Root at the top and the tree has two top items.
    model.structure.tree = {{{"", "Root", "Root"}, TreeNodeKind::Joint, 0, 0, true},
                            {{"Root", "Hull", "Hull"}, TreeNodeKind::Joint, 1, 0, true},
                            {{"Hull", "Gun", "Gun"}, TreeNodeKind::Joint, 2, 0, false},
                            {{"Nowhere", "Stray", "Stray"}, TreeNodeKind::Joint, 3, 0, false}};
    w.Views().ShowLists(model);
    w.Views().ShowTree(&model, true);

    auto* textures = Control<QTreeWidget>(w, "lstTextures");
    QCOMPARE(textures->headerItem()->text(0), QString("Name"));
    QCOMPARE(textures->headerItem()->text(3), QString("Size"));
    QCOMPARE(textures->topLevelItem(0)->text(0), QString::fromUtf8("Hull\u00E9"));
    QCOMPARE(textures->topLevelItem(0)->text(2), QString("DDS (DXT5)"));
    QCOMPARE(textures->topLevelItem(0)->text(3), QString("256 x 256"));
    auto* meshes = Control<QTreeWidget>(w, "lstMeshes");
    QCOMPARE(meshes->columnCount(), 3);
    QCOMPARE(Column(meshes, 1), QStringList({"0", "1"}));

    auto* tree = Control<QTreeWidget>(w, "tvwHOD");
    QVERIFY(tree->rootIsDecorated());
    QCOMPARE(tree->topLevelItemCount(), 2);  // a node whose parent is unknown stands at the top
    QTreeWidgetItem* root = tree->topLevelItem(0);
    QCOMPARE(root->text(0), QString("Root"));
    QVERIFY(root->isExpanded());
    QCOMPARE(root->child(0)->text(0), QString("Hull"));
    QVERIFY(root->child(0)->isExpanded());
    QCOMPARE(root->child(0)->child(0)->text(0), QString("Gun"));
    QVERIFY(!root->child(0)->child(0)->isExpanded());
    QVERIFY(tree->visualItemRect(root->child(0)->child(0)).isValid());  // shown, not folded away
    // Without "Show Hierarchy" there is no tree.
    w.Views().ShowTree(&model, false);
    // Emptying the tree may delete its items, so `root` must not be used from here on.
    QCOMPARE(tree->topLevelItemCount(), 0);

    // The next load starts from empty lists and an empty tree.
    w.Views().ShowTree(&model, true);
    // The tree was shown again just before, so that Clear has something to remove from all three
    // views.
    w.Views().Clear();
    QCOMPARE(textures->topLevelItemCount(), 0);
    QCOMPARE(meshes->topLevelItemCount(), 0);
    QCOMPARE(tree->topLevelItemCount(), 0);
}

void TestWindow::wholeFileFillsLogListsAndTree() {
    QTemporaryDir dir;
    const QString path = WriteFixture(TexturedShip(), dir, "frigate.hod");
    frmHOD w;
    w.show();
    // Set before the file is opened, since the option is read for the load; the tree compared
    // below depends on it.
    Control<QCheckBox>(w, "chkShowHierarchy")->setChecked(true);
    Open(w, path);

    // The second argument matches the box ticked above: both sides have to read with the
    // hierarchy, or the logs and trees could not be compared.
    const DriverView expected = DriverRead(path, true);
    QCOMPARE(LogLines(w), expected.log);
    QCOMPARE(LogLines(w).last(), QString("EOF"));
    QVERIFY2(w.StatusText().endsWith(" bytes, EOF"), qPrintable(w.StatusText()));
    QCOMPARE(Rows(w, "lstMeshes"), QStringList({"Hull|0|MULT"}));
    QCOMPARE(Rows(w, "lstTextures"), expected.textures);
    QCOMPARE(Rows(w, "lstTextures").size(), 1);
    // An outline line is the depth, then the text of the node: Hull at depth 1 hangs under FRIGATE
    // at depth 0.
    QCOMPARE(TreeOutline(w), QStringList({"0 FRIGATE", "1 Hull"}));
    QVERIFY(Control<QTreeWidget>(w, "tvwHOD")->topLevelItem(0)->isExpanded());
    // The texture preview reads the texture table of this load.
    QVERIFY(w.Model());
    QCOMPARE(w.Model()->textures.nNumLMIP, 1);
    // The count boxes hold the level drawn: one triangle, one texture.
    QCOMPARE(Control<QLineEdit>(w, "txtNoOfPolygons")->text(), QString("1"));
    QCOMPARE(Control<QLineEdit>(w, "txtNoOfTextures")->text(), QString("1"));
}

void TestWindow::extractWritesWhatTheOptionsNowAskFor() {
    QTemporaryDir dir;
    const QString path = WriteFixture(TexturedShip(), dir, "frigate.hod");
    const QDir folder(dir.path());
    frmHOD w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w, 30000));

    // Opened with every option off: for viewing only.
    AnswerModal<QFileDialog> answer([&](QFileDialog* dialog) {
        dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept();
    });
    Control<QAction>(w, "mnuFileOpen")->trigger();
    QVERIFY(answer.Answered());
    QVERIFY(w.WaitForLoad());
    QCOMPARE(LogLines(w).last(), QString("EOF"));
    QCOMPARE(folder.entryList(QDir::Files), QStringList({"frigate.hod"}));
    QCOMPARE(Control<QTreeWidget>(w, "tvwHOD")->topLevelItemCount(), 0);
    // Kept to compare with the lists after Extract, which fills them again from the same model.
    const QStringList meshes = Rows(w, "lstMeshes");
    const QStringList textures = Rows(w, "lstTextures");

    for (const char* name : {"chkExtractObjects", "chkExtractTextures", "chkShowHierarchy"})
        Control<QCheckBox>(w, name)->setChecked(true);
    // The tree appears although the load ran with "Show Hierarchy" off, so the model must hold the
    // hierarchy whatever that option was.
    Extract(w);
    QCOMPARE(LogLines(w).last(), QString("EOF"));
    QVERIFY2(folder.entryList({"*.obj"}, QDir::Files).size() == 1, qPrintable(folder.entryList().join(' ')));
    QCOMPARE(folder.entryList({"*.mtl"}, QDir::Files).size(), 1);
    // QDir name filters ignore case unless told otherwise, so this counts the texture file
    // whichever way its suffix is written.
    QCOMPARE(folder.entryList({"*.DDS"}, QDir::Files).size(), 1);
    QCOMPARE(Rows(w, "lstMeshes"), meshes);  // emptied and refilled, not doubled
    QCOMPARE(Rows(w, "lstTextures"), textures);
    QCOMPARE(TreeOutline(w), QStringList({"0 FRIGATE", "1 Hull"}));

    // An option text that is no number stops the load before it reads
    // anything: the status bar says why, the log and the lists of the load
    // before stay.
    const QStringList logBefore = LogLines(w);
    Control<QLineEdit>(w, "txtLoD")->setText("x");
    Extract(w);
    // The text has no "walked" part, unlike that of a load which started and failed: the option is
    // turned down before the file is touched.
    QCOMPARE(w.StatusText(), path + ": \"LoD to Extract\" text \"x\" is not a number");
    QCOMPARE(LogLines(w), logBefore);
    QCOMPARE(Rows(w, "lstMeshes"), meshes);
    QVERIFY(Control<QPushButton>(w, "cmdExtract")->isEnabled());
}

// "Extract" runs the exports over the model the load read: with the HOD file
// removed after the load it writes every file the load with the same options
// wrote, byte for byte.
void TestWindow::extractWritesFromTheModelWithoutTheFile_data() {
    // An empty sample path stands for the ship built by the test; the other rows need the sample
    // files and are skipped without them.
    QTest::addColumn<QString>("sample");
    QTest::newRow("a built ship") << QString();
    QTest::newRow("a sample ship") << SamplePath("hgn_artillerysentinel.hod");
    QTest::newRow("a sample background") << SamplePath("black.hod");
}

void TestWindow::extractWritesFromTheModelWithoutTheFile() {
    QFETCH(QString, sample);
    QTemporaryDir dir;
    QString path = dir.filePath("frigate.hod");
    if (sample.isEmpty()) {
        WriteFixture(TexturedShip(), dir, "frigate.hod");
    } else {
        TESSARY_REQUIRE_SAMPLE(sample);
        path = dir.filePath(QFileInfo(sample).fileName());
        // A copy, not a link to the sample: the exports are written beside the HOD file, and the
        // test later removes it.
        QVERIFY(QFile::copy(sample, path));
    }
    const QDir folder(dir.path());
    frmHOD w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w, 30000));
    for (const char* name : {"chkExtractObjects", "chkExtractTextures", "chkExtractGltf"})
        Control<QCheckBox>(w, name)->setChecked(true);
    Control<QComboBox>(w, "cbxTextureFiles")->setCurrentIndex(2);  // DDS/TGA and PNG
    Open(w, path);
    const QString status = w.StatusText();
    std::map<QString, QByteArray> loaded;
    // Takes every file of the folder into memory and deletes it, the HOD file included. What the
    // folder holds after Extract must then have been written by Extract, from the model alone. The
    // names are listed once before the loop, so the removals do not disturb it.
    for (const QString& name : folder.entryList(QDir::Files)) {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        loaded[name] = file.readAll();
        QVERIFY(QFile::remove(folder.filePath(name)));
    }
    QVERIFY(loaded.count(QFileInfo(path).fileName()));
    // Extract does not write the HOD file back, so leaving it in the map would make the two counts
    // below differ by one.
    loaded.erase(QFileInfo(path).fileName());
    // Makes sure that there is something to compare: with no exports at all, the loop at the end
    // would pass without checking a file.
    QVERIFY2(loaded.size() >= 3, qPrintable(QStringList(folder.entryList()).join(' ')));

    Extract(w);
    QCOMPARE(LogLines(w).last(), QString("EOF"));
    QCOMPARE(w.StatusText(), status);
    std::map<QString, QByteArray> extracted;
    for (const QString& name : folder.entryList(QDir::Files)) {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        extracted[name] = file.readAll();
    }
    // Equal counts, together with each loaded name being found below, mean that the two sets of
    // names are the same: no file is lacking and none is extra.
    QCOMPARE(extracted.size(), loaded.size());
    for (const auto& [name, bytes] : loaded) {
        // Has to come before the comparison of the bytes, because operator[] on a std::map adds an
        // empty entry for a name that is not there.
        QVERIFY2(extracted.count(name), qPrintable(name));
        QVERIFY2(extracted[name] == bytes, qPrintable(name));
    }
}

// The three numbers are the same in each row. Only 0.5 has a decimal part, so it is the one place
// in the line where the separator can show.
void TestWindow::logTakesTheUsersDecimalSeparator_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("offsetLine");
    QTest::newRow("English") << "en_US" << "Offset= 0.5 | 2 | 3";
    QTest::newRow("German") << "de_DE" << "Offset= 0,5 | 2 | 3";
    QTest::newRow("French") << "fr_FR" << "Offset= 0,5 | 2 | 3";
    // A separator that is not one plain character: the log keeps ".".
    QTest::newRow("Arabic") << "ar_EG" << "Offset= 0.5 | 2 | 3";
}

void TestWindow::logTakesTheUsersDecimalSeparator() {
    QFETCH(QString, locale);
    QFETCH(QString, offsetLine);
    QTemporaryDir dir;
    const QString path = WriteFixture(TexturedShip(), dir);
    // The locale is set before the window is built and the file is read, so it is in force for
    // both. The change reaches the whole process until cleanup() puts the C locale back.
    QLocale::setDefault(QLocale(locale));
    frmHOD w;
    Open(w, path);
    QVERIFY2(LogLines(w).contains(offsetLine), qPrintable(LogText(w)));
}

// Supplies main() with a QApplication and runs the slots of TestWindow. The class with Q_OBJECT is
// defined in a .cpp file, so the code moc generates for it has to be included after the class, as
// the next line does.
QTEST_MAIN(TestWindow)
#include "test_ui_window.moc"
