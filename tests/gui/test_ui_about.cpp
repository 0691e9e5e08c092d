// The About box: its texts, one box at a time, closing by Enter and Esc, its
// life beside the main window, and "System Info...".

#include <QAction>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QtTest>

#include "tests/gui/GuiSupport.h"
#include "ui/frmAbout.h"
#include "ui/frmHOD.h"

using tessary::test::AnswerModal;

namespace {

// Triggers the Help menu action as a user would and returns the box the main window then holds.
// The action is looked up by object name and used without a null check, so renaming it in the
// window breaks each test here.
frmAbout* OpenAbout(frmHOD& w) {
    w.findChild<QAction*>("mnuHelpAbout")->trigger();
    return w.AboutBox();
}

QString LabelText(const frmAbout* about, const char* name) { return about->findChild<QLabel*>(name)->text(); }

}  // namespace

class TestAbout : public QObject {
    Q_OBJECT

private slots:
    void showsNameVersionAndDescription();
    // Qt Test calls a slot ending in _data first and then runs the slot of the same name once for
    // each row it added.
    void enterAndEscCloseIt_data();
    void enterAndEscCloseIt();
    void oneBoxAtATime();
    void staysOpenWhenTheMainWindowCloses();
    void systemInfo_data();
    void systemInfo();
};

void TestAbout::showsNameVersionAndDescription() {
    frmHOD w;
    w.show();
    frmAbout* about = OpenAbout(w);
    QVERIFY(about);
    QVERIFY(QTest::qWaitForWindowExposed(about, 30000));
    QCOMPARE(about->windowTitle(), QString("About Tessary"));
    QVERIFY(!about->isModal());
    QVERIFY(!(about->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(about->size(), QSize(513, 242));
    QCOMPARE(LabelText(about, "lblVersion"), QString("Version 1.5.1"));
    QCOMPARE(LabelText(about, "lblDescription"),
             QString("Tool to load and extract the the mesh and textures contained within a HW2 .HOD file.\n"
                     "Works with all ship and subsystem .HOD files apart from neu_soundtest. "
                     "Does not yet work with background .HOD and some FX .HOD files (but will do soon)."));
    QVERIFY(about->findChild<QPushButton*>("cmdOK")->isDefault());
    QCOMPARE(about->findChild<QPushButton*>("cmdSysInfo")->text(), QString("&System Info..."));
}

void TestAbout::enterAndEscCloseIt_data() {
    QTest::addColumn<int>("key");
    // Qt::Key_Return is the main Enter key; the keypad's is Qt::Key_Enter, which has no row here.
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("Esc") << int(Qt::Key_Escape);
}

void TestAbout::enterAndEscCloseIt() {
    QFETCH(int, key);
    frmHOD w;
    w.show();
    // A QPointer turns null when its object is destroyed, which is how the test sees the box go; a
    // raw pointer would be left dangling.
    QPointer<frmAbout> about = OpenAbout(w);
    QVERIFY(QTest::qWaitForWindowExposed(about, 30000));
    QTest::keyClick(about, static_cast<Qt::Key>(key));
    // QTRY_VERIFY keeps the event loop running while it waits, so a deletion deferred to the loop
    // can still happen.
    QTRY_VERIFY(about.isNull());  // closed and discarded
    QVERIFY(w.AboutBox() == nullptr);

    // The next Help > About makes a new box with the same texts.
    frmAbout* again = OpenAbout(w);
    QVERIFY(again);
    QCOMPARE(LabelText(again, "lblVersion"), QString("Version 1.5.1"));
}

void TestAbout::oneBoxAtATime() {
    frmHOD w;
    w.show();
    frmAbout* first = OpenAbout(w);
    frmAbout* second = OpenAbout(w);
    QCOMPARE(first, second);
    // Equal pointers show only that the window reports one box, so the application's top-level
    // widgets are counted too, to catch a second one left on screen.
    int boxes = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<frmAbout*>(top)) ++boxes;
    QCOMPARE(boxes, 1);
    // The main window stays usable while the box is open.
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

void TestAbout::staysOpenWhenTheMainWindowCloses() {
    frmHOD w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w, 30000));
    QPointer<frmAbout> about = OpenAbout(w);
    QVERIFY(QTest::qWaitForWindowExposed(about, 30000));
    // A window of its own: the program ends when the last window that has no
    // owner closes, so it goes on while the box is open.
    QVERIFY(about->parentWidget() == nullptr);
    // A window can be tied to another at the window system level even without a parent widget.
    // windowHandle() is null until the native window exists, so the box has to be shown first.
    QVERIFY(about->windowHandle()->transientParent() == nullptr);

    w.findChild<QAction*>("mnuFileExit")->trigger();
    QTRY_VERIFY(!w.isVisible());
    QVERIFY(about && about->isVisible());
    about->findChild<QPushButton*>("cmdOK")->click();
    QTRY_VERIFY(about.isNull());
}

void TestAbout::systemInfo_data() {
    QTest::addColumn<QStringList>("tools");
    QTest::addColumn<bool>("message");
    QTest::newRow("no program") << QStringList() << true;
    QTest::newRow("programs not installed") << QStringList({"/nonexistent/hardinfo", "no-such-sysinfo-tool"}) << true;
    // "@plain-file" is a placeholder: the temporary directory does not exist yet when the rows are
    // built, so systemInfo() puts the real path in.
    QTest::newRow("a file that is no program") << QStringList({"@plain-file"}) << true;
    // The first entry cannot be found, so the row passes without a message only if the search goes
    // on to the second.
    QTest::newRow("first installed program starts")
        << QStringList({"no-such-sysinfo-tool", QStandardPaths::findExecutable("true")}) << false;
}

void TestAbout::systemInfo() {
    QFETCH(QStringList, tools);
    QFETCH(bool, message);
    QTemporaryDir dir;
    // Taken by reference, so that the replaced path reaches the list given to the box.
    for (QString& tool : tools) {
        if (tool != "@plain-file") continue;
        tool = dir.filePath("hardinfo");
        QFile file(tool);
        QVERIFY(file.open(QIODevice::WriteOnly));  // not executable
    }
    frmAbout about;
    about.systemInfoTools = tools;
    about.show();

    QString text, title;
    // Set up before the click, since a modal box can keep click() from returning until it is
    // closed. The texts are copied out while the box still exists.
    AnswerModal<QMessageBox> answer([&](QMessageBox* box) {
        text = box->text();
        title = box->windowTitle();
        box->accept();
    });
    about.findChild<QPushButton*>("cmdSysInfo")->click();
    answer.Stop();
    QCOMPARE(answer.Answered(), message);
    // With no message expected, both strings stay empty and are not compared.
    if (message) {
        QCOMPARE(text, QString("System Information Is Unavailable At This Time"));
        QCOMPARE(title, QString("Tessary"));
    }
    QVERIFY(about.isVisible());  // nothing else changes
}

// Supplies main() with the QApplication that widgets need.
QTEST_MAIN(TestAbout)
#include "test_ui_about.moc"
