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
#include "ui/LoadSession.h"
#include "ui/ModelDocument.h"
#include "ui/ModelViews.h"
#include "ui/WindowSettings.h"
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
class QTreeWidgetItem;
namespace tessary::preview {
class ModelPage;
}

// The main window. It holds the option controls, which a load takes once
// when it starts, runs the load on a thread of its own and shows its log
// while it runs (LoadSession), and shows the model afterwards (ModelViews:
// the lists, the tree and a node's details; the texture preview; the model
// preview), with what was written.
class frmHOD : public QMainWindow {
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
    // is one of this file, without reading it again ("Extract"): the model
    // as it is edited.
    void LoadHOD(bool exportsOnly = false);
    bool IsLoading() const { return session_->IsLoading(); }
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
    QStringList RecentFiles() const { return settings_->Recent(); }
    // The lists, the tree and a node's details.
    ModelViews& Views() { return *views_; }
    // The model as it is edited: its undo stack, its saving.
    ModelDocument& Document() { return *document_; }

    // File > Save: the model written over the open file (kept first as
    // FILE.hod.bak, once a session). File > Save As...: written as another
    // file, which becomes the open one. False when nothing was saved; the
    // status bar and the message strip say why.
    bool SaveFile();
    // File > Import glTF...: the scene read into a model (nothing written),
    // shown as a load of the HOD file it becomes, unsaved, beside the scene
    // under its name; Save asks for the name first. False, with a message
    // listing every problem, when the scene cannot be imported.
    bool ImportGltfFile(const QString& path);
    bool SaveFileAs(const QString& path);
    // Before the model's changes are lost (another file opened, the file read
    // again, the window closed): true when there are none, or the user saved
    // or discarded them; false when the user chose to stay.
    bool MayDiscardChanges();
    // Texture `row` (of the texture list, from 0) replaced from the picture
    // file `path` (PNG, TGA or DDS), its whole mip chain encoded in its own
    // format (or `format`), as one edit; written out as `path` (PNG, or DDS).
    // False when nothing was done; the status bar says why.
    bool ReplaceTexture(int row, const QString& path, const QString& format = {});
    // The texture list's Replace... once the picture file is chosen: asks the
    // format it is encoded in (the texture's own first), then ReplaceTexture.
    // False when the user cancels or nothing was done.
    bool ReplaceTextureAsking(int row, const QString& path);
    bool ExportTexture(int row, const QString& path);
    // The mesh list's Replace...: the level of row `row` (0-based, a MULT
    // mesh's level) replaced by the mesh of the OBJ or glTF file at `path`
    // (.glb, .gltf: its one mesh, or the one the user picks by its name of
    // several), as one edit. False, with the reason in the status bar, when
    // it is not taken.
    bool ReplaceMeshLevel(int row, const QString& path);
    // A command of the tree's and the details' menus on the node chosen in
    // the tree ("Add navigation light", "Remove dock point", ...;
    // views/RecordEdits.h), at the dock path's point `point` (from 0, -1:
    // none), as one edit. False, with the reason in the status bar, when it
    // cannot be done.
    bool RunRecordCommand(const QString& text, int point = -1);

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

    void SetUpCommands();
    void SetUpEditing();
    void SetUpTextureCommands();
    void SetUpMeshCommands();
    void SetUpRecordCommands();
    // The mesh of a glTF file of several that replaces a level, picked by its
    // name in a list; none when the user cancels.
    std::optional<size_t> PickGltfMesh(const std::vector<std::string>& names, const QString& file);
    // "Extract" runs the exports over the model shown, not reading the file again.
    bool ExportsFromModel() const;
    void ShowSaveState();
    // After an edit, an undo or a redo: every view of the model follows.
    void ShowEditedModel();
    void SetUpMenus();
    void SaveOptions() const;
    void AddRecent(const QString& path);
    void RemoveRecent(const QString& path);
    void FillRecentMenu();
    void ChooseOutputFolder();
    void OpenOutputFolder();

    // The load's end: what it read shown, the status and the message.
    void FinishLoad(tessary::LoadOutcome outcome);
    void ResetOutputs();
    void HoldBackLoads(bool hold);
    bool RefuseOptionText(const tessary::LoadOptions& options);
    void ShowFileState();
    void UpdateLoDHint();

    // What is shown from the model, and the hook for every view of the model
    // when an option changes.
    void ShowModel();
    void ShowDetails(QTreeWidgetItem* item);
    void ViewOptionChanged(bool tree);
    void ShowTexture();
    void ClearTexture();
    void PicturesResized();

    std::unique_ptr<Ui::frmHOD> ui;
    std::string hodPath_;
    std::shared_ptr<tessary::HodModel> model_;
    std::optional<tessary::LoadOutcome> lastOutcome_;
    // The model shown is an import not yet saved: its log lines, shown after the load's.
    bool imported_ = false;
    std::vector<std::string> importLog_;
    QPointer<frmAbout> about_;
    // The objects of the texture and mesh previews.
    tessary::preview::Previews previews_;
    // The model preview of the "Preview" page (owned by the page).
    tessary::preview::ModelPage* modelPage_ = nullptr;
    bool started_ = true;

    // What the running load was asked.
    tessary::LoadOptions loadOptions_;

    // Settings kept between runs.
    std::unique_ptr<WindowSettings> settings_;

    // A texture row whose drawing came from a change of the current row; the
    // click that follows on it draws nothing more.
    bool rowJustChanged_ = false;

    std::unique_ptr<tessary::LogFind> find_;
    std::unique_ptr<ModelViews> views_;
    std::unique_ptr<LoadSession> session_;
    std::unique_ptr<ModelDocument> document_;
};
