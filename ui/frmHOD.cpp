#include "ui/frmHOD.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QProxyStyle>
#include <QStatusBar>
#include <QStyleFactory>
#include <QTextCursor>
#include <QTreeWidgetItem>

#include "load/LoadHOD.h"
#include "base/Text.h"
#include "base/Version.h"
#include "preview/ModelPage.h"
#include "ui/WindowFont.h"
#include "ui/frmAbout.h"
#include "ui_frmHOD.h"

namespace {

// Names and log lines are kept as the 8-bit bytes read (Windows-1252).
QString FromCp1252(std::string_view bytes) { return QString::fromStdString(tessary::Cp1252ToUtf8(bytes)); }

// Paths are in the file system's encoding.
QString FromPath(std::string_view path) {
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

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

}  // namespace

frmHOD::frmHOD(QWidget* parent) : QMainWindow(parent), ui(std::make_unique<Ui::frmHOD>()) {
    setFont(WindowFont(font()));
    ui->setupUi(this);
    // Frames with their caption set into the top line; check boxes whose
    // captions fit the widths of the layout.
    setStyleSheet(
        "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 6px; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 6px;"
        " padding: 0px 2px; background-color: palette(window); }"
        "QCheckBox { spacing: 3px; }");

    // The client area below the menu bar is the layout's 818 x 665.
    resize(818, 665 + menuBar()->sizeHint().height());

    ui->SSTab1->AddPage(ui->pagePreview, "Preview");
    ui->SSTab1->AddPage(ui->pageTextures, "Textures");
    ui->SSTab1->AddPage(ui->pageDebug, "Debug");
    ui->SSTab1->setCurrentIndex(2);

    // The tree is drawn with dotted lines and +/- buttons from the root.
    auto* lines = new TreeLinesStyle();
    lines->setParent(ui->tvwHOD);
    ui->tvwHOD->setStyle(lines);
    // 1/18 inch is narrower than the expand button; the indentation is held
    // at the width the button needs, as system tree views do.
    ui->tvwHOD->setIndentation(19);

    connect(ui->mnuFileOpen, &QAction::triggered, this, &frmHOD::mnuFileOpen_Click);
    connect(ui->mnuFileExit, &QAction::triggered, this, &frmHOD::mnuFileExit_Click);
    // "Debug to File" flips its own check mark; a load reads it when it
    // starts and before each line it writes to the debug file.
    connect(ui->mnuHelpAbout, &QAction::triggered, this, &frmHOD::mnuHelpAbout_Click);
    connect(ui->cmdExtract, &QPushButton::clicked, this, &frmHOD::cmdExtract_Click);
    connect(ui->lstTextures, &QTreeWidget::itemClicked, this, [this] { lstTextures_Click(); });
    // A click in the mesh list picks its mesh out in the model preview (ModelPage).

    Form_Load();
}

frmHOD::~frmHOD() { delete about_.data(); }

void frmHOD::Form_Load() {
    setWindowTitle(QString("%1 v%2.%3.%4")
                       .arg(tessary::kProgramName)
                       .arg(tessary::kVersionMajor)
                       .arg(tessary::kVersionMinor)
                       .arg(tessary::kVersionRevision));
    ui->prgBar->setValue(0);
    ui->SSTab1->setTabEnabled(0, true);
    ui->SSTab1->setTabEnabled(1, true);
    if (!InitD3D(ui->picTexture)) {
        FailStart("Unable to CreateDevice for texture preview");
        return;
    }
    if (!InitD3DMesh(ui->picMesh)) {
        FailStart("Unable to CreateDevice for mesh preview");
        return;
    }
    // The model preview over the mesh picture, its toggles in the row of the count boxes.
    modelPage_ = new tessary::preview::ModelPage(
        {ui->pagePreview, ui->picMesh, ui->lstMeshes, ui->txtNoOfPolygons, ui->txtNoOfTextures});
    modelPage_->ToolBar()->setGeometry(208, 120, 273, 23);
    ui->lstTextures->clear();
    ui->cbxTextureFormat->clear();
    ui->cbxTextureFormat->addItem("Windows Bitmap (*.BMP)");
    ui->cbxTextureFormat->addItem("Direct Draw Surface (*.DDS)");
    ui->cbxTextureFormat->setCurrentIndex(0);
}

// The texture preview creates its device on `target` here.
bool frmHOD::InitD3D(QWidget* target) { return previews_.InitD3D(target); }

// The mesh preview's device; nothing draws into it.
bool frmHOD::InitD3DMesh(QWidget* target) { return previews_.InitD3DMesh(target); }

// Releases the preview devices.
void frmHOD::Cleanup() { previews_.Cleanup(); }

void frmHOD::FailStart(const QString& message) {
    QMessageBox box(QMessageBox::NoIcon, tessary::kProgramName, message, QMessageBox::Ok, this);
    box.exec();
    started_ = false;
}

void frmHOD::mnuFileOpen_Click() {
    if (loading_) return;
    QFileDialog dialog(this, "Open HW2 .HOD File");
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters({"HOD Files (*.hod)", "All Files (*.*)"});
    dialog.selectNameFilter("HOD Files (*.hod)");
    if (dialog.exec() != QDialog::Accepted) return;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.first().isEmpty()) return;
    OpenFile(files.first());
}

void frmHOD::OpenFile(const QString& path) {
    if (loading_) return;
    hodPath_ = QFile::encodeName(path).toStdString();
    LoadHOD();
}

void frmHOD::cmdExtract_Click() { LoadHOD(); }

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

void frmHOD::lstTextures_Click() {
    // The texture preview of the selected row hooks in here. The tables of
    // the last load are released while a load runs.
    if (loading_ || !model_) return;
    tessary::preview::TextureClick click;
    if (QTreeWidgetItem* row = ui->lstTextures->currentItem()) {
        click.selected = true;
        click.rowText = row->text(0).toStdString();
        click.formatText = row->text(2).toStdString();
        click.rowPosition = ui->lstTextures->indexOfTopLevelItem(row) + 1;
    }
    click.saveTexture = ui->chkSaveTexture->isChecked();
    click.formatIndex = ui->cbxTextureFormat->currentIndex();
    // The extraction wrote the texture files beside the HOD file.
    click.folder = std::filesystem::path(hodPath_).parent_path();
    if (const auto mipLevels = previews_.lstTextures_Click(click, model_->textures))
        ui->txtTextureMIPLevels->setText(QString::number(*mipLevels));
}

void frmHOD::HoldBackLoads(bool hold) {
    ui->cmdExtract->setEnabled(!hold);
    ui->mnuFileOpen->setEnabled(!hold);
}

void frmHOD::LoadHOD() {
    if (loading_ || tessary::IsLoadRunning()) return;
    // Open and Extract come back when the load ends, however it ends.
    struct Running {
        frmHOD& w;
        explicit Running(frmHOD& window) : w(window) {
            w.loading_ = true;
            w.HoldBackLoads(true);
        }
        ~Running() {
            w.HoldBackLoads(false);
            w.loading_ = false;
        }
    } running(*this);
    // The last load's model stays when this one is refused before it starts.
    auto previous = std::move(model_);

    tessary::LoadRequest request;
    request.hodPath = hodPath_;
    request.logDecimalPoint = LogDecimalPoint();
    const tessary::LoadOutcome outcome = tessary::LoadHOD(request, Options(), *this);
    FlushLog();
    model_ = outcome.started ? outcome.model : previous;
    if (outcome.started && modelPage_) modelPage_->Show(*model_, ui->txtLoD->text());
    // Columns wide enough for the names just read.
    ui->lstTextures->header()->resizeSections(QHeaderView::ResizeToContents);
    ui->lstMeshes->header()->resizeSections(QHeaderView::ResizeToContents);

    std::string report = outcome.started ? outcome.Summary() : outcome.error;
    // A file that is not a ship model says what it is.
    if (outcome.model->kind == tessary::HodKind::Background || outcome.model->kind == tessary::HodKind::Lights)
        report = std::string(tessary::HodKindText(outcome.model->kind)) + ", " + report;
    const QString summary = FromPath(report);
    ui->StatusBar1->showMessage(hodPath_.empty() ? summary : FromPath(hodPath_) + ": " + summary);
}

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

void frmHOD::ResetOutputs() {
    ui->txtNoOfPolygons->clear();
    ui->txtNoOfTextures->clear();
    ui->tvwHOD->clear();
    treeNodes_.clear();
    ui->lstTextures->clear();
    ui->lstMeshes->clear();
    if (modelPage_) modelPage_->Clear();
}

void frmHOD::ClearLog() {
    logBatch_.clear();
    logLines_ = 0;
    ui->txtDebug->clear();
}

void frmHOD::SetStatusText(std::string_view text) { ui->StatusBar1->showMessage(FromPath(text)); }

void frmHOD::ResetProgress() {
    ui->prgBar->setRange(0, 1);
    ui->prgBar->setValue(0);
}

void frmHOD::LogLine(std::string_view line) {
    if (logLines_++ > 0) logBatch_.push_back('\n');
    logBatch_.append(line);
}

void frmHOD::FlushLog() {
    if (logBatch_.empty()) return;
    const QString text = FromCp1252(logBatch_);
    logBatch_.clear();
    // Appended with a cursor of its own, so the view stays where the user has
    // scrolled it.
    QTextCursor end(ui->txtDebug->document());
    end.movePosition(QTextCursor::End);
    end.insertText(text);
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

void frmHOD::ProcessEvents() {
    FlushLog();
    QCoreApplication::processEvents();
}
