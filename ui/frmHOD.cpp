/*
 * Runs the main window around one HOD model: it starts loads, shows the result, and turns the
 * user's changes into edits that can be undone and saved. Opening, extracting and importing hand a
 * LoadRequest to session_; FinishLoad takes the outcome into model_, lastOutcome_ and document_,
 * and ShowModel draws it. An edit goes to document_, whose modelChanged signal leads to
 * ShowEditedModel. model_ keeps the earlier model while a load runs, so methods that use it ask
 * IsLoading first. hodPath_, imported_ and the chosen output folder decide where saves and exports
 * go.
 */
#include "ui/frmHOD.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStatusBar>
#include <QTextCursor>
#include <QTreeWidgetItem>
#include <QUrl>
#include <algorithm>

#include "base/HodError.h"
#include "base/NumberFormat.h"
#include "base/Version.h"
#include "model/Geometry.h"
#include "preview/ModelPage.h"
#include "preview/ModelView.h"
#include "ui/DetailEditor.h"
#include "ui/EditCommands.h"
#include "export/PngFile.h"
#include "ui/LoadMessages.h"
#include "edit/ImageFile.h"
#include "edit/MeshFile.h"
#include "views/ModelLists.h"
#include "views/RecordEdits.h"
#include "import/GltfImport.h"
#include "writer/HodWriter.h"
#include "views/TextureFiles.h"
#include "ui/LogFind.h"
#include "ui/MessageStrip.h"
#include "ui/PictureArea.h"
#include "ui/TabControl.h"
#include "ui/WindowFont.h"
#include "ui/WindowLayout.h"
#include "ui/WindowText.h"
#include "ui/frmAbout.h"
#include "ui_frmHOD.h"

namespace {

// Goes by the name alone, in either case: a local SHIP.HOD passes, while a web address ending in
// .hod does not. The content is not looked at until the load.
bool IsHodFile(const QUrl& url) {
    return url.isLocalFile() && url.toLocalFile().endsWith(".hod", Qt::CaseInsensitive);
}

}  // namespace

// Gives the log the decimal mark of the user's locale when that is one printable ASCII character,
// 0x21 to 0x7E, and a point otherwise. A German comma passes; the Arabic separator U+066B falls
// back to the point, so the mark is one byte in the log's text.
std::string LogDecimalPoint() {
    const QString point = QLocale().decimalPoint();
    if (point.size() == 1 && point.at(0).unicode() > 0x20 && point.at(0).unicode() < 0x7F)
        return point.toStdString();
    return ".";
}

// The order matters. setupUi makes the widgets that the later steps take; find_ exists before
// session_, which is given it; document_ exists before SetUpEditing, which binds to its undo
// stack. Form_Load empties and fills the texture format box and picks its first entry, so Restore
// comes after it, or a choice restored there would be lost.
frmHOD::frmHOD(QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::frmHOD>()), settings_(std::make_unique<WindowSettings>()) {
    setFont(WindowFont(font()));
    ui->setupUi(this);
    SetUpWindowLayout(*this, *ui);
    find_ = std::make_unique<tessary::LogFind>(ui->txtDebug, ui->findBar, ui->txtFind, ui->lblFindCount);
    views_ = std::make_unique<ModelViews>(*ui);
    document_ = std::make_unique<ModelDocument>();
    session_ = std::make_unique<LoadSession>(*ui, *find_);
    connect(session_.get(), &LoadSession::outputsReset, this, &frmHOD::ResetOutputs);
    connect(session_.get(), &LoadSession::finished, this, &frmHOD::FinishLoad);
    SetUpCommands();
    SetUpMenus();
    SetUpEditing();
    SetUpTextureCommands();
    SetUpMeshCommands();
    Form_Load();
    settings_->Restore(*ui, *this);
    FillRecentMenu();
    ShowFileState();
}

frmHOD::~frmHOD() {
    session_.reset();  // cancels a load that still runs and waits for it
    document_.reset();
    // The About window has no parent, so Qt does not delete it along with this one. If the user
    // has closed it already the pointer is null, and deleting null does nothing.
    delete about_.data();
}

void frmHOD::SetUpCommands() {
    ui->tabPages->installEventFilter(this);
    // A picture area that changes size draws again at its new size.
    connect(ui->picTexture, &PictureArea::resized, this, &frmHOD::PicturesResized);
    connect(ui->picMesh, &PictureArea::resized, this, &frmHOD::PicturesResized);

    // "Cancel" stands at the status bar's end while a load runs.
    auto* cancel = new QPushButton("Cancel", ui->barStatus);
    // HoldBackLoads finds the button by this name to show and hide it. A change of the name here
    // alone would leave the button hidden during a load.
    cancel->setObjectName("cmdCancel");
    cancel->setToolTip("Stop the load (Esc)");
    cancel->setFixedHeight(15);
    cancel->setStyleSheet("QPushButton { padding: 0px 10px; }");
    cancel->hide();
    ui->barStatus->addPermanentWidget(cancel);
    connect(cancel, &QPushButton::clicked, this, &frmHOD::CancelLoad);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // One press of Esc does one thing, the most urgent first: with a load running and the find bar
    // open, the first press cancels the load and the bar stays for a later one.
    connect(escape, &QShortcut::activated, this, [this] {
        if (IsLoading())
            CancelLoad();
        else if (find_->IsOpen())
            find_->Close();
        else if (modelPage_)
            modelPage_->ShowAll();  // a mesh picked out in the preview
    });
    connect(ui->cmdMessageClose, &QToolButton::clicked, this, [this] { HideMessage(*ui); });

    // The find commands search the text of txtDebug, so its page is brought to the front first.
    // The page is chosen by position, and moving the tabs means changing the 2.
    auto toDebugPage = [this] { ui->tabPages->setCurrentIndex(2); };
    connect(ui->mnuEditFind, &QAction::triggered, this, [this, toDebugPage] {
        toDebugPage();
        find_->Open();
    });
    connect(ui->mnuEditFindNext, &QAction::triggered, this, [this, toDebugPage] {
        toDebugPage();
        find_->Next();
    });
    connect(ui->mnuEditFindPrevious, &QAction::triggered, this, [this, toDebugPage] {
        toDebugPage();
        find_->Previous();
    });
    connect(ui->cmdFindNext, &QPushButton::clicked, this, [this] { find_->Next(); });
    connect(ui->cmdFindPrevious, &QPushButton::clicked, this, [this] { find_->Previous(); });
    connect(ui->cmdFindClose, &QToolButton::clicked, this, [this] { find_->Close(); });

    // A file dropped anywhere on the window opens: no control takes drops of its own.
    for (QWidget* child : findChildren<QWidget*>()) child->setAcceptDrops(false);
    // Line edits accept drops by default and would take a file's address as text before the window
    // saw it. With the children's drops off, Qt passes the event up to the window's own
    // dragEnterEvent and dropEvent.
    setAcceptDrops(true);

    connect(ui->mnuFileOpen, &QAction::triggered, this, &frmHOD::mnuFileOpen_Click);
    connect(ui->mnuFileImportGltf, &QAction::triggered, this, [this] {
        if (IsLoading()) return;
        const QString path = QFileDialog::getOpenFileName(this, "Import glTF", FromFsPath(ToFsPath(FromPath(hodPath_)).parent_path()),
                                                          "glTF Files (*.glb *.gltf);;All Files (*.*)");
        if (!path.isEmpty()) ImportGltfFile(path);
    });
    connect(ui->mnuFileExit, &QAction::triggered, this, &frmHOD::mnuFileExit_Click);
    // "Debug to File" flips its own check mark; a load takes it when it starts.
    connect(ui->mnuHelpAbout, &QAction::triggered, this, &frmHOD::mnuHelpAbout_Click);
    connect(ui->cmdExtract, &QPushButton::clicked, this, &frmHOD::cmdExtract_Click);
    // A texture row is drawn when it becomes the current one, by the mouse
    // or the keyboard, and again when it is clicked once more. A click in
    // the mesh list picks its mesh out in the model preview (ModelPage).
    connect(ui->lstTextures, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        // Clearing the list also changes the current item, to null, and then there is no row to
        // draw.
        if (!current) return;
        // A mouse press on a new row lands here with the button still down and draws the texture;
        // the release then sends itemClicked for the same row. The flag makes that handler skip
        // the second drawing. A row reached by the keyboard leaves the flag false, so a later
        // click on it does draw it again.
        rowJustChanged_ = QApplication::mouseButtons() != Qt::NoButton;
        ShowTexture();
    });
    connect(ui->lstTextures, &QTreeWidget::itemClicked, this, [this] {
        if (!rowJustChanged_) lstTextures_Click();
        // The flag covers one click. The next click on the same row changes no current item, finds
        // it false and draws the row once more.
        rowJustChanged_ = false;
    });
    connect(ui->tvwHOD, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) { ShowDetails(item); });

    // Options are kept as they change; those that change what is shown from
    // the model show it again.
    for (QCheckBox* box : {ui->chkExtractObjects, ui->chkExtractTextures, ui->chkExtractGltf, ui->chkSaveTexture})
        connect(box, &QCheckBox::toggled, this, [this] { SaveOptions(); });
    connect(ui->txtStartWith, &QLineEdit::textChanged, this, [this] { SaveOptions(); });
    connect(ui->mnuOptionsDebugToFile, &QAction::toggled, this, [this] { SaveOptions(); });
    connect(ui->cbxTextureFormat, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { SaveOptions(); });
    connect(ui->cbxTextureFiles, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { SaveOptions(); });
    connect(ui->chkShowHierarchy, &QCheckBox::toggled, this, [this] { ViewOptionChanged(true); });
    connect(ui->chkReverseUV, &QCheckBox::toggled, this, [this] { ViewOptionChanged(false); });
    connect(ui->txtLoD, &QLineEdit::textChanged, this, [this] {
        ViewOptionChanged(false);
        // The model preview draws the level the box names.
        if (!IsLoading() && model_ && modelPage_) modelPage_->Show(*model_, ui->txtLoD->text(), hodPath_);
    });
}

void frmHOD::SetUpMenus() {
    connect(ui->mnuFileOutputFolder, &QAction::triggered, this, &frmHOD::ChooseOutputFolder);
    // Uses triggered and not toggled, because ChooseOutputFolder sets the check mark itself:
    // setChecked sends toggled but not triggered, so that does not come back here and ask for a
    // folder again.
    connect(ui->mnuFileOutputBesideHod, &QAction::triggered, this, [this](bool checked) {
        if (checked) {
            settings_->outputFolder.clear();
            SaveOptions();
            ShowFileState();
        } else {
            ChooseOutputFolder();
        }
    });
    connect(ui->mnuFileOpenOutputFolder, &QAction::triggered, this, &frmHOD::OpenOutputFolder);
}

// Without OpenGL it returns early and modelPage_ is not made, which is why the methods outside
// test modelPage_ before they use it. The constructor still runs its remaining steps after such a
// return.
void frmHOD::Form_Load() {
    ShowFileState();
    ui->prgBar->setValue(0);
    ui->tabPages->setTabEnabled(0, true);
    ui->tabPages->setTabEnabled(1, true);
    // The model preview draws with OpenGL: without it the window does not start.
    if (!tessary::preview::OpenGLAvailable()) {
        FailStart("Unable to CreateDevice for texture preview");
        return;
    }
    previews_.Init(ui->picTexture);
    // The model preview over the mesh picture, its toggles in the row of the count boxes.
    modelPage_ = new tessary::preview::ModelPage(
        {ui->pagePreview, ui->picMesh, ui->lstMeshes, ui->txtNoOfPolygons, ui->txtNoOfTextures});
    modelPage_->ToolBar()->setParent(ui->rowMeshCounts);
    modelPage_->ToolBar()->setGeometry(200, 0, 273, 23);
    // setParent hides a widget as it moves it, so the tool bar needs an explicit show to appear in
    // its new row.
    modelPage_->ToolBar()->show();
    ui->lstTextures->clear();
    ui->cbxTextureFormat->clear();
    // ShowTexture passes the position in this box on as the format to save in, 0 for the bitmap
    // and 1 for the DDS file. A new format belongs at the end, so that the present positions keep
    // their meaning.
    ui->cbxTextureFormat->addItem("Windows Bitmap (*.BMP)");
    ui->cbxTextureFormat->addItem("Direct Draw Surface (*.DDS)");
    ui->cbxTextureFormat->setCurrentIndex(0);
    UpdateLoDHint();
}

// Releases the texture preview.
void frmHOD::Cleanup() { previews_.Cleanup(); }

// The box is modal, so started_ turns false after the user has closed it. Nothing here ends the
// start: the caller returns by itself.
void frmHOD::FailStart(const QString& message) {
    QMessageBox box(QMessageBox::NoIcon, tessary::kProgramName, message, QMessageBox::Ok, this);
    box.exec();
    started_ = false;
}

// ---- settings

void frmHOD::SaveOptions() const { settings_->Save(*ui); }

// The list is changed first, then saved, then the menu is filled from it, so the file of settings
// and the menu both follow the new list.
void frmHOD::AddRecent(const QString& path) {
    settings_->AddRecent(path);
    SaveOptions();
    FillRecentMenu();
}

void frmHOD::RemoveRecent(const QString& path) {
    if (!settings_->RemoveRecent(path)) return;
    SaveOptions();
    FillRecentMenu();
}

void frmHOD::FillRecentMenu() {
    settings_->FillRecentMenu(
        ui->mnuFileRecent, this, [this](const QString& path) { OpenFile(path); },
        [this] {
            SaveOptions();
            FillRecentMenu();
        });
}

void frmHOD::closeEvent(QCloseEvent* event) {
    // MayDiscardChanges gives false when the user cancels the question and also when the save
    // chosen there does not succeed. Either way the event is ignored and the window stays open
    // with its changes.
    if (!IsLoading() && !MayDiscardChanges()) {
        event->ignore();
        return;
    }
    // A load that still runs is cancelled and ends before the window goes:
    // the files it wrote stay whole.
    if (IsLoading()) {
        // Stop comes before HoldBackLoads, which calls ShowSaveState, and that asks IsLoading
        // before it enables the save commands.
        session_->Stop();
        HoldBackLoads(false);
    }
    settings_->SaveOnClose(*ui, *this);
    QMainWindow::closeEvent(event);
}

// ---- files

void frmHOD::mnuFileOpen_Click() {
    if (IsLoading()) return;
    QFileDialog dialog(this, "Open HW2 .HOD File");
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters({"HOD Files (*.hod)", "All Files (*.*)"});
    dialog.selectNameFilter("HOD Files (*.hod)");
    if (!settings_->lastFolder.isEmpty() && QFileInfo(settings_->lastFolder).isDir()) dialog.setDirectory(settings_->lastFolder);
    if (dialog.exec() != QDialog::Accepted) return;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.first().isEmpty()) return;
    // The folder is remembered as soon as a file is chosen, whether or not that file then loads,
    // so the next dialog starts where the user last looked.
    settings_->lastFolder = QFileInfo(files.first()).absolutePath();
    SaveOptions();
    OpenFile(files.first());
}

// The question about unsaved changes comes while hodPath_ still names the old file, because Save
// in that question writes to hodPath_. With the new path set first, the old model would be written
// over the file about to be opened. imported_ is cleared before the load, so that FinishLoad
// treats the result as a file on disk.
void frmHOD::OpenFile(const QString& path) {
    if (IsLoading() || !MayDiscardChanges()) return;
    hodPath_ = ToPath(path);
    imported_ = false;
    ShowFileState();
    LoadHOD();
}

void frmHOD::cmdExtract_Click() {
    if (IsLoading()) return;
    // The exports of an import would go beside its scene, whose .glb they could replace.
    if (imported_) {
        ShowMessage(*ui, tessary::LoadMessage::Kind::Warning,
                    "The imported model is not a HOD file yet: save it with File > Save As, then extract.", QString());
        return;
    }
    // The exports run over the model as it is, edits and all; a file read
    // again loses the model's changes.
    if (!ExportsFromModel() && !MayDiscardChanges()) return;
    // True asks for the exports over the model in memory where that can be done. LoadHOD tests
    // ExportsFromModel again and reads the file when it cannot.
    LoadHOD(true);
}

// Decides whether an extraction can work from memory. The model shown must be the very object the
// last load produced, compared by pointer and not by content, because edits are made on that
// object and its outcome must still describe it. With no model or no outcome yet the answer is
// false and the file is read.
bool frmHOD::ExportsFromModel() const {
    return model_ && lastOutcome_ && lastOutcome_->model == model_ && tessary::CanExportFrom(*lastOutcome_);
}

void frmHOD::mnuFileExit_Click() {
    Cleanup();
    close();
}

// A second click while the window is open raises that window. Once it has closed, WA_DeleteOnClose
// has deleted it, about_ is null and a new one is made.
void frmHOD::mnuHelpAbout_Click() {
    if (!about_) {
        // A window of its own, not owned by this one: it stays open when the
        // main window closes, and the program ends when both are closed.
        about_ = new frmAbout();
        about_->setAttribute(Qt::WA_DeleteOnClose);
    }
    about_->show();
    about_->raise();
    about_->activateWindow();
}

// A folder the user chose comes first, then the folder of the HOD file: with none chosen,
// ships/a.hod gives ships. The result is empty when no file is open, and also for a bare name such
// as a.hod, so callers must be ready for an empty path.
std::filesystem::path frmHOD::OutputFolder() const {
    if (!settings_->outputFolder.isEmpty()) return ToFsPath(settings_->outputFolder);
    if (hodPath_.empty()) return {};
    return std::filesystem::path(hodPath_).parent_path();
}

void frmHOD::ChooseOutputFolder() {
    const QString start = settings_->outputFolder.isEmpty() ? FromFsPath(OutputFolder()) : settings_->outputFolder;
    const QString chosen = QFileDialog::getExistingDirectory(this, "Output Folder", start);
    if (!chosen.isEmpty()) settings_->outputFolder = chosen;
    // A checkable menu entry flips its own mark when clicked, before any folder is chosen. The
    // mark is therefore set again from the setting: unchecking "beside the HOD file" and then
    // cancelling the dialog leaves outputFolder empty, and the entry is checked once more.
    ui->mnuFileOutputBesideHod->setChecked(settings_->outputFolder.isEmpty());
    SaveOptions();
    ShowFileState();
}

void frmHOD::OpenOutputFolder() {
    const std::filesystem::path folder = OutputFolder();
    if (folder.empty()) return;
    // The folder may be relative when hodPath_ is, and a file address needs an absolute path to
    // mean the same place to the program that opens it.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(FromFsPath(folder)).absoluteFilePath()));
}

// Qt sends no dropEvent for a drag that was not accepted here, so files without a HOD file among
// them show as refused while still held over the window.
void frmHOD::dragEnterEvent(QDragEnterEvent* event) {
    if (IsLoading() || !event->mimeData()->hasUrls()) return;
    const QList<QUrl> urls = event->mimeData()->urls();
    if (std::any_of(urls.begin(), urls.end(), IsHodFile)) event->acceptProposedAction();
}

void frmHOD::dropEvent(QDropEvent* event) {
    if (IsLoading() || !event->mimeData()->hasUrls()) return;
    // The first HOD file dropped is opened.
    for (const QUrl& url : event->mimeData()->urls())
        if (IsHodFile(url)) {
            event->acceptProposedAction();
            settings_->lastFolder = QFileInfo(url.toLocalFile()).absolutePath();
            OpenFile(url.toLocalFile());
            return;
        }
}

// The caption names the open file; the output folder's commands say where it is.
void frmHOD::ShowFileState() {
    QString caption = QString("%1 v%2.%3.%4")
                          .arg(tessary::kProgramName)
                          .arg(tessary::kVersionMajor)
                          .arg(tessary::kVersionMinor)
                          .arg(tessary::kVersionRevision);
    // While a load runs, lastOutcome_ still tells of the file before it, so the new name is shown
    // without asking it. After the load, a file that could not be opened leaves the caption with
    // the program and version alone.
    const bool open = !hodPath_.empty() &&
                      (IsLoading() || !lastOutcome_ || lastOutcome_->end != tessary::LoadEnd::NotOpened);
    // The caption grows in steps: the program with v2.0.1, say, then " - ship.hod" for an open
    // file, then "*" for unsaved changes.
    if (open) caption += " - " + QFileInfo(FromPath(hodPath_)).fileName();
    // Changes not saved yet.
    if (open && document_->Modified()) caption += "*";
    setWindowTitle(caption);
    ui->mnuFileOpenOutputFolder->setEnabled(!OutputFolder().empty());
    const QString folder = QDir::toNativeSeparators(FromFsPath(OutputFolder()));
    ui->mnuFileOpenOutputFolder->setStatusTip(folder);
    ui->mnuFileOutputFolder->setStatusTip(settings_->outputFolder.isEmpty() ? QString("Now beside the HOD file")
                                                                  : "Now " + QDir::toNativeSeparators(settings_->outputFolder));
}

// ---- the load

void frmHOD::HoldBackLoads(bool hold) {
    // Every control that would change a load: the options with "Extract"
    // (and whatever else stands in their frame), opening, the output folder.
    ui->frOptions->setEnabled(!hold);
    for (QAction* a : {ui->mnuFileOpen, ui->mnuFileOutputFolder, ui->mnuFileOutputBesideHod,
                       ui->mnuOptionsDebugToFile})
        a->setEnabled(!hold);
    ui->mnuFileRecent->setEnabled(!hold);
    // The save commands do not simply follow hold: after a load they come back only if the file
    // was read whole, which ShowSaveState decides.
    ShowSaveState();
    if (auto* cancel = ui->barStatus->findChild<QPushButton*>("cmdCancel")) {
        cancel->setVisible(hold);
        cancel->setEnabled(hold);
    }
}

// Returns true when the load must not start. It runs before anything is read or written, so a
// mistyped number costs the user nothing. The first bad box is reported, focused and selected so
// that typing replaces its text; a second bad box shows up on the next try.
bool frmHOD::RefuseOptionText(const tessary::LoadOptions& options) {
    // The boxes the load reads: both for the OBJ files, the level alone for a glTF file.
    const bool readsLevel = options.extractObjects || (options.extractGltf && !options.allLevels);
    if (!readsLevel) return false;
    // text refers to strings inside options and copies nothing, so a Box must not outlive the
    // options passed in. name goes both into the parser's error and into the message to the user.
    struct Box {
        const std::string& text;
        const char* name;
        QLineEdit* edit;
        bool read;
    };
    for (const Box& box : {Box{options.lodText, "LoD to Extract", ui->txtLoD, true},
                           Box{options.startWithText, "Start With", ui->txtStartWith, options.extractObjects}}) {
        if (!box.read) continue;
        try {
            tessary::ParseOptionNumber(box.text, box.name, 0);
        } catch (const tessary::HodError& e) {
            const QString report = FromPath(e.what());
            ui->barStatus->showMessage(hodPath_.empty() ? report : ShownPath(hodPath_) + ": " + report);
            ShowMessage(*ui, tessary::LoadMessage::Kind::Error,
                        QString("The \u201C%1\u201D box holds \u201C%2\u201D, which is not a number: nothing was "
                                "read or written.")
                            .arg(box.name, box.edit->text()),
                        report);
            box.edit->setFocus(Qt::OtherFocusReason);
            box.edit->selectAll();
            return true;
        }
    }
    return false;
}

// Starts a load and returns at once; the result arrives later in FinishLoad. exportsOnly asks for
// the exports over the model in memory, which happens only if ExportsFromModel agrees. The option
// boxes are checked first, since a refusal shows a message that HideMessage further down would
// take away.
void frmHOD::LoadHOD(bool exportsOnly) {
    if (IsLoading()) return;
    const tessary::LoadOptions options = Options();
    if (RefuseOptionText(options)) return;
    // Kept for FinishLoad, which must word its status by the options this load ran with, even if
    // the controls read differently by then.
    loadOptions_ = options;
    tessary::LoadRequest request;
    request.hodPath = hodPath_;
    request.logDecimalPoint = LogDecimalPoint();
    if (!settings_->outputFolder.isEmpty()) request.outputDir = ToFsPath(settings_->outputFolder);
    const bool fromModel = exportsOnly && ExportsFromModel();
    // The session gets its own copy of the outcome, because FinishLoad replaces lastOutcome_. The
    // copy still points to the same model, so the exports see its edits.
    if (fromModel) request.readBefore = std::make_shared<const tessary::LoadOutcome>(*lastOutcome_);
    SaveOptions();

    HideMessage(*ui);
    ClearTexture();
    // The edits of the model shown go with it, unless the exports run over it.
    if (!fromModel) document_->Reset(nullptr);
    // The controls are held back before the session starts, so that no option or second file can
    // slip in between. FinishLoad releases them.
    HoldBackLoads(true);
    session_->Start(std::move(request), options);
    ShowFileState();
    emit loadStarted();
}

void frmHOD::CancelLoad() { session_->Cancel(); }

// Turns the scene into a model, writes that model as HOD bytes in memory and loads those bytes
// through the same session as a file, so that FinishLoad and the views need no second path. True
// means the load has started, not that it has ended.
bool frmHOD::ImportGltfFile(const QString& path) {
    if (IsLoading() || !MayDiscardChanges()) return false;
    const std::filesystem::path scene = ToFsPath(path);
    tessary::ImportResult imported;
    tessary::Bytes bytes;
    // Conversion and writing both finish before hodPath_, imported_ or document_ change, so a
    // scene that cannot be imported leaves the open model and its path in place.
    try {
        imported = tessary::ImportGltf({scene, {}});
        bytes = tessary::WriteHOD(*imported.model).bytes;
    } catch (const tessary::ImportError& e) {
        // An import can fail for several reasons at once. The sentence joins them with semicolons
        // on one line, while the report gives each its own line.
        QStringList problems;
        for (const std::string& p : e.problems()) problems << QString::fromStdString(p);
        ui->barStatus->showMessage("Not imported: " + QDir::toNativeSeparators(path));
        ShowMessage(*ui, tessary::LoadMessage::Kind::Error,
                    QString("%1 was not imported: %2").arg(QFileInfo(path).fileName(), problems.join("; ")),
                    problems.join("\n"));
        return false;
    } catch (const std::exception& e) {
        const QString report = QString::fromStdString(e.what());
        ui->barStatus->showMessage("Not imported: " + report);
        ShowMessage(*ui, tessary::LoadMessage::Kind::Error,
                    QString("%1 was not imported: %2").arg(QFileInfo(path).fileName(), report), report);
        return false;
    }
    // The model is shown as a load of the HOD file it becomes reads it, from
    // memory: the log, the lists, the tree and the preview. Nothing is
    // written until it is saved, and no export runs.
    hodPath_ = ToPath(FromFsPath(tessary::ImportTarget(scene, scene.parent_path())));
    // hodPath_ now names a file the import has not been saved to. This flag keeps that path out of
    // the recent list, makes SaveFile ask for a name first, and holds back Extract until
    // SaveFileAs clears it.
    imported_ = true;
    // The import's own lines wait here because the load writes its log first; FinishLoad adds them
    // after it.
    importLog_ = {"Imported " + ToPath(QDir::toNativeSeparators(path)) + " (not saved yet):"};
    importLog_.insert(importLog_.end(), imported.log.begin(), imported.log.end());
    tessary::LoadOptions options = Options();
    // With these four off nothing is exported, and FinishLoad, which tests the same four in
    // loadOptions_, leaves out its "Wrote ... in ..." status.
    options.extractObjects = options.extractTextures = options.extractGltf = options.debugToFile = false;
    loadOptions_ = options;
    tessary::LoadRequest request;
    request.hodPath = hodPath_;
    request.bytes = std::make_shared<const tessary::Bytes>(std::move(bytes));
    request.logDecimalPoint = LogDecimalPoint();
    HideMessage(*ui);
    ClearTexture();
    document_->Reset(nullptr);
    HoldBackLoads(true);
    session_->Start(std::move(request), options);
    ShowFileState();
    emit loadStarted();
    return true;
}

// Waits in an event loop of its own, because FinishLoad is called through this thread's events and
// would not run in a plain blocking wait. The loop ends at loadFinished or when the time is up,
// whichever comes first. False means the load still runs; it is not cancelled.
bool frmHOD::WaitForLoad(int timeoutMs) {
    if (!IsLoading()) return true;
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    // Both connections end with loop, a local object, so none is left behind after the return.
    connect(this, &frmHOD::loadFinished, &loop, &QEventLoop::quit);
    connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    timeout.start(timeoutMs);
    loop.exec();
    return !IsLoading();
}

// Works in a fixed order: the model and its views, then the status and message while outcome is
// still whole, then the move into lastOutcome_, then document_, and the controls last. A load that
// did not start leaves model_ as it was. After the move only lastOutcome_ may be read, as outcome
// has given up its contents.
void frmHOD::FinishLoad(tessary::LoadOutcome outcome) {
    if (outcome.started) model_ = outcome.model;
    if (outcome.started) views_->ShowLists(*model_);
    if (outcome.started && modelPage_) modelPage_->Show(*model_, ui->txtLoD->text(), hodPath_);

    std::string report = outcome.started ? outcome.Summary() : outcome.error;
    // A file that is not a ship model says what it is.
    if (outcome.model->kind == tessary::HodKind::Background || outcome.model->kind == tessary::HodKind::Lights)
        report = std::string(tessary::HodKindText(outcome.model->kind)) + ", " + report;
    QString status = hodPath_.empty() ? FromPath(report) : ShownPath(hodPath_) + ": " + FromPath(report);
    // After an extraction, what was written and where.
    if (loadOptions_.extractObjects || loadOptions_.extractTextures || loadOptions_.extractGltf ||
        loadOptions_.debugToFile) {
        const std::string written = tessary::WrittenWords(outcome.written);
        // An extraction that wrote nothing still says so, as "Wrote no files in" and the folder,
        // followed by the load's own report.
        status = QString("Wrote %1 in %2; %3")
                     .arg(written.empty() ? QString("no files") : QString::fromStdString(written),
                          QDir::toNativeSeparators(QFileInfo(FromFsPath(OutputFolder())).absoluteFilePath()),
                          FromPath(report));
    }
    ui->barStatus->showMessage(status);

    tessary::LoadMessage message = tessary::MessageFor(outcome);
    if (hodPath_.empty()) message.sentence = "No HOD file is open: open one with File > Open, or drop one here.";
    if (message.kind != tessary::LoadMessage::Kind::None)
        ShowMessage(*ui, message.kind, FromCp1252(message.sentence), FromPath(message.report));
    // The line that says what went wrong is the log's last: it is shown.
    if (message.kind == tessary::LoadMessage::Kind::Error || message.kind == tessary::LoadMessage::Kind::Warning) {
        ui->txtDebug->moveCursor(QTextCursor::End);
        ui->txtDebug->ensureCursorVisible();
        // Once more when the text box has laid the lines out.
        QTimer::singleShot(0, ui->txtDebug, [log = ui->txtDebug] {
            log->verticalScrollBar()->setValue(log->verticalScrollBar()->maximum());
        });
    }

    // There are three cases for the recent list. A file that was opened goes in, even if reading
    // it stopped early; one that could not be opened goes out; a load that did not start says
    // nothing about the file, so its path is left alone.
    const bool opened = outcome.end != tessary::LoadEnd::NotOpened && outcome.end != tessary::LoadEnd::NotStarted;
    if (!hodPath_.empty() && !imported_) {
        if (opened)
            AddRecent(FromPath(hodPath_));
        else if (outcome.end == tessary::LoadEnd::NotOpened)
            RemoveRecent(FromPath(hodPath_));
    }
    lastOutcome_ = std::move(outcome);
    // The exports over the model edited keep its edits and their undo.
    if (document_->Model() != model_ || !lastOutcome_->started) document_->Reset(lastOutcome_->started ? model_ : nullptr);
    if (imported_) {
        for (const std::string& line : importLog_) session_->LogLine(line);
        session_->FlushLog();
        // An import exists nowhere on disk as a HOD file, so it counts as changed from the start,
        // before the user has made any edit.
        document_->MarkUnsaved();
    }
    session_->ResetProgress();
    // By way of ShowSaveState this reads document_ and lastOutcome_, so both must be set by now.
    // Called earlier, it would judge the save commands by the load before.
    HoldBackLoads(false);
    ShowFileState();
    ShowModel();
    if (find_) find_->LogChanged();
    // Sent last, so that whoever waits in WaitForLoad wakes to a window that already shows the
    // model and has its controls back.
    emit loadFinished();
}

// ---- what is shown from the model

void frmHOD::ShowModel() {
    views_->ShowTree(model_.get(), ui->chkShowHierarchy->isChecked());
    UpdateLoDHint();
    // Every view of the model follows here (the texture preview follows its row).
    emit modelShown();
}

// Show Hierarchy shows the tree again (or empties it); LoD and Reverse UV
// leave the tree as the user has opened it. Each view of the model follows.
void frmHOD::ViewOptionChanged(bool tree) {
    // The option is saved even with no model or during a load; just the showing is skipped, and
    // FinishLoad's ShowModel reads the hierarchy box afresh.
    SaveOptions();
    if (IsLoading() || !model_) return;
    if (tree) views_->ShowTree(model_.get(), ui->chkShowHierarchy->isChecked());
    if (ui->lstTextures->currentItem()) ShowTexture();
    emit modelShown();
}

void frmHOD::UpdateLoDHint() {
    QString hint = "Valid Values - 0,1,2";
    // The general hint stands until a file has been opened and read. Then the tip lists what the
    // model really has, for example "Levels of detail in this file: 0, 1", or says that there are
    // none.
    if (model_ && lastOutcome_ && lastOutcome_->started && lastOutcome_->end != tessary::LoadEnd::NotOpened) {
        QStringList levels;
        for (int32_t lod : tessary::LevelsOfDetail(*model_)) levels << QString::number(lod);
        hint = levels.isEmpty() ? QString("This file has no levels of detail")
                                : "Levels of detail in this file: " + levels.join(", ");
    }
    ui->txtLoD->setToolTip(hint);
    ui->lblLoD->setToolTip(hint);
}

void frmHOD::ShowDetails(QTreeWidgetItem* item) {
    // During a load model_ still points to the model before it, so null is passed in its place,
    // and the details do not show values of a file that is on its way out.
    views_->ShowDetails(IsLoading() ? nullptr : model_.get(), item, LogDecimalPoint());
}

void frmHOD::ShowTexture() {
    // The tables of the model shown; a load that runs has not made its own yet.
    if (IsLoading() || !model_) return;
    tessary::preview::TextureClick click;
    if (QTreeWidgetItem* row = ui->lstTextures->currentItem()) {
        click.selected = true;
        // The preview counts rows from 1, the list from 0: the third row has index 2 and is passed
        // as 3. With no row chosen, selected keeps its default.
        click.rowPosition = ui->lstTextures->indexOfTopLevelItem(row) + 1;
    }
    // The save box is passed on with each drawing, not just with a click. A redraw after an edit
    // or a changed option therefore asks for the file to be saved again as well.
    click.saveTexture = ui->chkSaveTexture->isChecked();
    click.formatIndex = ui->cbxTextureFormat->currentIndex();
    click.folder = OutputFolder();
    const tessary::preview::TextureShown shown = previews_.lstTextures_Click(click, model_->textures);
    ui->txtTextureMIPLevels->setText(shown.drawn ? QString::number(shown.mipLevels) : QString());
    QLabel* note = ui->lblTextureNote;
    // The note needs both a chosen row and a reason. A reason given with no row chosen is not
    // shown, since there is no texture it could speak of.
    if (shown.why.empty() || !click.selected) {
        note->hide();
    } else {
        note->setText("This texture cannot be drawn: " + FromPath(shown.why) + ".");
        note->show();
        // The note is placed again after its text is set and it is shown, because PicturesResized
        // also calls PlaceTextureNote.
        PicturesResized();
    }
    if (!shown.saved.empty())
        ui->barStatus->showMessage("Saved " + QDir::toNativeSeparators(FromFsPath(shown.saved)));
    else if (!shown.saveError.empty())
        ui->barStatus->showMessage("Could not save the texture in " +
                                    QDir::toNativeSeparators(FromFsPath(click.folder)) + ": " +
                                    FromPath(shown.saveError));
}

void frmHOD::lstTextures_Click() { ShowTexture(); }

void frmHOD::ClearTexture() {
    previews_.ClearTexture();
    ui->txtTextureMIPLevels->clear();
    ui->lblTextureNote->hide();
}

void frmHOD::PicturesResized() {
    previews_.PicturesResized();
    PlaceTextureNote(*ui);
}

bool frmHOD::eventFilter(QObject* watched, QEvent* event) {
    // The lists follow the size of the tab pages, which can change without the window's own resize
    // event telling their final size. The event is then passed on, so the tabs still handle it
    // themselves.
    if (watched == ui->tabPages && event->type() == QEvent::Resize) GrowLists(*ui);
    return QMainWindow::eventFilter(watched, event);
}

QString frmHOD::StatusText() const { return ui->barStatus->currentMessage(); }

// Takes a snapshot of the controls. A load works with this copy, so later changes in the window do
// not reach it.
tessary::LoadOptions frmHOD::Options() const {
    tessary::LoadOptions options;
    options.extractObjects = ui->chkExtractObjects->isChecked();
    options.extractTextures = ui->chkExtractTextures->isChecked();
    options.showHierarchy = ui->chkShowHierarchy->isChecked();
    options.reverseUV = ui->chkReverseUV->isChecked();
    options.SetLodText(ui->txtLoD->text().toStdString());
    options.extractGltf = ui->chkExtractGltf->isChecked();
    const int files = ui->cbxTextureFiles->currentIndex();
    // Position 1 is PNG and 2 is both; the rest fall to DDS, which includes position 0 and the -1
    // that a box with no choice gives.
    options.textureFormat = files == 1   ? tessary::TextureFileFormat::Png
                            : files == 2 ? tessary::TextureFileFormat::Both
                                         : tessary::TextureFileFormat::Dds;
    options.startWithText = ui->txtStartWith->text().toStdString();
    options.debugToFile = ui->mnuOptionsDebugToFile->isChecked();
    return options;
}

// ---- the start of a load: the window forgets the previous file

void frmHOD::ResetOutputs() {
    views_->Clear();
    if (modelPage_) modelPage_->Clear();
}

bool frmHOD::SelectTreeNode(const QString& name) { return views_->SelectTreeNode(name); }

// ---- editing: the undo stack, saving, the question before changes are lost

void frmHOD::SetUpEditing() {
    // The Undo and Redo actions and the connections below are bound to this one stack. That is why
    // document_ is made once in the constructor and afterwards given new models through Reset, and
    // not replaced.
    QUndoStack& stack = document_->Stack();
    // Undo and Redo head the Edit menu, each with the name of its edit.
    QAction* undo = stack.createUndoAction(this, "&Undo");
    undo->setObjectName("mnuEditUndo");
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    QAction* redo = stack.createRedoAction(this, "&Redo");
    redo->setObjectName("mnuEditRedo");
    redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    // Undo, Redo and the separator are each inserted before this same entry, so they end up in the
    // order they are added. In an empty menu value(0) gives null, and insertAction then appends.
    QAction* first = ui->mnuEdit->actions().value(0);
    ui->mnuEdit->insertAction(first, undo);
    ui->mnuEdit->insertAction(first, redo);
    ui->mnuEdit->insertSeparator(first);
    connect(&stack, &QUndoStack::cleanChanged, this, [this] { ShowFileState(); });

    // A value of the details edited in place: checked as it is typed, then
    // one edit of the model on the undo stack.
    auto* editor = new DetailEditor(
        [this](const QModelIndex& index, const QString& text) { return views_->Refusal(index, text); },
        [this](const QModelIndex& index, const QString& text) {
            if (IsLoading() || !model_) return;
            try {
                tessary::ModelEdit edit = views_->EditOfValue(index, text);
                // An edit that changes nothing, such as the same value typed again, is not pushed:
                // it would mark the model as changed and leave an undo step with no effect.
                if (!edit.Empty()) document_->Push(new EditCommand(*model_, std::move(edit)));
            } catch (const tessary::EditError& e) {
                ui->barStatus->showMessage(FromEditText(e.what()));
            }
        },
        ui->tblDetails);
    ui->tblDetails->setItemDelegate(editor);
    ui->tblDetails->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                    QAbstractItemView::SelectedClicked);
    // A name of the texture list, the mesh list or the tree edited in place
    // (F2, or Rename in the list's menu), checked as it is typed in the same way.
    const std::pair<QTreeWidget*, ModelViews::NameList> names[] = {{ui->lstTextures, ModelViews::NameList::Textures},
                                                                   {ui->lstMeshes, ModelViews::NameList::Meshes},
                                                                   {ui->tvwHOD, ModelViews::NameList::Tree}};
    for (const auto& [list, kind] : names) {
        // Before C++20 a lambda cannot capture a name from a structured binding directly, hence
        // kind = kind, which makes a copy. The copy also outlives the loop, as it must.
        auto* editor = new DetailEditor(
            [this, kind = kind](const QModelIndex& index, const QString& text) { return views_->NameRefusal(kind, index, text); },
            [this, kind = kind](const QModelIndex& index, const QString& text) {
                if (IsLoading() || !model_) return;
                try {
                    tessary::ModelEdit edit = views_->EditOfName(kind, index, text);
                    if (!edit.Empty()) document_->Push(new EditCommand(*model_, std::move(edit)));
                } catch (const tessary::EditError& e) {
                    ui->barStatus->showMessage(FromEditText(e.what()));
                }
            },
            list, 0);
        list->setItemDelegateForColumn(0, editor);
        // Only the edit key starts an edit by itself, since clicks in these lists choose rows and
        // draw textures. Rename in the menus calls editItem, which does not depend on these
        // triggers.
        list->setEditTriggers(QAbstractItemView::EditKeyPressed);
    }
    SetUpRecordCommands();
    connect(document_.get(), &ModelDocument::modelChanged, this, &frmHOD::ShowEditedModel);
    connect(ui->mnuFileSave, &QAction::triggered, this, [this] { SaveFile(); });
    connect(ui->mnuFileSaveAs, &QAction::triggered, this, [this] {
        if (!ui->mnuFileSaveAs->isEnabled()) return;
        QFileDialog dialog(this, "Save HW2 .HOD File As");
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilters({"HOD Files (*.hod)", "All Files (*.*)"});
        // A name typed without an ending gets this one: "ship" is saved as ship.hod.
        dialog.setDefaultSuffix("hod");
        dialog.selectFile(FromPath(hodPath_));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
        SaveFileAs(dialog.selectedFiles().first());
    });
}

// A model is saved when its file was read whole: one read only in part
// would be written without what was not read.
void frmHOD::ShowSaveState() {
    const bool whole = !IsLoading() && document_->Model() && lastOutcome_ &&
                       (lastOutcome_->end == tessary::LoadEnd::EndOfFile || lastOutcome_->end == tessary::LoadEnd::LeftOver);
    // These two states are used as a rule by the code too: SaveFile and SaveFileAs test them, and
    // the Replace entries of the texture and mesh menus follow mnuFileSave. They have to be set
    // again whenever a load starts or ends, which HoldBackLoads does.
    ui->mnuFileSave->setEnabled(whole);
    ui->mnuFileSaveAs->setEnabled(whole);
}

// True means the model is on disk. MayDiscardChanges relies on that, so each way out without a
// save must give false.
bool frmHOD::SaveFile() {
    if (!ui->mnuFileSave->isEnabled() || hodPath_.empty()) return false;
    // An import has no file of its own yet: its name is asked for first.
    if (imported_) {
        ui->mnuFileSaveAs->trigger();
        // trigger runs the whole Save As dialog before it returns, but gives no result. A save
        // that succeeded has cleared imported_, so the flag tells a save from a cancelled dialog
        // or an error.
        return !imported_;
    }
    return SaveFileAs(FromPath(hodPath_));
}

bool frmHOD::SaveFileAs(const QString& path) {
    if (!ui->mnuFileSaveAs->isEnabled()) return false;
    const std::filesystem::path target = ToFsPath(path);
    try {
        const ModelDocument::Saved saved = document_->Save(target);
        HideMessage(*ui);
        QString status = "Saved " + QDir::toNativeSeparators(FromFsPath(saved.path));
        if (saved.backedUp) status += "; the file as it was is kept as " + QFileInfo(FromFsPath(saved.path)).fileName() + ".bak";
        if (!saved.notes.empty()) status += "; " + FromPath(saved.notes);
        ui->barStatus->showMessage(status);
        // imported_ is read here before it is cleared below. An import saved under the name
        // proposed for it has a path equal to hodPath_, yet it still has to enter the recent list.
        // Saving a file over itself leaves the list alone.
        if (ToPath(path) != hodPath_ || imported_) {
            hodPath_ = ToPath(path);
            AddRecent(path);
        }
        imported_ = false;
        ShowFileState();
        return true;
    } catch (const tessary::HodError& e) {
        const QString report = FromPath(e.what());
        ui->barStatus->showMessage("Not saved: " + report);
        ShowMessage(*ui, tessary::LoadMessage::Kind::Error,
                    "The model was not saved: " + report + ". The file on disk is as it was.", report);
        return false;
    }
}

// Gives true when the caller may go on and let the model go: nothing is unsaved, the save
// succeeded, or the user chose Discard. Closing the box in any other way counts as Cancel, and the
// caller must then leave everything as it is.
bool frmHOD::MayDiscardChanges() {
    if (!document_->Modified()) return true;
    QMessageBox box(QMessageBox::Warning, tessary::kProgramName,
                    QString("The changes to %1 are not saved.").arg(QFileInfo(FromPath(hodPath_)).fileName()),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    box.setObjectName("msgUnsavedChanges");
    box.setInformativeText("Save them before they are lost?");
    box.setDefaultButton(QMessageBox::Save);
    switch (box.exec()) {
        case QMessageBox::Save: return SaveFile();
        case QMessageBox::Discard:
            // Clearing deletes the commands without undoing them. model_ keeps the changes in
            // memory until the caller loads something else or closes, but they can no longer be
            // undone.
            document_->Stack().clear();
            ShowFileState();
            return true;
        default: return false;
    }
}

// Runs after each change of the model that document_ reports, and brings the views up to date by
// hand, as they hold copies of the model's names and values in their rows.
void frmHOD::ShowEditedModel() {
    if (IsLoading() || !model_) return;
    // The tree keeps its open nodes and the node shown; the details, the
    // lists and the model preview show the model as it is now.
    views_->ShowTreeAgain(model_.get(), ui->chkShowHierarchy->isChecked());
    ShowDetails(ui->tvwHOD->currentItem());
    // The texture chosen stays chosen, drawn as it is now.
    const int texture = ui->lstTextures->indexOfTopLevelItem(ui->lstTextures->currentItem());
    views_->ShowLists(*model_);
    if (texture >= 0 && texture < ui->lstTextures->topLevelItemCount()) {
        {
            // Setting the current item would call ShowTexture through currentItemChanged, and the
            // call below would draw a second time. The signal is blocked and the drawing done
            // once, explicitly, which also works when the row number has not changed.
            const QSignalBlocker quiet(ui->lstTextures);
            ui->lstTextures->setCurrentItem(ui->lstTextures->topLevelItem(texture));
        }
        ShowTexture();
    }
    if (modelPage_) modelPage_->Show(*model_, ui->txtLoD->text(), hodPath_, true);
    ShowFileState();
    emit modelShown();
}

// ---- a texture replaced from a picture file, or written out as one

bool frmHOD::ReplaceTexture(int row, const QString& path, const QString& format) {
    // row counts from 0, as the list does; the status line adds 1, so row 0 is reported as Texture
    // 1.
    if (IsLoading() || !model_ || row < 0) return false;
    try {
        const tessary::TextureImage picture = tessary::ReadImageFile(ToFsPath(path));
        tessary::ModelEdit edit = tessary::ReplaceTexture(*model_, size_t(row), picture, format.toStdString());
        // Reading the picture and building the edit come first and can both throw. The model is
        // changed through this push, so an error before it leaves the model and the undo stack as
        // they were.
        document_->Push(new EditCommand(*model_, std::move(edit)));
        ui->barStatus->showMessage(QString("Texture %1 replaced from %2 (%3 x %4)")
                                       .arg(row + 1)
                                       .arg(QDir::toNativeSeparators(path))
                                       .arg(picture.width)
                                       .arg(picture.height));
        return true;
    } catch (const tessary::EditError& e) {
        const QString why = FromEditText(e.what());
        ui->barStatus->showMessage("Not replaced: " + why);
        ShowMessage(*ui, tessary::LoadMessage::Kind::Warning, why, QString());
        return false;
    }
}

// Asks for the format and then calls ReplaceTexture. The format the texture has now is preselected
// and marked. For a format not in the table, an extra first entry leaves the choice to the
// picture.
bool frmHOD::ReplaceTextureAsking(int row, const QString& path) {
    if (IsLoading() || !model_ || row < 0 || size_t(row) >= model_->textures.LMIP.size()) return false;
    const tessary::LMIPRecord& texture = model_->textures.LMIP[size_t(row)];
    struct Format {
        const char* format;
        const char* words;
    };
    static const Format kFormats[] = {{"DXT1", "DXT1 (alpha only on or off)"},
                                      {"DXT3", "DXT3 (alpha in 16 steps)"},
                                      {"DXT5", "DXT5 (smooth alpha)"},
                                      {"8888", "8888 (not compressed)"}};
    // items and formats run in step: the entry at one position describes the format at the same
    // position. For a DXT5 texture no extra entry is added, current becomes 2 and the text reads
    // "DXT5 (smooth alpha), as now". For an unknown type there are five entries and current stays
    // 0.
    QStringList items;
    QStringList formats;
    int current = 0;
    const bool known = std::any_of(std::begin(kFormats), std::end(kFormats),
                                   [&](const Format& f) { return texture.sType == f.format; });
    if (!known) {
        // What ReplaceTexture takes for a format it does not write.
        items << "As the picture needs (DXT5 with alpha, DXT1 without)";
        formats << QString();
    }
    for (const Format& f : kFormats) {
        if (texture.sType == f.format) current = int(items.size());
        items << QString(f.words) + (texture.sType == f.format ? ", as now" : "");
        formats << f.format;
    }
    QInputDialog dialog(this);
    dialog.setObjectName("dlgTextureFormat");
    dialog.setWindowTitle("Replace " + FromCp1252(texture.sDDSLongName));
    dialog.setLabelText("Encode " + QFileInfo(path).fileName() + " as:");
    dialog.setComboBoxItems(items);
    dialog.setComboBoxEditable(false);
    dialog.setTextValue(items[current]);
    dialog.setOkButtonText("Replace");
    if (dialog.exec() != QDialog::Accepted) {
        ui->barStatus->showMessage("Not replaced: no format was chosen");
        return false;
    }
    // The dialog returns text, so the format is found through the position of that text. The
    // entries all differ, which makes the position certain; a text not found gives an empty
    // format, the same as the extra entry.
    const int chosen = items.indexOf(dialog.textValue());
    return ReplaceTexture(row, path, chosen < 0 ? QString() : formats[chosen]);
}

// Writes the texture as the model holds it now, unsaved edits included. The model is not changed,
// so nothing is pushed on the undo stack.
bool frmHOD::ExportTexture(int row, const QString& path) {
    if (IsLoading() || !model_ || row < 0) return false;
    try {
        tessary::ExportTexture(*model_, size_t(row), ToFsPath(path));
        ui->barStatus->showMessage("Saved " + QDir::toNativeSeparators(path));
        return true;
    } catch (const tessary::HodError& e) {
        ui->barStatus->showMessage("Could not save the texture as " + QDir::toNativeSeparators(path) + ": " +
                                   FromPath(e.what()));
        return false;
    }
}

bool frmHOD::ReplaceMeshLevel(int row, const QString& path) {
    if (IsLoading() || !model_ || row < 0) return false;
    // The list row is turned into a mesh and level through MeshRows, built anew from the present
    // model. A row with a negative mult has no level that can be replaced and is refused, as is a
    // row past the end.
    const std::vector<tessary::MeshRow> rows = tessary::MeshRows(*model_);
    if (size_t(row) >= rows.size() || rows[size_t(row)].mult < 0) return false;
    const tessary::MeshRow& mesh = rows[size_t(row)];
    try {
        const std::filesystem::path file = ToFsPath(path);
        QString from = QDir::toNativeSeparators(path);
        tessary::MeshData data;
        // The ending of the name decides the reader: .glb and .gltf in either case go to the glTF
        // one, and anything else, including a file picked under "All Files", is read as OBJ.
        if (path.endsWith(".glb", Qt::CaseInsensitive) || path.endsWith(".gltf", Qt::CaseInsensitive)) {
            const std::vector<std::string> names = tessary::GltfMeshNames(file);
            size_t choice = 0;
            // The user is asked only when there is a choice to make. A file with a single mesh
            // uses position 0 without a dialog.
            if (names.size() > 1) {
                const std::optional<size_t> picked = PickGltfMesh(names, QFileInfo(path).fileName());
                if (!picked) {
                    ui->barStatus->showMessage("Not replaced: no mesh of " + QFileInfo(path).fileName() + " was chosen");
                    return false;
                }
                choice = *picked;
            }
            data = tessary::ReadGltfMesh(file, choice);
            from += ", mesh " + QString::fromStdString(names[choice]);
        } else {
            data = tessary::ReadObjMesh(file);
        }
        tessary::ModelEdit edit = tessary::ReplaceMeshLevel(*model_, size_t(mesh.mult), size_t(mesh.level), data);
        document_->Push(new EditCommand(*model_, std::move(edit)));
        ui->barStatus->showMessage(QString("%1, LoD %2, replaced from %3 (%4 vertices, %5 triangles)")
                                       .arg(FromCp1252(mesh.name), FromCp1252(mesh.lod), from)
                                       .arg(data.positions.size())
                                       .arg(data.triangles.size()));
        return true;
    } catch (const tessary::EditError& e) {
        const QString why = FromEditText(e.what());
        ui->barStatus->showMessage("Not replaced: " + why);
        ShowMessage(*ui, tessary::LoadMessage::Kind::Warning, why, QString());
        return false;
    }
}

std::optional<size_t> frmHOD::PickGltfMesh(const std::vector<std::string>& names, const QString& file) {
    QInputDialog dialog(this);
    dialog.setObjectName("dlgPickMesh");
    dialog.setWindowTitle("Replace with a mesh of " + file);
    dialog.setLabelText(QString("%1 holds %2 meshes. Which one replaces the level?").arg(file).arg(names.size()));
    QStringList items;
    for (const std::string& name : names) items << QString::fromStdString(name);
    dialog.setComboBoxItems(items);
    // The list view is needed for the result, not just for looks. With two meshes both named Hull,
    // a search by text finds the first whichever was chosen, while the list's current row tells 0
    // from 1. The text is used only if no list row can be had.
    dialog.setOption(QInputDialog::UseListViewForComboBoxItems);
    dialog.setOkButtonText("Replace");
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // By its row: two nodes may have one name.
    if (auto* list = dialog.findChild<QListView*>(); list && list->currentIndex().isValid())
        return size_t(list->currentIndex().row());
    const int at = items.indexOf(dialog.textValue());
    return at < 0 ? std::nullopt : std::optional<size_t>(size_t(at));
}

// Runs the command of the chosen tree node that has this text. The commands are worked out anew
// from the present model, so one that was possible when a menu opened is judged again here. False
// means it was refused, no command has that text, or no node is chosen.
bool frmHOD::RunRecordCommand(const QString& text, int point) {
    if (IsLoading() || !model_) return false;
    const tessary::HierarchyNode* node = views_->EntryOf(ui->tvwHOD->currentItem());
    if (!node) return false;
    for (tessary::RecordCommand& c : tessary::RecordCommands(*model_, *node, point)) {
        if (FromCp1252(c.text) != text) continue;
        // An empty edit marks a command that cannot be done, and refusal says why.
        if (c.edit.Empty()) {
            const QString why = FromEditText(c.refusal);
            ui->barStatus->showMessage("Not done: " + why);
            return false;
        }
        // The name is read before the edit is moved away in the next step, which may leave c.edit
        // without it.
        const QString done = FromEditText(c.edit.name);
        document_->Push(new EditCommand(*model_, std::move(c.edit)));
        // Comes after the push, because the push brings ShowEditedModel and with it a fresh tree;
        // before that, the node to select may not exist. The loop ends here too, since node and
        // the other commands were made for the model before the edit.
        if (!c.shows.empty()) views_->SelectTreeNode(FromCp1252(c.shows));
        ui->barStatus->showMessage(done);
        return true;
    }
    return false;
}

void frmHOD::SetUpRecordCommands() {
    // The tree's menu and the details' menu: records added and taken out at
    // the node chosen (and, in a dock path's details, at the point of the
    // row), each command disabled with its reason where it cannot be done.
    auto showMenu = [this](QTreeWidget* widget, const QPoint& at, int point, bool rename) {
        if (!model_ || IsLoading()) return;
        const tessary::HierarchyNode* node = views_->EntryOf(ui->tvwHOD->currentItem());
        if (!node) return;
        QMenu menu(this);
        menu.setToolTipsVisible(true);
        QAction* renameAction = nullptr;
        QTreeWidgetItem* item = ui->tvwHOD->currentItem();
        if (rename && (item->flags() & Qt::ItemIsEditable)) {
            renameAction = menu.addAction("Re&name");
            renameAction->setShortcut(QKeySequence(Qt::Key_F2));
            menu.addSeparator();
        }
        QStringList texts;
        for (const tessary::RecordCommand& c : tessary::RecordCommands(*model_, *node, point)) {
            texts << FromCp1252(c.text);
            QAction* action = menu.addAction(texts.back());
            // The entry carries its position in texts, 0 for the first command. Rename carries no
            // data, which keeps it apart from the commands when the choice is read.
            action->setData(int(texts.size() - 1));
            if (!c.edit.Empty()) continue;
            action->setEnabled(false);
            action->setToolTip(FromEditText(c.refusal));
        }
        if (menu.isEmpty()) return;
        // exec runs an event loop until the menu closes, so other events can come in between.
        // RunRecordCommand is given the text and looks up node and edit itself, and does not rely
        // on what was found before the menu opened.
        QAction* chosen = menu.exec(widget->viewport()->mapToGlobal(at));
        if (!chosen) return;
        if (chosen == renameAction)
            ui->tvwHOD->editItem(item, 0);
        else if (chosen->data().isValid())
            RunRecordCommand(texts.value(chosen->data().toInt()), point);
    };
    ui->tvwHOD->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->tvwHOD, &QTreeWidget::customContextMenuRequested, this, [this, showMenu](const QPoint& at) {
        QTreeWidgetItem* item = ui->tvwHOD->itemAt(at);
        if (!item) return;
        // showMenu acts on the current node, so the one under the mouse is made current first. A
        // click on empty space has already returned and opens no menu.
        ui->tvwHOD->setCurrentItem(item);
        showMenu(ui->tvwHOD, at, -1, true);
    });
    ui->tblDetails->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->tblDetails, &QTreeWidget::customContextMenuRequested, this, [this, showMenu](const QPoint& at) {
        const tessary::HierarchyNode* node = views_->EntryOf(ui->tvwHOD->currentItem());
        // -1 stands for no dock point. It is replaced only when the tree's node is a dock path and
        // the click is on a row of its details.
        int point = -1;
        if (QTreeWidgetItem* row = ui->tblDetails->itemAt(at); row && node && node->kind == tessary::TreeNodeKind::DockPath)
            point = views_->DockPointOfDetail(row);
        showMenu(ui->tblDetails, at, point, false);
    });
}

void frmHOD::SetUpMeshCommands() {
    // The mesh list's own menu: Replace... of a MULT mesh's level under it.
    QTreeWidget* list = ui->lstMeshes;
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QTreeWidget::customContextMenuRequested, this, [this, list](const QPoint& at) {
        QTreeWidgetItem* item = list->itemAt(at);
        const int row = item ? list->indexOfTopLevelItem(item) : -1;
        if (row < 0 || !model_ || IsLoading()) return;
        const std::vector<tessary::MeshRow> rows = tessary::MeshRows(*model_);
        if (size_t(row) >= rows.size()) return;
        QMenu menu(this);
        QAction* replace = menu.addAction("&Replace...");
        // Replace needs a file that was read whole, as saving does, and a row with a mult that is
        // not negative. Rename asks for the latter alone.
        replace->setEnabled(ui->mnuFileSave->isEnabled() && rows[size_t(row)].mult >= 0);
        QAction* rename = menu.addAction("Re&name");
        rename->setShortcut(QKeySequence(Qt::Key_F2));
        rename->setEnabled(rows[size_t(row)].mult >= 0);
        QAction* chosen = menu.exec(list->viewport()->mapToGlobal(at));
        if (chosen == rename) list->editItem(item, 0);
        // A menu closed without a choice gives null, which differs from replace and so ends here
        // as well.
        if (chosen != replace) return;
        const QString file = QFileDialog::getOpenFileName(
            this, "Replace " + FromCp1252(rows[size_t(row)].name) + ", LoD " + FromCp1252(rows[size_t(row)].lod),
            FromFsPath(OutputFolder()),
            "Meshes (*.obj *.glb *.gltf);;Wavefront OBJ (*.obj);;glTF (*.glb *.gltf);;All Files (*.*)");
        if (!file.isEmpty()) ReplaceMeshLevel(row, file);
    });
}

void frmHOD::SetUpTextureCommands() {
    // The texture list's own menu: Replace... and Export... of the row under it.
    QTreeWidget* list = ui->lstTextures;
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QTreeWidget::customContextMenuRequested, this, [this, list](const QPoint& at) {
        QTreeWidgetItem* item = list->itemAt(at);
        const int row = item ? list->indexOfTopLevelItem(item) : -1;
        // The list row is also the index into LMIP, so it is checked against that size before the
        // menu's code uses it to read a name.
        if (row < 0 || !model_ || IsLoading() || size_t(row) >= model_->textures.LMIP.size()) return;
        QMenu menu(this);
        QAction* replace = menu.addAction("&Replace...");
        replace->setEnabled(ui->mnuFileSave->isEnabled());
        QAction* exportAs = menu.addAction("&Export...");
        QAction* rename = menu.addAction("Re&name");
        rename->setShortcut(QKeySequence(Qt::Key_F2));
        QAction* chosen = menu.exec(list->viewport()->mapToGlobal(at));
        if (chosen == rename) list->editItem(item, 0);
        const QString name = FromCp1252(model_->textures.LMIP[size_t(row)].sDDSLongName);
        if (chosen == replace) {
            const QString file = QFileDialog::getOpenFileName(this, "Replace " + name, FromFsPath(OutputFolder()),
                                                              "Pictures (*.png *.tga *.dds);;All Files (*.*)");
            if (!file.isEmpty()) ReplaceTextureAsking(row, file);
        } else if (chosen == exportAs) {
            // The proposed name is the texture's own stem as a PNG file in the output folder. With
            // no output folder the join gives the bare file name, and the dialog starts in its
            // default place.
            const QString start = FromFsPath(OutputFolder() / tessary::TexturePngFileName(
                                                                    model_->textures.LMIP[size_t(row)].fileStem));
            const QString file = QFileDialog::getSaveFileName(this, "Export " + name, start,
                                                              "PNG (*.png);;Direct Draw Surface (*.dds)");
            if (!file.isEmpty()) ExportTexture(row, file);
        }
    });
}
