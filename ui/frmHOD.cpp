#include "ui/frmHOD.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QTreeWidgetItemIterator>
#include <QMimeData>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QStyleFactory>
#include <QTextCursor>
#include <QTreeWidgetItem>
#include <QUrl>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <type_traits>

#include "base/HodError.h"
#include "base/NumberFormat.h"
#include "base/Text.h"
#include "base/Version.h"
#include "model/Geometry.h"
#include "model/Hierarchy.h"
#include "preview/ModelPage.h"
#include "preview/ModelView.h"
#include "ui/LoadMessages.h"
#include "ui/LoadWorker.h"
#include "ui/LogFind.h"
#include "ui/PictureArea.h"
#include "ui/TabControl.h"
#include "ui/WindowFont.h"
#include "ui/frmAbout.h"
#include "ui_frmHOD.h"

namespace {

// The window's original size: the client area below the menu bar, and the
// tab control's height in it.
constexpr int kClientWidth = 818;
constexpr int kClientHeight = 665;
constexpr int kTabsHeight = 617;
constexpr int kListHeight = 97;
// How often the window takes what the load handed over, and how much log
// text goes into the text box at each turn.
constexpr int kDrainMs = 20;
constexpr size_t kLogSlice = size_t{1} << 15;
constexpr qint64 kLogBudgetMs = 10;
constexpr int kRecentFiles = 8;

// Names and log lines are kept as the 8-bit bytes read (Windows-1252).
QString FromCp1252(std::string_view bytes) { return QString::fromStdString(tessary::Cp1252ToUtf8(bytes)); }

// Paths are in the file system's encoding.
QString FromPath(std::string_view path) {
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}
QString FromFsPath(const std::filesystem::path& path) {
    if constexpr (std::is_same_v<std::filesystem::path::value_type, wchar_t>)
        return QString::fromStdWString(path.wstring());
    else
        return FromPath(path.string());
}

// A path as its users write it: with backslashes on Windows.
QString ShownPath(std::string_view path) { return QDir::toNativeSeparators(FromPath(path)); }

// The HOD path as the load takes it (8-bit, as File > Open has always given it).
std::string ToPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

std::filesystem::path ToFsPath(const QString& path) {
    if constexpr (std::is_same_v<std::filesystem::path::value_type, wchar_t>)
        return std::filesystem::path(path.toStdWString());
    else
        return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// Log text as the log box shows it: a byte that is no printable character
// (a control character, or one Windows-1252 leaves undefined) as an escape
// "\x01" (a CR too); line breaks and tabs as they are.
// The debug file keeps the bytes.
QString LogDisplayText(std::string_view bytes) { return FromCp1252(tessary::EscapeUnprintable(bytes)); }

// The log's decimal separator: the user's, when it is one plain character
// (the log is 8-bit text).
std::string LogDecimalPoint() {
    const QString point = QLocale().decimalPoint();
    if (point.size() == 1 && point.at(0).unicode() > 0x20 && point.at(0).unicode() < 0x7F)
        return point.toStdString();
    return ".";
}

// The window's style, with the branch lines and +/- buttons of the classic
// Windows style in the tree.
class TreeLinesStyle : public QProxyStyle {
public:
    TreeLinesStyle() : lines_(QStyleFactory::create("Windows")) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element == PE_IndicatorBranch && lines_)
            lines_->drawPrimitive(element, option, painter, widget);
        else
            QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

private:
    std::unique_ptr<QStyle> lines_;
};

bool IsHodFile(const QUrl& url) {
    return url.isLocalFile() && url.toLocalFile().endsWith(".hod", Qt::CaseInsensitive);
}

// Settings kept between runs.
namespace key {
constexpr const char* kExtractObjects = "options/extractObjects";
constexpr const char* kExtractTextures = "options/extractTextures";
constexpr const char* kExtractGltf = "options/extractGltf";
constexpr const char* kTextureFiles = "options/textureFiles";
constexpr const char* kShowHierarchy = "options/showHierarchy";
constexpr const char* kReverseUV = "options/reverseUV";
constexpr const char* kLoD = "options/lod";
constexpr const char* kStartWith = "options/startWith";
constexpr const char* kDebugToFile = "options/debugToFile";
constexpr const char* kSaveTexture = "options/saveTexture";
constexpr const char* kSaveFormat = "options/saveFormat";
constexpr const char* kGeometry = "window/geometry";
constexpr const char* kRecent = "files/recent";
constexpr const char* kLastFolder = "files/lastFolder";
constexpr const char* kOutputFolder = "files/outputFolder";
}  // namespace key

}  // namespace

frmHOD::frmHOD(QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::frmHOD>()), settings_(std::make_unique<QSettings>()) {
    setFont(WindowFont(font()));
    ui->setupUi(this);
    // Frames with their caption set into the top line; check boxes whose
    // captions fit the widths of the layout; the message strip above the tabs.
    setStyleSheet(
        "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 6px; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 6px;"
        " padding: 0px 2px; background-color: palette(window); }"
        "QCheckBox { spacing: 3px; }"
        "QSplitter::handle { background: transparent; }");

    // The client area below the menu bar is the layout's 818 x 665, and no smaller.
    resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
    setMinimumSize(size());

    ui->SSTab1->AddPage(ui->pagePreview, "Preview");
    ui->SSTab1->AddPage(ui->pageTextures, "Textures");
    ui->SSTab1->AddPage(ui->pageDebug, "Debug");
    ui->SSTab1->setCurrentIndex(2);

    // The tree is drawn with dotted lines and +/- buttons from the root.
    auto* lines = new TreeLinesStyle();
    lines->setParent(ui->tvwHOD);
    ui->tvwHOD->setStyle(lines);
    // The style change inside the splitter drops the font the tree inherits.
    ui->tvwHOD->setFont(font());
    // 1/18 inch is narrower than the expand button; the indentation is held
    // at the width the button needs, as system tree views do.
    ui->tvwHOD->setIndentation(19);

    SetUpLayout();
    SetUpMenus();
    // The message strip and the note on the texture picture: filled and
    // framed by their palettes (a style sheet of their own would drop the
    // window's font in them).
    QFont bold = font();
    bold.setBold(true);
    ui->lblMessage->setFont(bold);
    ui->msgStrip->setAutoFillBackground(true);
    QPalette quiet = ui->lblMessageReport->palette();
    quiet.setColor(QPalette::WindowText, palette().color(QPalette::Dark).darker(160));
    ui->lblMessageReport->setPalette(quiet);
    ui->lblTextureNote->setAutoFillBackground(true);
    ui->lblTextureNote->setBackgroundRole(QPalette::Base);
    ui->lblTextureNote->setFrameShape(QFrame::Box);
    ui->lblTextureNote->setMargin(6);

    connect(ui->mnuFileOpen, &QAction::triggered, this, &frmHOD::mnuFileOpen_Click);
    connect(ui->mnuFileExit, &QAction::triggered, this, &frmHOD::mnuFileExit_Click);
    // "Debug to File" flips its own check mark; a load takes it when it starts.
    connect(ui->mnuHelpAbout, &QAction::triggered, this, &frmHOD::mnuHelpAbout_Click);
    connect(ui->cmdExtract, &QPushButton::clicked, this, &frmHOD::cmdExtract_Click);
    // A texture row is drawn when it becomes the current one, by the mouse
    // or the keyboard, and again when it is clicked once more. A click in
    // the mesh list picks its mesh out in the model preview (ModelPage).
    connect(ui->lstTextures, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        if (!current) return;
        rowJustChanged_ = QApplication::mouseButtons() != Qt::NoButton;
        ShowTexture();
    });
    connect(ui->lstTextures, &QTreeWidget::itemClicked, this, [this] {
        if (!rowJustChanged_) lstTextures_Click();
        rowJustChanged_ = false;
    });
    connect(ui->tvwHOD, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) { ShowDetails(item); });

    // Options are kept as they change; those that change what is shown from
    // the model show it again.
    for (QCheckBox* box : {ui->chkExtractObjects, ui->chkExtractTextures, ui->chkExtractGltf, ui->chkSaveTexture})
        connect(box, &QCheckBox::toggled, this, [this] { SaveOptions(); });
    connect(ui->txtCount, &QLineEdit::textChanged, this, [this] { SaveOptions(); });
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

    drainTimer_.setInterval(kDrainMs);
    connect(&drainTimer_, &QTimer::timeout, this, &frmHOD::Drain);

    Form_Load();
    RestoreSettings();
}

frmHOD::~frmHOD() {
    worker_.reset();  // cancels a load that still runs and waits for it
    delete about_.data();
}

void frmHOD::SetUpLayout() {
    // The tree stands at (8, 16) in its frame, as in the original layout; the
    // frame's own margins (its caption) are taken off the layout's.
    ui->frHierarchy->ensurePolished();
    const QMargins frame = ui->frHierarchy->contentsMargins();
    ui->layHierarchy->setContentsMargins(8 - frame.left(), 16 - frame.top(), 8 - frame.right(), 8 - frame.bottom());
    // The extra width goes to the tabs; the tree's side can be widened by hand.
    ui->splMain->setStretchFactor(0, 0);
    ui->splMain->setStretchFactor(1, 1);
    ui->splHierarchy->setStretchFactor(0, 3);
    ui->splHierarchy->setStretchFactor(1, 2);
    ui->tblDetails->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    ui->tblDetails->header()->setStretchLastSection(true);
    ui->SSTab1->installEventFilter(this);
    // A picture area that changes size draws again at its new size.
    connect(ui->picTexture, &PictureArea::resized, this, &frmHOD::PicturesResized);
    connect(ui->picMesh, &PictureArea::resized, this, &frmHOD::PicturesResized);

    // "Cancel" stands at the status bar's end while a load runs.
    auto* cancel = new QPushButton("Cancel", ui->StatusBar1);
    cancel->setObjectName("cmdCancel");
    cancel->setToolTip("Stop the load (Esc)");
    cancel->setFixedHeight(15);
    cancel->setStyleSheet("QPushButton { padding: 0px 10px; }");
    cancel->hide();
    ui->StatusBar1->addPermanentWidget(cancel);
    connect(cancel, &QPushButton::clicked, this, &frmHOD::CancelLoad);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] {
        if (IsLoading())
            CancelLoad();
        else if (find_->IsOpen())
            find_->Close();
        else if (modelPage_)
            modelPage_->ShowAll();  // a mesh picked out in the preview
    });
    connect(ui->cmdMessageClose, &QToolButton::clicked, this, &frmHOD::HideMessage);

    find_ = std::make_unique<tessary::LogFind>(ui->txtDebug, ui->findBar, ui->txtFind, ui->lblFindCount);
    auto toDebugPage = [this] { ui->SSTab1->setCurrentIndex(2); };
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
    setAcceptDrops(true);
}

void frmHOD::SetUpMenus() {
    connect(ui->mnuFileOutputFolder, &QAction::triggered, this, &frmHOD::ChooseOutputFolder);
    connect(ui->mnuFileOutputBesideHod, &QAction::triggered, this, [this](bool checked) {
        if (checked) {
            outputFolder_.clear();
            SaveOptions();
            ShowFileState();
        } else {
            ChooseOutputFolder();
        }
    });
    connect(ui->mnuFileOpenOutputFolder, &QAction::triggered, this, &frmHOD::OpenOutputFolder);
}

void frmHOD::Form_Load() {
    ShowFileState();
    ui->prgBar->setValue(0);
    ui->SSTab1->setTabEnabled(0, true);
    ui->SSTab1->setTabEnabled(1, true);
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
    modelPage_->ToolBar()->show();
    ui->lstTextures->clear();
    ui->cbxTextureFormat->clear();
    ui->cbxTextureFormat->addItem("Windows Bitmap (*.BMP)");
    ui->cbxTextureFormat->addItem("Direct Draw Surface (*.DDS)");
    ui->cbxTextureFormat->setCurrentIndex(0);
    UpdateLoDHint();
}

// Releases the texture preview.
void frmHOD::Cleanup() { previews_.Cleanup(); }

void frmHOD::FailStart(const QString& message) {
    QMessageBox box(QMessageBox::NoIcon, tessary::kProgramName, message, QMessageBox::Ok, this);
    box.exec();
    started_ = false;
}

// ---- settings

void frmHOD::RestoreSettings() {
    QSettings& s = *settings_;
    const QSignalBlocker blocks[] = {QSignalBlocker(ui->chkExtractObjects), QSignalBlocker(ui->chkExtractTextures),
                                     QSignalBlocker(ui->chkShowHierarchy),  QSignalBlocker(ui->chkReverseUV),
                                     QSignalBlocker(ui->txtLoD),            QSignalBlocker(ui->txtCount),
                                     QSignalBlocker(ui->mnuOptionsDebugToFile), QSignalBlocker(ui->chkSaveTexture),
                                     QSignalBlocker(ui->cbxTextureFormat),  QSignalBlocker(ui->chkExtractGltf),
                                     QSignalBlocker(ui->cbxTextureFiles)};
    ui->chkExtractObjects->setChecked(s.value(key::kExtractObjects, false).toBool());
    ui->chkExtractTextures->setChecked(s.value(key::kExtractTextures, false).toBool());
    ui->chkExtractGltf->setChecked(s.value(key::kExtractGltf, false).toBool());
    ui->cbxTextureFiles->setCurrentIndex(std::clamp(s.value(key::kTextureFiles, 0).toInt(), 0, 2));
    ui->chkShowHierarchy->setChecked(s.value(key::kShowHierarchy, false).toBool());
    ui->chkReverseUV->setChecked(s.value(key::kReverseUV, false).toBool());
    ui->txtLoD->setText(s.value(key::kLoD, ui->txtLoD->text()).toString());
    ui->txtCount->setText(s.value(key::kStartWith, ui->txtCount->text()).toString());
    ui->mnuOptionsDebugToFile->setChecked(s.value(key::kDebugToFile, false).toBool());
    ui->chkSaveTexture->setChecked(s.value(key::kSaveTexture, false).toBool());
    ui->cbxTextureFormat->setCurrentIndex(std::clamp(s.value(key::kSaveFormat, 0).toInt(), 0, 1));
    recent_ = s.value(key::kRecent).toStringList().mid(0, kRecentFiles);
    lastFolder_ = s.value(key::kLastFolder).toString();
    outputFolder_ = s.value(key::kOutputFolder).toString();
    ui->mnuFileOutputBesideHod->setChecked(outputFolder_.isEmpty());
    if (s.contains(key::kGeometry)) restoreGeometry(s.value(key::kGeometry).toByteArray());
    settingsRead_ = true;
    FillRecentMenu();
    ShowFileState();
}

void frmHOD::SaveOptions() const {
    // Nothing is kept before the settings were read: the controls' first
    // values are not the user's.
    if (!settingsRead_) return;
    // Kept in the settings object; it writes them out later, off the path of a load.
    QSettings& s = *settings_;
    s.setValue(key::kExtractObjects, ui->chkExtractObjects->isChecked());
    s.setValue(key::kExtractTextures, ui->chkExtractTextures->isChecked());
    s.setValue(key::kExtractGltf, ui->chkExtractGltf->isChecked());
    s.setValue(key::kTextureFiles, ui->cbxTextureFiles->currentIndex());
    s.setValue(key::kShowHierarchy, ui->chkShowHierarchy->isChecked());
    s.setValue(key::kReverseUV, ui->chkReverseUV->isChecked());
    s.setValue(key::kLoD, ui->txtLoD->text());
    s.setValue(key::kStartWith, ui->txtCount->text());
    s.setValue(key::kDebugToFile, ui->mnuOptionsDebugToFile->isChecked());
    s.setValue(key::kSaveTexture, ui->chkSaveTexture->isChecked());
    s.setValue(key::kSaveFormat, ui->cbxTextureFormat->currentIndex());
    s.setValue(key::kRecent, recent_);
    s.setValue(key::kLastFolder, lastFolder_);
    s.setValue(key::kOutputFolder, outputFolder_);
}

void frmHOD::AddRecent(const QString& path) {
    const QString full = QFileInfo(path).absoluteFilePath();
    recent_.removeAll(full);
    recent_.prepend(full);
    while (recent_.size() > kRecentFiles) recent_.removeLast();
    SaveOptions();
    FillRecentMenu();
}

void frmHOD::RemoveRecent(const QString& path) {
    if (recent_.removeAll(QFileInfo(path).absoluteFilePath()) == 0) return;
    SaveOptions();
    FillRecentMenu();
}

void frmHOD::FillRecentMenu() {
    QMenu* menu = ui->mnuFileRecent;
    menu->clear();
    for (int i = 0; i < recent_.size(); ++i) {
        const QString path = recent_[i];
        QAction* open = menu->addAction(QString("&%1 %2").arg(i + 1).arg(QFileInfo(path).fileName()));
        open->setData(path);
        open->setToolTip(QDir::toNativeSeparators(path));
        open->setStatusTip(QDir::toNativeSeparators(path));
        connect(open, &QAction::triggered, this, [this, path] { OpenFile(path); });
    }
    if (recent_.isEmpty()) {
        menu->addAction("(none)")->setEnabled(false);
        return;
    }
    menu->addSeparator();
    connect(menu->addAction("&Clear Recent Files"), &QAction::triggered, this, [this] {
        recent_.clear();
        SaveOptions();
        FillRecentMenu();
    });
}

void frmHOD::closeEvent(QCloseEvent* event) {
    // A load that still runs is cancelled and ends before the window goes:
    // the files it wrote stay whole.
    if (worker_) {
        worker_->Cancel();
        worker_.reset();
        drainTimer_.stop();
        logBatch_.clear();
        HoldBackLoads(false);
    }
    settings_->setValue(key::kGeometry, saveGeometry());
    SaveOptions();
    settings_->sync();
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
    if (!lastFolder_.isEmpty() && QFileInfo(lastFolder_).isDir()) dialog.setDirectory(lastFolder_);
    if (dialog.exec() != QDialog::Accepted) return;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.first().isEmpty()) return;
    lastFolder_ = QFileInfo(files.first()).absolutePath();
    SaveOptions();
    OpenFile(files.first());
}

void frmHOD::OpenFile(const QString& path) {
    if (IsLoading()) return;
    hodPath_ = ToPath(path);
    ShowFileState();
    LoadHOD();
}

void frmHOD::cmdExtract_Click() { LoadHOD(true); }

void frmHOD::mnuFileExit_Click() {
    Cleanup();
    close();
}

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

std::filesystem::path frmHOD::OutputFolder() const {
    if (!outputFolder_.isEmpty()) return ToFsPath(outputFolder_);
    if (hodPath_.empty()) return {};
    return std::filesystem::path(hodPath_).parent_path();
}

void frmHOD::ChooseOutputFolder() {
    const QString start = outputFolder_.isEmpty() ? FromFsPath(OutputFolder()) : outputFolder_;
    const QString chosen = QFileDialog::getExistingDirectory(this, "Output Folder", start);
    if (!chosen.isEmpty()) outputFolder_ = chosen;
    ui->mnuFileOutputBesideHod->setChecked(outputFolder_.isEmpty());
    SaveOptions();
    ShowFileState();
}

void frmHOD::OpenOutputFolder() {
    const std::filesystem::path folder = OutputFolder();
    if (folder.empty()) return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(FromFsPath(folder)).absoluteFilePath()));
}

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
            lastFolder_ = QFileInfo(url.toLocalFile()).absolutePath();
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
    const bool open = !hodPath_.empty() &&
                      (IsLoading() || !lastOutcome_ || lastOutcome_->end != tessary::LoadEnd::NotOpened);
    if (open) caption += " - " + QFileInfo(FromPath(hodPath_)).fileName();
    setWindowTitle(caption);
    ui->mnuFileOpenOutputFolder->setEnabled(!OutputFolder().empty());
    const QString folder = QDir::toNativeSeparators(FromFsPath(OutputFolder()));
    ui->mnuFileOpenOutputFolder->setStatusTip(folder);
    ui->mnuFileOutputFolder->setStatusTip(outputFolder_.isEmpty() ? QString("Now beside the HOD file")
                                                                  : "Now " + QDir::toNativeSeparators(outputFolder_));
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
    if (auto* cancel = ui->StatusBar1->findChild<QPushButton*>("cmdCancel")) {
        cancel->setVisible(hold);
        cancel->setEnabled(hold);
    }
}

bool frmHOD::RefuseOptionText(const tessary::LoadOptions& options) {
    // The boxes the load reads: both for the OBJ files, the level alone for a glTF file.
    const bool readsLevel = options.extractObjects || (options.extractGltf && !options.allLevels);
    if (!readsLevel) return false;
    struct Box {
        const std::string& text;
        const char* name;
        QLineEdit* edit;
        bool read;
    };
    for (const Box& box : {Box{options.lodText, "LoD to Extract", ui->txtLoD, true},
                           Box{options.startWithText, "Start With", ui->txtCount, options.extractObjects}}) {
        if (!box.read) continue;
        try {
            tessary::ParseOptionNumber(box.text, box.name, 0);
        } catch (const tessary::HodError& e) {
            const QString report = FromPath(e.what());
            ui->StatusBar1->showMessage(hodPath_.empty() ? report : ShownPath(hodPath_) + ": " + report);
            ShowMessage(int(tessary::LoadMessage::Kind::Error),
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

void frmHOD::LoadHOD(bool exportsOnly) {
    if (IsLoading()) return;
    const tessary::LoadOptions options = Options();
    if (RefuseOptionText(options)) return;
    loadOptions_ = options;
    tessary::LoadRequest request;
    request.hodPath = hodPath_;
    request.logDecimalPoint = LogDecimalPoint();
    if (!outputFolder_.isEmpty()) request.outputDir = ToFsPath(outputFolder_);
    if (exportsOnly && model_ && lastOutcome_ && lastOutcome_->model == model_ && tessary::CanExportFrom(*lastOutcome_))
        request.readBefore = std::make_shared<const tessary::LoadOutcome>(*lastOutcome_);
    SaveOptions();

    HideMessage();
    ClearTexture();
    HoldBackLoads(true);
    worker_ = std::make_unique<tessary::LoadWorker>(std::move(request), options);
    ShowFileState();
    drainTimer_.start();
    emit loadStarted();
}

void frmHOD::CancelLoad() {
    if (worker_) worker_->Cancel();
}

bool frmHOD::WaitForLoad(int timeoutMs) {
    if (!IsLoading()) return true;
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    connect(this, &frmHOD::loadFinished, &loop, &QEventLoop::quit);
    connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    timeout.start(timeoutMs);
    loop.exec();
    return !IsLoading();
}

void frmHOD::Drain() {
    if (!worker_) {
        drainTimer_.stop();
        return;
    }
    tessary::LoadBatch b = worker_->Take();
    if (b.resetOutputs) ResetOutputs();
    if (b.clearLog) ClearLog();
    if (b.status) SetStatusText(*b.status);
    if (b.resetProgress) ResetProgress();
    for (const auto& row : b.textures) AddTextureRow(row);
    for (const auto& row : b.meshes) AddMeshRow(row);
    for (const auto& row : b.lights) AddLightRow(row);
    for (const auto& node : b.nodes) AddTreeNode(node);
    for (const auto& key : b.expanded) SetTreeNodeExpanded(key);
    if (b.refreshTree) RefreshTree();
    if (b.logLines > 0) {
        logBatch_ += b.log;
        logLines_ += b.logLines;
    }
    // Slices until the turn's time is used, so that the window keeps answering.
    QElapsedTimer turn;
    turn.start();
    do FlushLog(kLogSlice);
    while (!logBatch_.empty() && turn.elapsed() < kLogBudgetMs);
    SetProgress(worker_->Walked(), worker_->Total());
    if (logBatch_.empty() && worker_->Finished()) FinishLoad();
}

void frmHOD::FinishLoad() {
    drainTimer_.stop();
    FlushLog();
    tessary::LoadOutcome outcome = worker_->TakeOutcome();
    worker_.reset();
    if (outcome.started) model_ = outcome.model;
    if (outcome.started && modelPage_) modelPage_->Show(*model_, ui->txtLoD->text(), hodPath_);
    // Columns wide enough for the names just read.
    ui->lstTextures->header()->resizeSections(QHeaderView::ResizeToContents);
    ui->lstMeshes->header()->resizeSections(QHeaderView::ResizeToContents);

    std::string report = outcome.started ? outcome.Summary() : outcome.error;
    // A file that is not a ship model says what it is.
    if (outcome.model->kind == tessary::HodKind::Background || outcome.model->kind == tessary::HodKind::Lights)
        report = std::string(tessary::HodKindText(outcome.model->kind)) + ", " + report;
    QString status = hodPath_.empty() ? FromPath(report) : ShownPath(hodPath_) + ": " + FromPath(report);
    // After an extraction, what was written and where.
    if (loadOptions_.extractObjects || loadOptions_.extractTextures || loadOptions_.extractGltf ||
        loadOptions_.debugToFile) {
        const std::string written = tessary::WrittenWords(outcome.written);
        status = QString("Wrote %1 in %2; %3")
                     .arg(written.empty() ? QString("no files") : QString::fromStdString(written),
                          QDir::toNativeSeparators(QFileInfo(FromFsPath(OutputFolder())).absoluteFilePath()),
                          FromPath(report));
    }
    ui->StatusBar1->showMessage(status);

    tessary::LoadMessage message = tessary::MessageFor(outcome);
    if (hodPath_.empty()) message.sentence = "No HOD file is open: open one with File > Open, or drop one here.";
    if (message.kind != tessary::LoadMessage::Kind::None)
        ShowMessage(int(message.kind), FromCp1252(message.sentence), FromPath(message.report));
    // The line that says what went wrong is the log's last: it is shown.
    if (message.kind == tessary::LoadMessage::Kind::Error || message.kind == tessary::LoadMessage::Kind::Warning) {
        ui->txtDebug->moveCursor(QTextCursor::End);
        ui->txtDebug->ensureCursorVisible();
        // Once more when the text box has laid the lines out.
        QTimer::singleShot(0, ui->txtDebug, [log = ui->txtDebug] {
            log->verticalScrollBar()->setValue(log->verticalScrollBar()->maximum());
        });
    }

    const bool opened = outcome.end != tessary::LoadEnd::NotOpened && outcome.end != tessary::LoadEnd::NotStarted;
    if (!hodPath_.empty()) {
        if (opened)
            AddRecent(FromPath(hodPath_));
        else if (outcome.end == tessary::LoadEnd::NotOpened)
            RemoveRecent(FromPath(hodPath_));
    }
    lastOutcome_ = std::move(outcome);
    ResetProgress();
    HoldBackLoads(false);
    ShowFileState();
    ShowModel();
    if (find_) find_->LogChanged();
    emit loadFinished();
}

// ---- what is shown from the model

void frmHOD::ShowModel() {
    ShowTree();
    UpdateLoDHint();
    // Every view of the model follows here (the texture preview follows its row).
    emit modelShown();
}

// Show Hierarchy shows the tree again (or empties it); LoD and Reverse UV
// leave the tree as the user has opened it. Each view of the model follows.
void frmHOD::ViewOptionChanged(bool tree) {
    SaveOptions();
    if (IsLoading() || !model_) return;
    if (tree) ShowTree();
    if (ui->lstTextures->currentItem()) ShowTexture();
    emit modelShown();
}

void frmHOD::UpdateLoDHint() {
    QString hint = "Valid Values - 0,1,2";
    if (model_ && lastOutcome_ && lastOutcome_->started && lastOutcome_->end != tessary::LoadEnd::NotOpened) {
        QStringList levels;
        for (int32_t lod : tessary::LevelsOfDetail(*model_)) levels << QString::number(lod);
        hint = levels.isEmpty() ? QString("This file has no levels of detail")
                                : "Levels of detail in this file: " + levels.join(", ");
    }
    ui->txtLoD->setToolTip(hint);
    ui->lblLoD->setToolTip(hint);
}

void frmHOD::ShowTree() {
    ui->tvwHOD->clear();
    treeNodes_.clear();
    treeEntries_.clear();
    ShowDetails(nullptr);
    if (!model_ || !ui->chkShowHierarchy->isChecked()) return;
    treeEntries_ = tessary::HierarchyNodes(*model_);
    for (size_t i = 0; i < treeEntries_.size(); ++i) {
        AddTreeNode(treeEntries_[i].node);
        treeNodes_[treeEntries_[i].node.key]->setData(0, Qt::UserRole, qulonglong(i));
    }
    // Marked expanded where the load marked them, each on its own node.
    for (QTreeWidgetItemIterator it(ui->tvwHOD); *it; ++it) {
        const size_t i = (*it)->data(0, Qt::UserRole).toULongLong();
        if (i < treeEntries_.size() && treeEntries_[i].expanded) (*it)->setExpanded(true);
    }
    RefreshTree();
}

void frmHOD::ShowDetails(QTreeWidgetItem* item) {
    QTreeWidget* table = ui->tblDetails;
    table->clear();
    const QVariant data = item ? item->data(0, Qt::UserRole) : QVariant();
    if (!data.isValid() || !model_ || IsLoading() || data.toULongLong() >= treeEntries_.size()) {
        table->hide();
        return;
    }
    const std::vector<tessary::DetailRow> rows =
        tessary::NodeDetails(*model_, treeEntries_[size_t(data.toULongLong())], LogDecimalPoint());
    QTreeWidgetItem* group = nullptr;
    for (const tessary::DetailRow& r : rows) {
        const QStringList cells{FromCp1252(r.field), FromCp1252(r.value)};
        if (r.depth > 0 && group)
            new QTreeWidgetItem(group, cells);
        else
            group = new QTreeWidgetItem(table, cells);
    }
    table->expandAll();
    if (!table->isVisible()) {
        table->show();
        const int total = ui->splHierarchy->height();
        ui->splHierarchy->setSizes({total * 11 / 20, total - total * 11 / 20});
    }
    // The node stays in view in the smaller tree.
    QTreeWidget* tree = ui->tvwHOD;
    if (!tree->viewport()->rect().contains(tree->visualItemRect(item)))
        tree->scrollToItem(item, QAbstractItemView::PositionAtCenter);
}

void frmHOD::ShowTexture() {
    // The tables of the model shown; a load that runs has not made its own yet.
    if (IsLoading() || !model_) return;
    tessary::preview::TextureClick click;
    if (QTreeWidgetItem* row = ui->lstTextures->currentItem()) {
        click.selected = true;
        click.rowPosition = ui->lstTextures->indexOfTopLevelItem(row) + 1;
    }
    click.saveTexture = ui->chkSaveTexture->isChecked();
    click.formatIndex = ui->cbxTextureFormat->currentIndex();
    click.folder = OutputFolder();
    const tessary::preview::TextureShown shown = previews_.lstTextures_Click(click, model_->textures);
    ui->txtTextureMIPLevels->setText(shown.drawn ? QString::number(shown.mipLevels) : QString());
    QLabel* note = ui->lblTextureNote;
    if (shown.why.empty() || !click.selected) {
        note->hide();
    } else {
        note->setText("This texture cannot be drawn: " + FromPath(shown.why) + ".");
        note->show();
        PicturesResized();
    }
    if (!shown.saved.empty())
        ui->StatusBar1->showMessage("Saved " + QDir::toNativeSeparators(FromFsPath(shown.saved)));
    else if (!shown.saveError.empty())
        ui->StatusBar1->showMessage("Could not save the texture in " +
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
    // The note of a texture that cannot be drawn stands in the picture's middle.
    QLabel* note = ui->lblTextureNote;
    const QRect area = ui->picTexture->rect().adjusted(12, 12, -12, -12);
    note->setMaximumWidth(area.width());
    note->adjustSize();
    QRect place(QPoint(0, 0), note->sizeHint().boundedTo(area.size()));
    place.moveCenter(area.center());
    note->setGeometry(place);
    note->raise();
}

bool frmHOD::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->SSTab1 && event->type() == QEvent::Resize) GrowLists();
    return QMainWindow::eventFilter(watched, event);
}

// The lists are 97 pixels high at the original size; a quarter of the
// height the tabs gain goes to them, the rest to the pictures.
void frmHOD::GrowLists() {
    const int height = kListHeight + std::max(0, ui->SSTab1->height() - kTabsHeight) / 4;
    ui->lstMeshes->setFixedHeight(height);
    ui->lstTextures->setFixedHeight(height);
}

// ---- the message strip above the tabs

void frmHOD::ShowMessage(int kind, const QString& sentence, const QString& report) {
    // A note blue, a warning yellow, an error red.
    static const QColor kColours[] = {QColor(), QColor(0xe8, 0xf1, 0xfb), QColor(0xff, 0xf5, 0xd1),
                                      QColor(0xfd, 0xe4, 0xe2)};
    QPalette colours = palette();
    if (kind >= 1 && kind <= 3) colours.setColor(QPalette::Window, kColours[kind]);
    ui->msgStrip->setPalette(colours);
    ui->lblMessage->setText(sentence);
    ui->lblMessageReport->setText(report);
    ui->lblMessageReport->setVisible(!report.isEmpty() && report != sentence);
    ui->msgStrip->show();
}

void frmHOD::HideMessage() { ui->msgStrip->hide(); }

QString frmHOD::StatusText() const { return ui->StatusBar1->currentMessage(); }

tessary::LoadOptions frmHOD::Options() const {
    tessary::LoadOptions options;
    options.extractObjects = ui->chkExtractObjects->isChecked();
    options.extractTextures = ui->chkExtractTextures->isChecked();
    options.showHierarchy = ui->chkShowHierarchy->isChecked();
    options.reverseUV = ui->chkReverseUV->isChecked();
    options.SetLodText(ui->txtLoD->text().toStdString());
    options.extractGltf = ui->chkExtractGltf->isChecked();
    const int files = ui->cbxTextureFiles->currentIndex();
    options.textureFormat = files == 1   ? tessary::TextureFileFormat::Png
                            : files == 2 ? tessary::TextureFileFormat::Both
                                         : tessary::TextureFileFormat::Dds;
    options.startWithText = ui->txtCount->text().toStdString();
    options.debugToFile = ui->mnuOptionsDebugToFile->isChecked();
    return options;
}

// ---- tessary::LoadSink, on the window's thread

void frmHOD::ResetOutputs() {
    ui->txtNoOfPolygons->clear();
    ui->txtNoOfTextures->clear();
    ui->tvwHOD->clear();
    treeNodes_.clear();
    treeEntries_.clear();
    ShowDetails(nullptr);
    ui->lstTextures->clear();
    ui->lstMeshes->clear();
    if (modelPage_) modelPage_->Clear();
}

void frmHOD::ClearLog() {
    logBatch_.clear();
    logLines_ = 0;
    ui->txtDebug->clear();
    if (find_) find_->LogCleared();
}

void frmHOD::SetStatusText(std::string_view text) { ui->StatusBar1->showMessage(FromPath(text)); }

void frmHOD::ResetProgress() {
    ui->prgBar->setUpdatesEnabled(false);
    ui->prgBar->setRange(0, 1);
    ui->prgBar->setValue(0);
    ui->prgBar->setUpdatesEnabled(true);
}

void frmHOD::SetProgress(int64_t walked, int64_t total) {
    if (total <= 0) return;
    // The bar counts bytes, in steps of a kilobyte for files of 2 GB or more.
    const int64_t scale = total > INT_MAX ? 1024 : 1;
    // The bar would paint itself at once as it moves, and with it the whole
    // window: it paints with the next turn of the event loop instead.
    ui->prgBar->setUpdatesEnabled(false);
    ui->prgBar->setRange(0, int(total / scale));
    ui->prgBar->setValue(int(std::min(walked, total) / scale));
    ui->prgBar->setUpdatesEnabled(true);
}

void frmHOD::LogLine(std::string_view line) {
    if (logLines_++ > 0) logBatch_.push_back('\n');
    logBatch_.append(line);
}

void frmHOD::FlushLog(size_t budget) {
    if (logBatch_.empty()) return;
    // A slice that ends after a line break, so that a line's bytes are shown together.
    size_t take = logBatch_.size();
    if (take > budget) {
        const size_t lastBreak = logBatch_.rfind('\n', budget);
        const size_t nextBreak = lastBreak == std::string::npos ? logBatch_.find('\n', budget) : lastBreak;
        take = nextBreak == std::string::npos ? logBatch_.size() : nextBreak + 1;
    }
    const QString text = LogDisplayText(std::string_view(logBatch_).substr(0, take));
    logBatch_.erase(0, take);
    // Appended with a cursor of its own, so the view stays where the user has
    // scrolled it.
    QTextCursor end(ui->txtDebug->document());
    end.movePosition(QTextCursor::End);
    end.insertText(text);
    if (find_) find_->LogChanged();
}

void frmHOD::AddTextureRow(const tessary::TextureRow& row) {
    new QTreeWidgetItem(ui->lstTextures,
                        {FromCp1252(row.name), FromCp1252(row.type), FromCp1252(row.format), FromCp1252(row.size)});
}

void frmHOD::AddMeshRow(const tessary::MeshRow& row) {
    new QTreeWidgetItem(ui->lstMeshes, {FromCp1252(row.name), FromCp1252(row.lod), FromCp1252(row.type)});
}

// A light file's lights go into the mesh list, their kind under "Type".
void frmHOD::AddLightRow(const tessary::LightRow& row) {
    new QTreeWidgetItem(ui->lstMeshes, {FromCp1252(row.name), QString(), "Light (" + FromCp1252(row.kind) + ")"});
}

bool frmHOD::SelectTreeNode(const QString& name) {
    QTreeWidget* tree = ui->tvwHOD;
    const QString named = name + " (";
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        const QString text = (*it)->text(0);
        if (text == name || (text.startsWith(named) && text.endsWith(')'))) {
            tree->setCurrentItem(*it);
            tree->scrollToItem(*it, QAbstractItemView::PositionAtCenter);
            return true;
        }
    }
    return false;
}

void frmHOD::AddTreeNode(const tessary::TreeNode& node) {
    QTreeWidgetItem* item = nullptr;
    const auto parent = node.parentKey.empty() ? treeNodes_.end() : treeNodes_.find(node.parentKey);
    if (parent != treeNodes_.end())
        item = new QTreeWidgetItem(parent->second, {FromCp1252(node.text)});
    else
        item = new QTreeWidgetItem(ui->tvwHOD, {FromCp1252(node.text)});
    treeNodes_[node.key] = item;
}

void frmHOD::SetTreeNodeExpanded(std::string_view key) {
    const auto it = treeNodes_.find(std::string(key));
    if (it != treeNodes_.end()) it->second->setExpanded(true);
}

void frmHOD::RefreshTree() { ui->tvwHOD->viewport()->update(); }

void frmHOD::ProcessEvents() { FlushLog(); }
