#pragma once

// The "Preview" page's model preview: the picture laid over the page's
// picture area, the toggles of what it draws (a strip of controls the window
// places), the mesh list's rows that pick a mesh out, and the two count
// boxes, "Polygons" and "Textures", of the level drawn.

#include <QObject>
#include <QString>
#include <filesystem>
#include <memory>

#include "model/HodModel.h"
#include "preview/BackgroundView.h"
#include "preview/ModelView.h"

class QAction;
class QCheckBox;
class QLineEdit;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace tessary::preview {

class ModelPage : public QObject {
    Q_OBJECT

public:
    struct Controls {
        QWidget* page = nullptr;         // Esc on the page shows every mesh again
        QWidget* picture = nullptr;      // the picture area the view covers
        QTreeWidget* meshList = nullptr;  // rows "Name", "LoD", "Type"
        QLineEdit* polygons = nullptr;
        QLineEdit* textures = nullptr;
    };
    explicit ModelPage(const Controls& controls);
    ~ModelPage() override;

    // The strip of toggles, a child of the page, for the window to place:
    // "Textures", "Wireframe", "Cull" (back faces) and the overlays' menu.
    QWidget* ToolBar() const { return bar_; }
    ModelView* View() const { return view_; }

    // After a load: the model at the level `lodText` names, its counts in the
    // boxes. A background is drawn from inside (BackgroundView), with the
    // lights of its `_light` file beside `hodPath` when there is one.
    // After an edit (`keepCamera`), the camera stays where it is.
    void Show(const HodModel& model, const QString& lodText, const std::filesystem::path& hodPath = {},
              bool keepCamera = false);
    BackgroundView* Background() const { return background_; }
    // When a load starts: an empty picture.
    void Clear();

    // The click on a row of the mesh list: picks its mesh out, or, on the
    // row picked out, shows every mesh again.
    void MeshRowClicked(QTreeWidgetItem* row);
    // Every mesh shown again (the window calls it on Esc).
    void ShowAll();

private:
    int PartOfRow(QTreeWidgetItem* row) const;

    Controls controls_;
    ModelView* view_ = nullptr;
    BackgroundView* background_ = nullptr;
    QWidget* bar_ = nullptr;
    int pickedRow_ = -1;
};

}  // namespace tessary::preview
