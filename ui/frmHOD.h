#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/LoadInterfaces.h"
#include "load/LoadHOD.h"
#include "model/HodModel.h"
#include "preview/TexturePreview.h"
#include "ui/frmAbout.h"

namespace Ui {
class frmHOD;
}
namespace tessary {
class LoadWorker;
class LogFind;
}
class QSettings;
class QTreeWidgetItem;
namespace tessary::preview {
class ModelPage;
}

// The main window. It holds the option controls, which a load takes once
// when it starts, runs the load on a thread of its own and shows what the
// load reads (LoadSink, called on the window's thread with what the load
// handed over), and shows the model afterwards: the tree and a node's
// details, the texture preview, what was written.
class frmHOD : public QMainWindow, public tessary::LoadSink {
    Q_OBJECT

public:
    explicit frmHOD(QWidget* parent = nullptr);
    ~frmHOD() override;

    // False when no OpenGL could be had for the previews: the program ends.
    bool Started() const { return started_; }

    // What File > Open does once the dialog has given a file: make it the
    // current file and start loading it.
    void OpenFile(const QString& path);
    // Starts loading the current file with the options as they are now. A
    // call made while a load runs does nothing; the load ends on its own
    // (loadFinished), or on CancelLoad().
    // `exportsOnly`: the exports run over the model read before, when there
    // is one of this file, without reading it again ("Extract").
    void LoadHOD(bool exportsOnly = false);
    bool IsLoading() const { return worker_ != nullptr; }
    // Asks the running load to stop before its next chunk.
    void CancelLoad();
    // Runs the event loop until no load runs; false when `timeoutMs` passed first.
    bool WaitForLoad(int timeoutMs = 60000);

    const std::string& HodPath() const { return hodPath_; }
    // What the last load read; the texture preview, the tree and its details
    // are shown from it.
    const std::shared_ptr<tessary::HodModel>& Model() const { return model_; }
    // How the last load ended; null before one has ended.
    const tessary::LoadOutcome* LastOutcome() const { return lastOutcome_ ? &*lastOutcome_ : nullptr; }
    QString StatusText() const;
    frmAbout* AboutBox() const { return about_; }
    // Selects the first tree node, in tree order, that is called `name`: its
    // whole text, or its name before the kind in brackets ("path19" for
    // "path19 (dock path)"); false when there is none.
    bool SelectTreeNode(const QString& name);

    // The options as the controls hold them now.
    tessary::LoadOptions Options() const;
    // Where a load writes its files: the folder chosen with File > Output
    // Folder, or the HOD file's own folder (empty before a file is open).
    std::filesystem::path OutputFolder() const;
    QStringList RecentFiles() const { return recent_; }

    // tessary::LoadSink: what a load shows, on the window's thread.
    void ResetOutputs() override;
    void ClearLog() override;
    void SetStatusText(std::string_view text) override;
    void ResetProgress() override;
    void LogLine(std::string_view line) override;
    void AddTextureRow(const tessary::TextureRow& row) override;
    void AddMeshRow(const tessary::MeshRow& row) override;
    void AddLightRow(const tessary::LightRow& row) override;
    void AddTreeNode(const tessary::TreeNode& node) override;
    void SetTreeNodeExpanded(std::string_view key) override;
    void RefreshTree() override;
    void SetProgress(int64_t walked, int64_t total) override;
    void ProcessEvents() override;

signals:
    void loadStarted();
    void loadFinished();
    // What is shown from the model was shown again from Model(): after a load
    // ended, and when Show Hierarchy, LoD or Reverse UV changed while no load
    // runs (the options as Options() gives them).
    void modelShown();

public slots:
    void mnuFileOpen_Click();
    void mnuFileExit_Click();
    void mnuHelpAbout_Click();
    void cmdExtract_Click();
    void lstTextures_Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
    // The texture preview's release.
    void Cleanup();
    void FailStart(const QString& message);

    void SetUpMenus();
    void SetUpLayout();
    void RestoreSettings();
    void SaveOptions() const;
    void AddRecent(const QString& path);
    void RemoveRecent(const QString& path);
    void FillRecentMenu();
    void ChooseOutputFolder();
    void OpenOutputFolder();

    // The load on its thread: what it hands over, applied in slices so that
    // the window keeps answering; then its end.
    void Drain();
    void FinishLoad();
    void HoldBackLoads(bool hold);
    bool RefuseOptionText(const tessary::LoadOptions& options);
    void FlushLog(size_t budget = SIZE_MAX);
    void ShowMessage(int kind, const QString& sentence, const QString& report);
    void HideMessage();
    void ShowFileState();
    void UpdateLoDHint();

    // What is shown from the model: the tree and a node's details, and the
    // hook for every view of the model when an option changes.
    void ShowModel();
    void ShowTree();
    void ShowDetails(QTreeWidgetItem* item);
    void ViewOptionChanged(bool tree);
    void ShowTexture();
    void ClearTexture();
    void PicturesResized();
    void GrowLists();

    std::unique_ptr<Ui::frmHOD> ui;
    std::string hodPath_;
    std::shared_ptr<tessary::HodModel> model_;
    std::optional<tessary::LoadOutcome> lastOutcome_;
    QPointer<frmAbout> about_;
    // The objects of the texture and mesh previews.
    tessary::preview::Previews previews_;
    // The model preview of the "Preview" page (owned by the page).
    tessary::preview::ModelPage* modelPage_ = nullptr;
    bool started_ = true;

    // The running load, what it was asked, and the timer that takes what it
    // hands over.
    std::unique_ptr<tessary::LoadWorker> worker_;
    tessary::LoadOptions loadOptions_;
    std::shared_ptr<tessary::HodModel> previousModel_;
    QTimer drainTimer_;

    // Log text handed over and not yet in the text box; it goes in by slices
    // that end after a line break.
    std::string logBatch_;
    size_t logLines_ = 0;

    // The tree's nodes by key, and what each shown node stands for.
    std::unordered_map<std::string, QTreeWidgetItem*> treeNodes_;
    std::vector<tessary::HierarchyNode> treeEntries_;

    // Settings kept between runs.
    std::unique_ptr<QSettings> settings_;
    QStringList recent_;
    QString outputFolder_;  // empty: beside the HOD file
    QString lastFolder_;
    bool settingsRead_ = false;

    // A texture row whose drawing came from a change of the current row; the
    // click that follows on it draws nothing more.
    bool rowJustChanged_ = false;

    std::unique_ptr<tessary::LogFind> find_;
};
