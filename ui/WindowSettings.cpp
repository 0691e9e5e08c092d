/*
 * Moves the window's state between its controls and a QSettings store, and keeps the list of
 * recent files. Restore comes first: it fills the controls, recent_ and the two folder strings,
 * then sets read_, without which Save returns at once. AddRecent and RemoveRecent change recent_
 * in memory only, so a change reaches the store with the next Save. SaveOnClose adds the geometry
 * and forces the write. FillRecentMenu builds its entries from recent_ as it stands at the call,
 * so it has to run again after the list changes.
 */
#include "ui/WindowSettings.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>
#include <algorithm>

#include "ui_frmHOD.h"

namespace {

// Restore and AddRecent both cut the list to this length; up to nine, each menu entry still has a
// single digit as its shortcut key.
constexpr int kRecentFiles = 8;

namespace key {
// Restore and Save share these names. Changing one leaves the value stored under the old name
// unread, and the control starts from its default.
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

// A QSettings made without arguments takes its place from the application's organization and name,
// so those must be set before this object is constructed.
WindowSettings::WindowSettings() : settings_(std::make_unique<QSettings>()) {}

// Defined here, where QSettings is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
WindowSettings::~WindowSettings() = default;

void WindowSettings::Restore(Ui::frmHOD& ui, QWidget& window) {
    QSettings& s = *settings_;
    // The blockers last until the function returns, so slots connected to these controls do not
    // run on half-restored options. A new option control needs its own entry here.
    const QSignalBlocker blocks[] = {QSignalBlocker(ui.chkExtractObjects), QSignalBlocker(ui.chkExtractTextures),
                                     QSignalBlocker(ui.chkShowHierarchy),  QSignalBlocker(ui.chkReverseUV),
                                     QSignalBlocker(ui.txtLoD),            QSignalBlocker(ui.txtStartWith),
                                     QSignalBlocker(ui.mnuOptionsDebugToFile), QSignalBlocker(ui.chkSaveTexture),
                                     QSignalBlocker(ui.cbxTextureFormat),  QSignalBlocker(ui.chkExtractGltf),
                                     QSignalBlocker(ui.cbxTextureFiles)};
    ui.chkExtractObjects->setChecked(s.value(key::kExtractObjects, false).toBool());
    ui.chkExtractTextures->setChecked(s.value(key::kExtractTextures, false).toBool());
    ui.chkExtractGltf->setChecked(s.value(key::kExtractGltf, false).toBool());
    // A stored number outside the list is pulled to its nearest end, so 7 selects entry 2 and -1
    // entry 0; text that is no number reads as 0.
    ui.cbxTextureFiles->setCurrentIndex(std::clamp(s.value(key::kTextureFiles, 0).toInt(), 0, 2));
    ui.chkShowHierarchy->setChecked(s.value(key::kShowHierarchy, false).toBool());
    ui.chkReverseUV->setChecked(s.value(key::kReverseUV, false).toBool());
    // The default is the text the form already holds, so a first run leaves the box as it was
    // designed.
    ui.txtLoD->setText(s.value(key::kLoD, ui.txtLoD->text()).toString());
    ui.txtStartWith->setText(s.value(key::kStartWith, ui.txtStartWith->text()).toString());
    ui.mnuOptionsDebugToFile->setChecked(s.value(key::kDebugToFile, false).toBool());
    ui.chkSaveTexture->setChecked(s.value(key::kSaveTexture, false).toBool());
    ui.cbxTextureFormat->setCurrentIndex(std::clamp(s.value(key::kSaveFormat, 0).toInt(), 0, 1));
    recent_ = s.value(key::kRecent).toStringList().mid(0, kRecentFiles);
    lastFolder = s.value(key::kLastFolder).toString();
    outputFolder = s.value(key::kOutputFolder).toString();
    // This check mark is not stored but derived from outputFolder, so it has to follow the line
    // that reads the folder.
    ui.mnuFileOutputBesideHod->setChecked(outputFolder.isEmpty());
    if (s.contains(key::kGeometry)) window.restoreGeometry(s.value(key::kGeometry).toByteArray());
    read_ = true;
}

void WindowSettings::Save(const Ui::frmHOD& ui) const {
    if (!read_) return;
    // Kept in the settings object; it writes them out later, off the path of a load.
    QSettings& s = *settings_;
    s.setValue(key::kExtractObjects, ui.chkExtractObjects->isChecked());
    s.setValue(key::kExtractTextures, ui.chkExtractTextures->isChecked());
    s.setValue(key::kExtractGltf, ui.chkExtractGltf->isChecked());
    s.setValue(key::kTextureFiles, ui.cbxTextureFiles->currentIndex());
    s.setValue(key::kShowHierarchy, ui.chkShowHierarchy->isChecked());
    s.setValue(key::kReverseUV, ui.chkReverseUV->isChecked());
    s.setValue(key::kLoD, ui.txtLoD->text());
    s.setValue(key::kStartWith, ui.txtStartWith->text());
    s.setValue(key::kDebugToFile, ui.mnuOptionsDebugToFile->isChecked());
    s.setValue(key::kSaveTexture, ui.chkSaveTexture->isChecked());
    s.setValue(key::kSaveFormat, ui.cbxTextureFormat->currentIndex());
    s.setValue(key::kRecent, recent_);
    s.setValue(key::kLastFolder, lastFolder);
    s.setValue(key::kOutputFolder, outputFolder);
}

void WindowSettings::SaveOnClose(const Ui::frmHOD& ui, const QWidget& window) {
    // Written directly, not through Save, so the geometry is kept even when Restore has not run.
    settings_->setValue(key::kGeometry, window.saveGeometry());
    Save(ui);
    settings_->sync();
}

void WindowSettings::AddRecent(const QString& path) {
    // Entries are compared as absolute paths, so a file named once relatively and once in full
    // gets one entry. Removing before prepending moves a known file to the front: A, B, C becomes
    // C, A, B when C is opened again.
    const QString full = QFileInfo(path).absoluteFilePath();
    recent_.removeAll(full);
    recent_.prepend(full);
    while (recent_.size() > kRecentFiles) recent_.removeLast();
}

bool WindowSettings::RemoveRecent(const QString& path) {
    return recent_.removeAll(QFileInfo(path).absoluteFilePath()) != 0;
}

void WindowSettings::FillRecentMenu(QMenu* menu, QWidget* owner, const std::function<void(const QString&)>& open,
                                    const std::function<void()>& cleared) {
    // Clearing also deletes the actions the menu owns, and their connections with them, so
    // refilling does not pile up entries.
    menu->clear();
    for (int i = 0; i < recent_.size(); ++i) {
        const QString path = recent_[i];
        QAction* entry = menu->addAction(QString("&%1 %2").arg(i + 1).arg(QFileInfo(path).fileName()));
        entry->setData(path);
        entry->setToolTip(QDir::toNativeSeparators(path));
        entry->setStatusTip(QDir::toNativeSeparators(path));
        // The lambda holds its own copies of `open` and `path`, so it stays valid after this call
        // returns and when `open` changes recent_. With `owner` as context, the connection ends
        // when that object is destroyed.
        QObject::connect(entry, &QAction::triggered, owner, [open, path] { open(path); });
    }
    if (recent_.isEmpty()) {
        menu->addAction("(none)")->setEnabled(false);
        return;
    }
    menu->addSeparator();
    // This lambda captures `this`, so the settings object must live as long as the menu entry can
    // be triggered. The list is already empty when `cleared` runs.
    QObject::connect(menu->addAction("&Clear Recent Files"), &QAction::triggered, owner, [this, cleared] {
        recent_.clear();
        cleared();
    });
}
