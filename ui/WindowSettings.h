#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace Ui {
class frmHOD;
}
class QMenu;
class QSettings;
class QWidget;

// The settings the window keeps between runs: the option controls, the
// window's place and size, the recent files, the folder File > Open starts in
// and the output folder.
class WindowSettings {
public:
    WindowSettings();
    ~WindowSettings();

    // The option controls and the window's geometry as they were kept; the
    // controls' signals are held back meanwhile.
    void Restore(Ui::frmHOD& ui, QWidget& window);
    // The option controls as they stand now, and the lists and folders.
    // Nothing is kept before Restore: the controls' first values are not the
    // user's.
    void Save(const Ui::frmHOD& ui) const;
    // The window's geometry, and everything written out.
    void SaveOnClose(const Ui::frmHOD& ui, const QWidget& window);

    // The recent files, newest first, at most eight.
    const QStringList& Recent() const { return recent_; }
    void AddRecent(const QString& path);
    // False when the path was not among them.
    bool RemoveRecent(const QString& path);
    void ClearRecent() { recent_.clear(); }
    // File > Recent Files: one entry per file, which `open` opens; "Clear
    // Recent Files" empties the list and calls `cleared`.
    void FillRecentMenu(QMenu* menu, QWidget* owner, const std::function<void(const QString&)>& open,
                        const std::function<void()>& cleared);

    QString outputFolder;  // empty: beside the HOD file
    QString lastFolder;

private:
    std::unique_ptr<QSettings> settings_;
    QStringList recent_;
    bool read_ = false;
};
