// The window as an editor: every edit on the undo stack (Edit > Undo and
// Redo with the edit's name), a "*" in the caption while changes are not
// saved, the question before they would be lost, File > Save with the file
// as it was kept as FILE.hod.bak once a session, and Save As...

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QInputDialog>
#include <QMenu>
#include <QtTest>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include "preview/ModelView.h"
#include "edit/ImageFile.h"
#include "tests/gui/GuiSupport.h"
#include "tests/gui/ShipFixtures.h"
#include "export/GltfExport.h"
#include "export/PngFile.h"
#include "tests/test_core_fixtures.h"
#include "tests/test_edit_fixtures.h"
#include "tests/test_import_fixtures.h"
#include "tests/test_textures_fixtures.h"
#include "ui/EditCommands.h"

using namespace tessary::test;

namespace {

// A PNG file of `width` x `height` pixels of one colour.
QString WritePng(const QTemporaryDir& dir, const QString& name, int width, int height, uint8_t red) {
    tessary::TextureImage image;
    image.width = width;
    image.height = height;
    for (int i = 0; i < width * height; ++i) image.rgba.insert(image.rgba.end(), {red, 0, 0, 255});
    const std::string png = tessary::EncodePng(image);
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write(png.data(), qsizetype(png.size()));
    return path;
}

// The first texture of the HOD file at `path`, as a load reads it.
tessary::LMIPRecord TextureOf(const QString& path, std::shared_ptr<tessary::HodModel>& keep) {
    tessary::RecordingSink sink;
    tessary::LoadRequest request;
    request.hodPath = path.toStdString();
    keep = tessary::LoadHOD(request, {}, sink).model;
    return keep->textures.LMIP.empty() ? tessary::LMIPRecord() : keep->textures.LMIP[0];
}

// The joint `name` of the HOD file at `path`, as a load reads it.
tessary::HierJoint JointOf(const QString& path, const std::string& name) {
    tessary::RecordingSink sink;
    tessary::LoadRequest request;
    request.hodPath = path.toStdString();
    const tessary::LoadOutcome outcome = tessary::LoadHOD(request, {}, sink);
    for (const tessary::HierJoint& j : outcome.model->structure.DTRM.HIER)
        if (j.sName == name) return j;
    return {};
}

// The row of the details called `field`, at the top level.
QTreeWidgetItem* DetailRow(const frmHOD& w, const QString& field) {
    auto* table = Control<QTreeWidget>(w, "tblDetails");
    for (int i = 0; i < table->topLevelItemCount(); ++i)
        if (table->topLevelItem(i)->text(0) == field) return table->topLevelItem(i);
    return nullptr;
}

// Opens the editor of the value of `row` and types `text` into it.
QLineEdit* Type(const frmHOD& w, QTreeWidgetItem* row, const QString& text) {
    auto* table = Control<QTreeWidget>(w, "tblDetails");
    table->setCurrentItem(row, 1);
    table->editItem(row, 1);
    auto* line = table->findChild<QLineEdit*>("txtDetailValue");
    if (!line) return nullptr;
    line->selectAll();
    QTest::keyClicks(line, text);
    return line;
}

// The x of the first corner of the model drawn.
float FirstCornerX(const frmHOD& w) {
    const auto& vertices = w.findChild<tessary::preview::ModelView*>()->Scene().vertices;
    return vertices.empty() ? -1e30f : vertices[0].position[0];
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
    w.Document().Push(new EditCommand(model, tessary::SetOwnerName(model, owner)));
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
        const QString path = WriteFixture(SmallShip(), dir, "frigate.hod");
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
        QCOMPARE(undo->text(), QString("&Undo Owner"));
        undo->trigger();
        QCOMPARE(w.Model()->structure.INFO.sName, std::string("Owner"));
        QVERIFY(!w.windowTitle().endsWith("*"));
        QCOMPARE(redo->text(), QString("&Redo Owner"));
        redo->trigger();
        QCOMPARE(w.Model()->structure.INFO.sName, std::string("Somebody else"));
        QVERIFY(w.windowTitle().endsWith("*"));

        // "Extract" runs the exports over the model as edited: nothing is lost.
        Extract(w);
        QCOMPARE(w.Model()->structure.INFO.sName, std::string("Somebody else"));
        QVERIFY(undo->isEnabled());
        QVERIFY(w.windowTitle().endsWith("*"));

        // The file read again starts with nothing to undo.
        QString asked;
        auto discard = Answer(QMessageBox::Discard, &asked);
        Open(w, path);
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
        const QString path = WriteFixture(SmallShip(), dir, "frigate.hod");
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
        const QString path = WriteFixture(SmallShip(), dir, "frigate.hod");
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
        HodBuilder b = SmallShip();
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

    // A joint's offset typed into the details: the tree's node stays chosen,
    // the details, the model preview (its mesh moves with it) and the saved
    // file follow; undo takes it back everywhere.
    void anEditInTheDetailsChangesThePreviewAndTheFile() {
        QTemporaryDir dir;
        const QString path = WriteFixture(SmallShip(), dir, "frigate.hod");
        frmHOD w;
        w.show();
        Control<QCheckBox>(w, "chkShowHierarchy")->setChecked(true);
        Open(w, path);
        QVERIFY(w.SelectTreeNode("Hull"));
        const float before = FirstCornerX(w);
        QVERIFY(DetailRow(w, "Offset"));
        QCOMPARE(DetailRow(w, "Offset")->text(1), QString("0.5 | 2 | 3"));
        QVERIFY(!(DetailRow(w, "World position")->flags() & Qt::ItemIsEditable));
        const QString worldBefore = DetailRow(w, "World position")->text(1);

        QLineEdit* line = Type(w, DetailRow(w, "Offset"), "10.5 | 2 | 3");
        QVERIFY(line);
        QVERIFY(line->property("refusal").toString().isEmpty());
        QTest::keyClick(line, Qt::Key_Return);
        QTRY_COMPARE(DetailRow(w, "Offset")->text(1), QString("10.5 | 2 | 3"));
        QCOMPARE(w.Model()->structure.DTRM.HIER[1].Offset.x, 10.5f);
        QCOMPARE(Control<QTreeWidget>(w, "tvwHOD")->currentItem()->text(0), QString("Hull"));
        QVERIFY(DetailRow(w, "World position")->text(1) != worldBefore);
        QVERIFY(FirstCornerX(w) != before);  // the joint's mesh moved with it
        QVERIFY(w.windowTitle().endsWith("*"));
        QCOMPARE(Control<QAction>(w, "mnuEditUndo")->text(), QString("&Undo Joint \"Hull\": offset"));

        QVERIFY(w.SaveFile());
        QCOMPARE(JointOf(path, "Hull").Offset.x, 10.5f);

        Control<QAction>(w, "mnuEditUndo")->trigger();
        QCOMPARE(DetailRow(w, "Offset")->text(1), QString("0.5 | 2 | 3"));
        QCOMPARE(FirstCornerX(w), before);
        QVERIFY(w.SaveFile());
        QCOMPARE(JointOf(path, "Hull").Offset.x, 0.5f);
    }

    // A value that does not fit its field is refused where it is typed,
    // with a sentence, and never reaches the model.
    void valuesThatDoNotFitAreRefusedWhereTheyAreTyped_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("text in a number") << "Offset" << "1 | abc | 0" << "\"abc\" is not a number";
        QTest::newRow("too few numbers") << "Scale" << "1 | 1" << "The scale takes three numbers";
        QTest::newRow("a byte past 255") << "Byte data" << "1 | 2 | 256" << "256 does not fit the byte data";
        QTest::newRow("a parent not in the model") << "Parent" << "Nowhere" << "There is no joint \"Nowhere\"";
        QTest::newRow("the name of another joint") << "Name" << "Root" << "Another joint is named \"Root\"";
        QTest::newRow("a name too long") << "Name" << QString(33000, 'a') << "a name holds at most 32,766";
    }
    void valuesThatDoNotFitAreRefusedWhereTheyAreTyped() {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, sentence);
        QTemporaryDir dir;
        const QString path = WriteFixture(SmallShip(), dir, "frigate.hod");
        frmHOD w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w, 30000));
        Control<QCheckBox>(w, "chkShowHierarchy")->setChecked(true);
        Open(w, path);
        QVERIFY(w.SelectTreeNode("Hull"));
        const tessary::HierJoint was = w.Model()->structure.DTRM.HIER[1];
        const QString shown = DetailRow(w, field)->text(1);
        QLineEdit* line = nullptr;
        if (typed.size() > 1000) {
            // Typed key by key this would take long: set as a paste does.
            auto* table = Control<QTreeWidget>(w, "tblDetails");
            table->editItem(DetailRow(w, field), 1);
            line = table->findChild<QLineEdit*>("txtDetailValue");
            QVERIFY(line);
            line->setMaxLength(100000);
            line->setText(typed);
        } else {
            line = Type(w, DetailRow(w, field), typed);
        }
        QVERIFY(line);
        const QString why = line->property("refusal").toString();
        QVERIFY2(why.contains(sentence), qPrintable(why));
        auto* note = Control<QTreeWidget>(w, "tblDetails")->findChild<QLabel*>("lblRefusal");
        QVERIFY(note && note->isVisible());
        QCOMPARE(note->text(), why);
        // Enter does not take it: the line stays open to be put right.
        QTest::keyClick(line, Qt::Key_Return);
        QVERIFY(Control<QTreeWidget>(w, "tblDetails")->findChild<QLineEdit*>("txtDetailValue"));
        QVERIFY(!Control<QAction>(w, "mnuEditUndo")->isEnabled());
        // Leaving it (Esc) forgets the text.
        QTest::keyClick(line, Qt::Key_Escape);
        QTRY_VERIFY(!Control<QTreeWidget>(w, "tblDetails")->findChild<QLineEdit*>("txtDetailValue"));
        QCOMPARE(DetailRow(w, field)->text(1), shown);
        const tessary::HierJoint& now = w.Model()->structure.DTRM.HIER[1];
        QCOMPARE(now.sName, was.sName);
        QCOMPARE(now.Scale.y, was.Scale.y);
        QCOMPARE(now.Offset.y, was.Offset.y);
        QVERIFY(!w.windowTitle().endsWith("*"));
    }

    // A texture replaced from a PNG file of another size: the whole mip chain
    // made in the texture's format, shown in the texture list and preview
    // and in the model preview, saved with its chain; a picture whose sides
    // are not powers of two is refused. Export writes it out again.
    void aTextureReplacedFromAPngIsShownAndSaved() {
        QTemporaryDir dir;
        const QString path = WriteFixture(TexturedShip(), dir, "frigate.hod");
        const QString red = WritePng(dir, "red.png", 16, 8, 255);
        const QString odd = WritePng(dir, "odd.png", 12, 8, 255);
        frmHOD w;
        w.show();
        Open(w, path);
        auto* list = Control<QTreeWidget>(w, "lstTextures");
        list->setCurrentItem(list->topLevelItem(0));
        QCOMPARE(list->topLevelItem(0)->text(3), QString("4 x 4"));

        QVERIFY(!w.ReplaceTexture(0, odd));
        QVERIFY2(w.StatusText().contains("12 x 8 pixels; a texture's sides must be powers of two"), qPrintable(w.StatusText()));
        QVERIFY(!w.windowTitle().endsWith("*"));

        QVERIFY(w.ReplaceTexture(0, red));
        const tessary::LMIPRecord& now = w.Model()->textures.LMIP[0];
        QCOMPARE(now.sType, std::string("DXT5"));
        QCOMPARE(now.nMIPLevels, 5);  // 16 x 8 down to 1 x 1
        QCOMPARE(list->topLevelItem(0)->text(3), QString("16 x 8"));
        QCOMPARE(list->currentItem(), list->topLevelItem(0));
        QCOMPARE(Control<QLineEdit>(w, "txtTextureMIPLevels")->text(), QString("5"));
        const auto& scene = w.findChild<tessary::preview::ModelView*>()->Scene();
        QVERIFY(!scene.textures.empty() && !scene.textures[0].levels.empty());
        QCOMPARE(scene.textures[0].levels[0].width, 16);
        QCOMPARE(int(scene.textures[0].levels[0].rgba[0]), 255);
        QVERIFY(Control<QAction>(w, "mnuEditUndo")->text().startsWith("&Undo Replace texture"));

        QVERIFY(w.SaveFile());
        std::shared_ptr<tessary::HodModel> saved;
        const tessary::LMIPRecord read = TextureOf(path, saved);
        QCOMPARE(read.nMIPLevels, 5);
        QCOMPARE(int(read.MIP.size()), 5);
        QCOMPARE(read.MIP[4].nWidth, 1);
        const auto first = tessary::DecodeTextureLevel(read, 0);
        QVERIFY(first && first->width == 16 && first->rgba[0] == 255 && first->rgba[1] == 0);

        const QString exported = dir.filePath("hull.png");
        QVERIFY(w.ExportTexture(0, exported));
        QCOMPARE(tessary::ReadImageFile(exported.toStdString()).width, 16);
        QVERIFY(w.ExportTexture(0, dir.filePath("hull.dds")));
        QCOMPARE(tessary::ReadImageFile(dir.filePath("hull.dds").toStdString()).height, 8);

        // Undone, the texture is the file's own again.
        Control<QAction>(w, "mnuEditUndo")->trigger();
        QCOMPARE(list->topLevelItem(0)->text(3), QString("4 x 4"));
        QCOMPARE(w.Model()->textures.LMIP[0].nMIPLevels, 1);
    }

    // The question before unsaved changes are lost: Cancel stays, Save saves
    // and goes on, Discard goes on without saving.
    void unsavedChangesAreAskedAbout() {
        QTemporaryDir dir;
        const QString path = WriteFixture(SmallShip(), dir, "frigate.hod");
        const QString other = WriteFixture(SmallShip("Other"), dir, "other.hod");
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

    // File > Import glTF...: the scene shown as the HOD file it becomes,
    // unsaved, under the scene's name; saved as the file the export came
    // from. A file that is not glTF is refused with its problem, and the
    // model shown stays.
    void aGltfSceneIsImportedAndSaved() {
        QTemporaryDir dir;
        const QString hod = WriteFixture(SmallShip(), dir, "frigate.hod");
        frmHOD w;
        w.show();
        Open(w, hod);
        const std::string glb = tessary::GltfBinary(*w.Model(), tessary::GltfOptions{});
        const QString scene = dir.filePath("scene.glb");
        {
            QFile file(scene);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(glb.data(), static_cast<qint64>(glb.size()));
        }
        QVERIFY(w.ImportGltfFile(scene));
        QVERIFY(w.WaitForLoad(120000));
        QVERIFY2(w.windowTitle().endsWith(" - scene.hod*"), qPrintable(w.windowTitle()));
        QVERIFY(!QFile::exists(dir.filePath("scene.hod")));
        QVERIFY(Control<QPlainTextEdit>(w, "txtDebug")->toPlainText().contains("Imported "));
        QCOMPARE(w.Model()->structure.DTRM.HIER.size(), size_t(2));
        QCOMPARE(w.Model()->structure.INFO.sName, std::string("Owner"));
        QVERIFY(Action(w, "mnuFileSaveAs")->isEnabled());
        const QString saved = dir.filePath("saved.hod");
        QVERIFY(w.SaveFileAs(saved));
        QCOMPARE(Bytes(saved), Bytes(hod));
        QVERIFY(!w.windowTitle().endsWith("*"));
        QCOMPARE(Bytes(scene).size(), static_cast<qsizetype>(glb.size()));

        const QString bad = dir.filePath("bad.glb");
        {
            QFile file(bad);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a glTF file");
        }
        QVERIFY(!w.ImportGltfFile(bad));
        QVERIFY(Control<QLabel>(w, "lblMessage")->text().startsWith("bad.glb was not imported: "));
        QCOMPARE(QString::fromStdString(w.HodPath()), saved);
        QCOMPARE(w.Model()->structure.INFO.sName, std::string("Owner"));
    }

    // The mesh list's Replace...: a level replaced from an OBJ file is one
    // edit, drawn at once, saved with the new triangles and undone whole.
    void aMeshLevelIsReplacedFromAnObjFile() {
        QTemporaryDir dir;
        const QString path = WriteFixture(SmallShip(), dir, "frigate.hod");
        const QString obj = dir.filePath("quad.obj");
        {
            QFile file(obj);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("v 0 0 0\nv 2 0 0\nv 2 2 0\nv 0 2 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                       "vn 0 0 1\nf 1/1/1 2/2/1 3/3/1 4/4/1\n");
        }
        frmHOD w;
        w.show();
        Open(w, path);
        const size_t verticesBefore = w.Model()->meshes.MULT.at(0).BMSH.at(0).groups.at(0).Vertices.size();
        QVERIFY(w.ReplaceMeshLevel(0, obj));
        QCOMPARE(w.Model()->meshes.MULT[0].BMSH[0].groups.size(), size_t(1));
        QCOMPARE(w.Model()->meshes.MULT[0].BMSH[0].groups[0].Vertices.size(), size_t(4));
        QVERIFY(w.windowTitle().endsWith("*"));
        const QString saved = dir.filePath("saved.hod");
        QVERIFY(w.SaveFileAs(saved));
        tessary::RecordingSink sink;
        tessary::LoadRequest request;
        request.hodPath = saved.toStdString();
        const tessary::LoadOutcome back = tessary::LoadHOD(request, {}, sink);
        QCOMPARE(back.end, tessary::LoadEnd::EndOfFile);
        QCOMPARE(back.model->meshes.MULT.at(0).BMSH.at(0).groups.at(0).Vertices.size(), size_t(4));
        Control<QAction>(w, "mnuEditUndo")->trigger();
        QCOMPARE(w.Model()->meshes.MULT[0].BMSH[0].groups[0].Vertices.size(), verticesBefore);
        // A file that is not a mesh is refused, and nothing changes.
        const QString bad = dir.filePath("bad.obj");
        {
            QFile file(bad);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("v 0 zero 0\n");
        }
        QVERIFY(!w.ReplaceMeshLevel(0, bad));
        QCOMPARE(w.Model()->meshes.MULT[0].BMSH[0].groups[0].Vertices.size(), verticesBefore);
    }

    // Replace... takes a glTF file too: of several meshes the user picks one
    // by its node's name; the level takes its triangles as one edit, undone
    // whole. Cancelled, or a file that is not glTF, nothing changes.
    void aMeshLevelIsReplacedFromAGltfMeshPickedByName() {
        QTemporaryDir dir;
        const QString path = WriteFixture(SmallShip(), dir, "frigate.hod");
        SceneBuilder scene;
        const int joint = scene.Node("Hull");
        scene.Cube("Box", joint, 1);
        scene.Mesh("Quad", joint, {0, 0, 1, 2, 0, 1, 2, 2, 1, 0, 2, 1}, {0, 1, 2, 0, 2, 3});
        scene.gltf.nodes.back().name = "Panel";
        const QString glb = dir.filePath("two.glb");
        scene.Write(glb.toStdString());
        frmHOD w;
        w.show();
        Open(w, path);
        const auto vertices = [&] { return w.Model()->meshes.MULT.at(0).BMSH.at(0).groups.at(0).Vertices.size(); };
        const size_t before = vertices();
        QStringList offered;
        {
            auto pick = AnswerModal<QInputDialog>([&](QInputDialog* d) {
                offered = d->comboBoxItems();
                d->setTextValue("Panel (mesh Quad)");
                d->accept();
            });
            QVERIFY(w.ReplaceMeshLevel(0, glb));
            QVERIFY(pick.Answered());
        }
        QCOMPARE(offered, QStringList({"Box", "Panel (mesh Quad)"}));
        QCOMPARE(vertices(), size_t(4));
        QVERIFY2(w.StatusText().contains("two.glb, mesh Panel (mesh Quad) (4 vertices, 2 triangles)"), qPrintable(w.StatusText()));
        Control<QAction>(w, "mnuEditUndo")->trigger();
        QCOMPARE(vertices(), before);
        QVERIFY(!Control<QAction>(w, "mnuEditUndo")->isEnabled());

        {
            auto cancel = AnswerModal<QInputDialog>([](QInputDialog* d) { d->reject(); });
            QVERIFY(!w.ReplaceMeshLevel(0, glb));
            QVERIFY(cancel.Answered());
        }
        QCOMPARE(vertices(), before);
        const QString bad = dir.filePath("bad.glb");
        {
            QFile file(bad);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a glTF file");
        }
        QVERIFY(!w.ReplaceMeshLevel(0, bad));
        QVERIFY2(w.StatusText().startsWith("Not replaced: bad.glb: not a glTF file"), qPrintable(w.StatusText()));
        QCOMPARE(vertices(), before);
        QVERIFY(!w.windowTitle().endsWith("*"));
    }

    // Replace... asks the format the picture is encoded in: the texture's own
    // first; another chosen is the texture's format after; cancelled, the
    // texture stays as it is.
    void aTextureIsReplacedInTheFormatChosen() {
        QTemporaryDir dir;
        const QString path = WriteFixture(TexturedShip(), dir, "frigate.hod");
        const QString red = WritePng(dir, "red.png", 8, 8, 255);
        frmHOD w;
        w.show();
        Open(w, path);
        QString first;
        QStringList offered;
        {
            auto choose = AnswerModal<QInputDialog>([&](QInputDialog* d) {
                first = d->textValue();
                offered = d->comboBoxItems();
                d->setTextValue(offered.filter("8888").value(0));
                d->accept();
            });
            QVERIFY(w.ReplaceTextureAsking(0, red));
            QVERIFY(choose.Answered());
        }
        QVERIFY2(first.startsWith("DXT5") && first.endsWith(", as now"), qPrintable(first));
        QCOMPARE(offered.size(), 4);
        QCOMPARE(w.Model()->textures.LMIP[0].sType, std::string("8888"));
        QCOMPARE(Control<QTreeWidget>(w, "lstTextures")->topLevelItem(0)->text(2), QString("TGA"));
        QVERIFY(w.SaveFile());
        std::shared_ptr<tessary::HodModel> saved;
        QCOMPARE(TextureOf(path, saved).sType, std::string("8888"));

        {
            auto cancel = AnswerModal<QInputDialog>([](QInputDialog* d) { d->reject(); });
            QVERIFY(!w.ReplaceTextureAsking(0, red));
            QVERIFY(cancel.Answered());
        }
        QVERIFY(!w.windowTitle().endsWith("*"));
    }

    // The tree's commands add and take out navigation lights, dock paths and
    // points, each one edit: the tree, its details and the saved file follow,
    // undo takes it back; the node chosen stays chosen as nodes come and go.
    // What cannot be done says why.
    void recordsAreAddedAndTakenOutAtTheNodeChosen() {
        QTemporaryDir dir;
        const QString path = WriteFixture(EditableShip(), dir, "ship.hod");
        const QByteArray original = Bytes(path);
        frmHOD w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w, 30000));
        Control<QCheckBox>(w, "chkShowHierarchy")->setChecked(true);
        Open(w, path);
        const auto& s = w.Model()->structure;
        QVERIFY(w.SelectTreeNode("Gun"));
        QVERIFY(!DetailRow(w, "Navigation light"));
        QVERIFY(w.RunRecordCommand("Add navigation light"));
        QCOMPARE(s.NAVL[0].lights.size(), size_t(2));
        QVERIFY(DetailRow(w, "Navigation light"));
        QCOMPARE(Action(w, "mnuEditUndo")->text(), QString("&Undo Add navigation light \"Gun\""));
        // On a joint with a light, the command takes it out.
        QVERIFY(!w.RunRecordCommand("Add navigation light"));
        QVERIFY(w.RunRecordCommand("Remove navigation light"));
        QCOMPARE(s.NAVL[0].lights.size(), size_t(1));

        QVERIFY(w.SelectTreeNode("Path1"));
        QVERIFY(w.RunRecordCommand("Add dock path"));
        // The path added is the node chosen, its details shown.
        QCOMPARE(Control<QTreeWidget>(w, "tvwHOD")->currentItem()->text(0), QString("path2 (dock path)"));
        QCOMPARE(DetailRow(w, "Name")->text(1), QString("path2"));
        QVERIFY(w.SelectTreeNode("Path1"));
        QVERIFY(w.RunRecordCommand("Add dock point", 0));
        QCOMPARE(s.DOCK[0].paths[0].points.size(), size_t(3));
        QVERIFY(DetailRow(w, "Point 3"));

        // The details' menu on a row of point 2 offers its commands; Remove
        // dock point takes that point out.
        auto* table = Control<QTreeWidget>(w, "tblDetails");
        auto* tree = Control<QTreeWidget>(w, "tvwHOD");
        QStringList offered;
        QTimer::singleShot(200, &w, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            for (QAction* a : menu->actions()) {
                offered << a->text();
                if (a->text() == "Remove dock point") menu->setActiveAction(a);
            }
            QTest::keyClick(menu, Qt::Key_Return);
        });
        emit table->customContextMenuRequested(table->visualItemRect(DetailRow(w, "Point 2")).center());
        QCOMPARE(offered, QStringList({"Add dock point", "Remove dock point", "Add dock path", "Remove dock path"}));
        QCOMPARE(s.DOCK[0].paths[0].points.size(), size_t(2));
        QCOMPARE(s.DOCK[0].paths[0].points[1].Position.z, 100.0f);

        QVERIFY(w.SaveFileAs(dir.filePath("saved.hod")));
        tessary::RecordingSink sink;
        tessary::LoadRequest request;
        request.hodPath = dir.filePath("saved.hod").toStdString();
        const tessary::LoadOutcome back = tessary::LoadHOD(request, {}, sink);
        QCOMPARE(back.end, tessary::LoadEnd::EndOfFile);
        QCOMPARE(back.model->structure.DOCK[0].paths.size(), size_t(2));
        QCOMPARE(back.model->structure.DOCK[0].paths[1].sName, std::string("path2"));
        // Undone to the file as read.
        while (Action(w, "mnuEditUndo")->isEnabled()) Action(w, "mnuEditUndo")->trigger();
        QVERIFY(w.SaveFileAs(dir.filePath("undone.hod")));
        QCOMPARE(Bytes(dir.filePath("undone.hod")), original);
        QVERIFY(!w.SelectTreeNode("path2"));

        // A model without a list of navigation lights has none added: the
        // tree's menu shows the command disabled, with its reason.
        Open(w, WriteFixture(SmallShip(), dir, "small.hod"));
        QVERIFY(w.SelectTreeNode("Hull"));
        QStringList shown;
        QTimer::singleShot(200, &w, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            for (QAction* a : menu->actions())
                if (!a->isSeparator()) shown << a->text() + (a->isEnabled() ? "" : " (disabled: " + a->toolTip() + ")");
            menu->close();
        });
        emit tree->customContextMenuRequested(tree->visualItemRect(tree->currentItem()).center());
        QCOMPARE(shown, QStringList({"Re&name",
                                     "Add navigation light (disabled: The model has no list of navigation lights (NAVL chunk) to add one to.)",
                                     "Add dock path (disabled: The model has no list of dock paths (DOCK chunk) to add one to.)"}));
        QVERIFY(!w.RunRecordCommand("Add navigation light"));
        QVERIFY2(w.StatusText().contains("The model has no list of navigation lights"), qPrintable(w.StatusText()));
        QVERIFY(!w.windowTitle().endsWith("*"));
    }

    // F2 edits a texture's name in the texture list (the list shows the
    // name a load works out of it), a mesh's in the mesh list and a joint's
    // in the tree; a name that cannot be taken is refused as it is typed.
    void namesAreChangedInTheListsAndTheTree() {
        QTemporaryDir dir;
        const QString path = WriteFixture(TexturedShip(), dir, "frigate.hod");
        frmHOD w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w, 30000));
        Control<QCheckBox>(w, "chkShowHierarchy")->setChecked(true);
        Open(w, path);
        // Opens the name's editor with F2 and types `text` into it.
        auto rename = [&](QTreeWidget* list, QTreeWidgetItem* item, const QString& text) -> QLineEdit* {
            list->setCurrentItem(item);
            list->setFocus();
            QTest::keyClick(list, Qt::Key_F2);
            auto* line = list->findChild<QLineEdit*>("txtDetailValue");
            if (!line) return nullptr;
            line->selectAll();
            line->insert(text);  // as typed or pasted: the key clicks of the test take no letter past ASCII
            return line;
        };
        auto* textures = Control<QTreeWidget>(w, "lstTextures");
        auto* meshes = Control<QTreeWidget>(w, "lstMeshes");
        auto* tree = Control<QTreeWidget>(w, "tvwHOD");

        const QString shown = textures->topLevelItem(0)->text(0);
        QLineEdit* line = rename(textures, textures->topLevelItem(0), "ship/plates.tga[2]");
        QVERIFY(line);
        QTest::keyClick(line, Qt::Key_Return);
        QTRY_COMPARE(textures->topLevelItem(0)->text(0), QString("plates[2]"));
        QCOMPARE(w.Model()->textures.LMIP[0].sName, std::string("ship/plates.tga[2]"));
        line = rename(textures, textures->topLevelItem(0), "");
        QVERIFY(line);
        QTest::keyClick(line, Qt::Key_Backspace);
        QVERIFY2(line->property("refusal").toString().contains("cannot be empty"), qPrintable(line->property("refusal").toString()));
        QTest::keyClick(line, Qt::Key_Escape);
        QTRY_VERIFY(!textures->findChild<QLineEdit*>("txtDetailValue"));

        line = rename(meshes, meshes->topLevelItem(0), "hull_mesh");
        QVERIFY(line);
        QTest::keyClick(line, Qt::Key_Return);
        QTRY_COMPARE(w.Model()->meshes.MULT[0].sMULTName, std::string("hull_mesh"));
        QVERIFY(meshes->topLevelItem(0)->toolTip(0).startsWith("The mesh hull_mesh on the joint Hull"));

        QVERIFY(w.SelectTreeNode("Hull"));
        line = rename(tree, tree->currentItem(), "Root");
        QVERIFY(line);
        QVERIFY(line->property("refusal").toString().contains("Another joint is named \"Root\""));
        line->selectAll();
        const QString body = QString::fromUtf8("Corps\u00e9");  // "\xE9" in the file's 8-bit text
        line->insert(body);
        QTest::keyClick(line, Qt::Key_Return);
        QTRY_COMPARE(tree->currentItem()->text(0), body);
        QCOMPARE(meshes->topLevelItem(0)->text(0), body);  // the mesh's joint follows
        QCOMPARE(Action(w, "mnuEditUndo")->text(), QString("&Undo Joint \"Hull\": name"));
        // The sentences and the edits' names show the file's names as they are.
        line = rename(tree, tree->topLevelItem(0), body);  // the root, shown by the model's name
        QVERIFY(line);
        QVERIFY2(line->property("refusal").toString().contains("Another joint is named \"" + body + "\""),
                 qPrintable(line->property("refusal").toString()));
        QTest::keyClick(line, Qt::Key_Escape);
        QTRY_VERIFY(!tree->findChild<QLineEdit*>("txtDetailValue"));

        QVERIFY(w.SaveFile());
        tessary::RecordingSink sink;
        tessary::LoadRequest request;
        request.hodPath = path.toStdString();
        const tessary::LoadOutcome back = tessary::LoadHOD(request, {}, sink);
        QCOMPARE(back.model->textures.LMIP[0].sName, std::string("ship/plates.tga[2]"));
        QCOMPARE(back.model->meshes.MULT[0].sMULTName, std::string("hull_mesh"));
        QCOMPARE(back.model->meshes.MULT[0].sName, std::string("Corps\xE9"));
        for (int i = 0; i < 3; ++i) Action(w, "mnuEditUndo")->trigger();
        QCOMPARE(textures->topLevelItem(0)->text(0), shown);
        QCOMPARE(w.Model()->meshes.MULT[0].sName, std::string("Hull"));
        QVERIFY(!Action(w, "mnuEditUndo")->isEnabled());
    }
};

QTEST_MAIN(TestEditing)
#include "test_ui_editing.moc"
