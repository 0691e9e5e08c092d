#pragma once

#include <QMainWindow>
#include <QPointer>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "model/HodModel.h"
#include "base/LoadInterfaces.h"
#include "preview/TexturePreview.h"
#include "ui/frmAbout.h"

namespace Ui {
class frmHOD;
}
class QTreeWidgetItem;
namespace tessary::preview {
class ModelPage;
}


// The main window. It holds the option controls, which a load takes when it
// starts, shows what a load reads (LoadSink) and runs the load driver on the
// current HOD file.
class frmHOD : public QMainWindow, public tessary::LoadSink {
    Q_OBJECT

public:
    explicit frmHOD(QWidget* parent = nullptr);
    ~frmHOD() override;

    // False when a preview device could not be created: the program ends.
    bool Started() const { return started_; }

    // What File > Open does once the dialog has given a file: make it the
    // current file and load it.
    void OpenFile(const QString& path);
    // Loads the current file with the options as they are now. A call made
    // while a load runs does nothing.
    void LoadHOD();
    bool IsLoading() const { return loading_; }

    const std::string& HodPath() const { return hodPath_; }
    // What the last load read; the texture preview reads its LMIP table.
    const std::shared_ptr<tessary::HodModel>& Model() const { return model_; }
    QString StatusText() const;
    frmAbout* AboutBox() const { return about_; }

    // The options as the controls hold them now.
    tessary::LoadOptions Options() const;

    // tessary::LoadSink: what a load shows.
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
    void ProcessEvents() override;

public slots:
    void mnuFileOpen_Click();
    void mnuFileExit_Click();
    void mnuHelpAbout_Click();
    void cmdExtract_Click();
    void lstTextures_Click();

private:
    void Form_Load();
    // The preview devices on the two picture areas, and their release.
    bool InitD3D(QWidget* target);
    bool InitD3DMesh(QWidget* target);
    void Cleanup();
    void FailStart(const QString& message);

    void FlushLog();
    void HoldBackLoads(bool hold);

    std::unique_ptr<Ui::frmHOD> ui;
    std::string hodPath_;
    std::shared_ptr<tessary::HodModel> model_;
    QPointer<frmAbout> about_;
    // The objects of the texture and mesh previews.
    tessary::preview::Previews previews_;
    // The model preview of the "Preview" page (owned by the page).
    tessary::preview::ModelPage* modelPage_ = nullptr;
    bool started_ = true;
    bool loading_ = false;

    // Log lines gathered between the driver's event points and added to the
    // text box in one go: adding them one by one would cost time quadratic in
    // the log's length.
    std::string logBatch_;
    size_t logLines_ = 0;

    // The tree's nodes by key.
    std::unordered_map<std::string, QTreeWidgetItem*> treeNodes_;
};
