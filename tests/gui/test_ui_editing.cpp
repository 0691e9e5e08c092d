// The window as an editor: every edit on the undo stack (Edit > Undo and
// Redo with the edit's name), a "*" in the caption while changes are not
// saved, the question before they would be lost, File > Save with the file
// as it was kept as FILE.hod.bak once a session, and Save As...

#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>

#include "tests/gui/GuiSupport.h"
#include "tests/test_core_fixtures.h"
#include "ui/EditCommands.h"
#include "writer/Edits.h"

using namespace tessary::test;

namespace {

HodBuilder OwnedShip(std::string_view owner = "Owner") {
    HodBuilder b;
    b.Start("Frigate");
    OneTriangleHull(b, {0});
    b.EndHVMD();
    Dtrm(b, 1, [](HodBuilder& h) { Joint(h, "Root", ""); });
    Info(b, owner);
    return b;
}

QByteArray Bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The owner of the HOD file at `path`, as a load reads it.
std::string OwnerOf(const QString& path) {
    tessary::RecordingSink sink;
    tessary::LoadRequest request;
    request.hodPath = path.toStdString();
    const tessary::LoadOutcome outcome = tessary::LoadHOD(request, {}, sink);
    return outcome.model->structure.INFO.sName;
}

// An edit of the owner, as the window's commands make them.
void RenameOwner(frmHOD& w, const std::string& owner) {
    tessary::HodModel& model = *w.Document().Model();
    const std::string before = model.structure.INFO.sName;
    w.Document().Push(new ModelEdit(
        model, "Change Owner", [owner](tessary::HodModel& m) { tessary::SetOwner(m, owner); },
        [before](tessary::HodModel& m) { tessary::SetOwner(m, before); }));
}

QAction* Action(const frmHOD& w, const char* name) { return Control<QAction>(w, name); }

// Answers the question about unsaved changes with `button`.
AnswerModal<QMessageBox> Answer(QMessageBox::StandardButton button, QString* text = nullptr) {
    return AnswerModal<QMessageBox>([button, text](QMessageBox* box) {
        if (text) *text = box->text();
        box->button(button)->click();
    });
}

}  // namespace

class TestEditing : public QObject {
    Q_OBJECT

private slots:
    void init() { ResetSettings(); }

    // An edit marks the caption and names itself in the Edit menu; undo
    // takes the mark away, redo puts it back.
    void undoAndRedoFollowTheCaption() {
        QTemporaryDir dir;
        const QString path = WriteFixture(OwnedShip(), dir, "frigate.hod");
        frmHOD w;
        w.show();
        Open(w, path);
        QAction* undo = Action(w, "mnuEditUndo");
        QAction* redo = Action(w, "mnuEditRedo");
        QVERIFY(!undo->isEnabled() && !redo->isEnabled());
        QVERIFY(!w.windowTitle().endsWith("*"));
        QCOMPARE(Control<QMenu>(w, "mnuEdit")->actions().first(), undo);
        QCOMPARE(undo->shortcut(), QKeySequence("Ctrl+Z"));
        QCOMPARE(redo->shortcut(), QKeySequence("Ctrl+Shift+Z"));

        RenameOwner(w, "Somebody else");
        QCOMPARE(w.Model()->structure.INFO.sName, std::string("Somebody else"));
        QVERIFY2(w.windowTitle().endsWith(" - frigate.hod*"), qPrintable(w.windowTitle()));
        QCOMPARE(undo->text(), QString("&Undo Change Owner"));
        undo->trigger();
        QCOMPARE(w.Model()->structure.INFO.sName, std::string("Owner"));
        QVERIFY(!w.windowTitle().endsWith("*"));
        QCOMPARE(redo->text(), QString("&Redo Change Owner"));
        redo->trigger();
        QCOMPARE(w.Model()->structure.INFO.sName, std::string("Somebody else"));
        QVERIFY(w.windowTitle().endsWith("*"));

        // A new load starts with nothing to undo.
        QString asked;
        auto discard = Answer(QMessageBox::Discard, &asked);
        Extract(w);
        QVERIFY(discard.Answered());
        QCOMPARE(asked, QString("The changes to frigate.hod are not saved."));
        QVERIFY(!undo->isEnabled());
        QCOMPARE(w.Model()->structure.INFO.sName, std::string("Owner"));
        QVERIFY(!w.windowTitle().endsWith("*"));
    }

    // Save writes beside the file and renames over it; the file as it was
    // is kept as FILE.hod.bak the first time only.
    void saveKeepsTheFileAsItWasOnceASession() {
        QTemporaryDir dir;
        const QString path = WriteFixture(OwnedShip(), dir, "frigate.hod");
        const QByteArray original = Bytes(path);
        frmHOD w;
        w.show();
        Open(w, path);
        QVERIFY(Action(w, "mnuFileSave")->isEnabled());
        RenameOwner(w, "First");
        Action(w, "mnuFileSave")->trigger();
        QVERIFY(!w.windowTitle().endsWith("*"));
        QCOMPARE(OwnerOf(path), std::string("First"));
        QCOMPARE(Bytes(path + ".bak"), original);
        QVERIFY2(w.StatusText().contains("frigate.hod.bak"), qPrintable(w.StatusText()));

        RenameOwner(w, "Second");
        QVERIFY(w.SaveFile());
        QCOMPARE(OwnerOf(path), std::string("Second"));
        QCOMPARE(Bytes(path + ".bak"), original);  // not the file of the first save
        // Nothing but the file and its .bak: no temporary file is left.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({"frigate.hod", "frigate.hod.bak"}));

        // Undone back to where the file was read, the model is unsaved again.
        Action(w, "mnuEditUndo")->trigger();
        Action(w, "mnuEditUndo")->trigger();
        QCOMPARE(w.Model()->structure.INFO.sName, std::string("Owner"));
        QVERIFY(w.windowTitle().endsWith("*"));
    }

    // Save As writes another file, which becomes the open one; the file
    // read stays as it was.
    void saveAsMakesTheNewFileTheOpenOne() {
        QTemporaryDir dir;
        const QString path = WriteFixture(OwnedShip(), dir, "frigate.hod");
        const QByteArray original = Bytes(path);
        frmHOD w;
        w.show();
        Open(w, path);
        RenameOwner(w, "Copy");
        const QString copy = dir.filePath("copy.hod");
        QVERIFY(w.SaveFileAs(copy));
        QCOMPARE(OwnerOf(copy), std::string("Copy"));
        QCOMPARE(Bytes(path), original);
        QVERIFY(!QFileInfo::exists(copy + ".bak"));
        QVERIFY2(w.windowTitle().endsWith(" - copy.hod"), qPrintable(w.windowTitle()));
        QCOMPARE(QString::fromStdString(w.HodPath()), copy);
        QCOMPARE(w.RecentFiles().first(), QFileInfo(copy).absoluteFilePath());
    }

    // A file read only in part is not saved: what was not read would be lost.
    void aFileReadInPartIsNotSaved() {
        QTemporaryDir dir;
        HodBuilder b = OwnedShip();
        QByteArray bytes(reinterpret_cast<const char*>(b.Bytes().data()), qsizetype(b.Size()));
        bytes.chop(3);
        const QString path = dir.filePath("cut.hod");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        frmHOD w;
        w.show();
        Open(w, path);
        QVERIFY(!Action(w, "mnuFileSave")->isEnabled());
        QVERIFY(!Action(w, "mnuFileSaveAs")->isEnabled());
        QVERIFY(!w.SaveFile());
        QCOMPARE(Bytes(path), bytes);
    }

    // The question before unsaved changes are lost: Cancel stays, Save saves
    // and goes on, Discard goes on without saving.
    void unsavedChangesAreAskedAbout() {
        QTemporaryDir dir;
        const QString path = WriteFixture(OwnedShip(), dir, "frigate.hod");
        const QString other = WriteFixture(OwnedShip("Other"), dir, "other.hod");
        {
            frmHOD w;
            w.show();
            Open(w, path);
            RenameOwner(w, "Kept");
            // Closing: Cancel keeps the window and the changes.
            {
                auto cancel = Answer(QMessageBox::Cancel);
                QVERIFY(!w.close());
                QVERIFY(cancel.Answered());
            }
            QVERIFY(w.isVisible());
            QVERIFY(w.windowTitle().endsWith("*"));
            // Opening another file: Cancel stays with this one.
            {
                auto cancel = Answer(QMessageBox::Cancel);
                w.OpenFile(other);
                QVERIFY(cancel.Answered());
            }
            QVERIFY(!w.IsLoading());
            QCOMPARE(QString::fromStdString(w.HodPath()), path);
            // Save saves, then the other file opens.
            {
                auto save = Answer(QMessageBox::Save);
                Open(w, other);
                QVERIFY(save.Answered());
            }
            QCOMPARE(OwnerOf(path), std::string("Kept"));
            QCOMPARE(w.Model()->structure.INFO.sName, std::string("Other"));
            // Discard closes without saving.
            RenameOwner(w, "Lost");
            {
                auto discard = Answer(QMessageBox::Discard);
                QVERIFY(w.close());
                QVERIFY(discard.Answered());
            }
        }
        QCOMPARE(OwnerOf(other), std::string("Other"));
    }
};

QTEST_MAIN(TestEditing)
#include "test_ui_editing.moc"
