/*
 * Lays two views over one picture area, one for models and one for backgrounds, and shows
 * whichever suits the model it is given while clearing the other. Check boxes and a menu pass
 * their state straight to the model view, which holds the options. Clicks on the mesh list are
 * turned into a part index of the scene on view and picked out there; the row picked last is
 * remembered, so that a second click on it undoes the pick. That row means nothing for another
 * model, so Show and Clear forget it.
 */
#include "preview/ModelPage.h"

#include <QAction>
#include <QCheckBox>
#include <QColor>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QToolButton>
#include <QTreeWidget>

#include "base/Text.h"

namespace tessary::preview {

namespace {

// Brings the model's byte strings to the form of the mesh list's texts, with which PartOfRow
// compares them.
QString FromCp1252(std::string_view bytes) { return QString::fromStdString(Cp1252ToUtf8(bytes)); }

struct OverlayEntry {
    Overlay overlay;
    const char* name;
    const char* caption;
};
// The menu lists them in this order; `name` becomes the action's object name.
constexpr OverlayEntry kOverlayEntries[] = {
    {Overlay::Joints, "actOverlayJoints", "Joints"},
    {Overlay::NavLights, "actOverlayNavLights", "Navigation lights"},
    {Overlay::DockPaths, "actOverlayDockPaths", "Dock paths"},
    {Overlay::MarkersAndBurns, "actOverlayMarkers", "Markers and engine burns"},
    {Overlay::Collision, "actOverlayCollision", "Collision mesh"},
    {Overlay::Glow, "actOverlayGlow", "Glow meshes"},
};

QIcon Swatch(const std::array<float, 3>& c) {
    QPixmap swatch(12, 12);
    swatch.fill(QColor::fromRgbF(c[0], c[1], c[2]));
    return QIcon(swatch);
}

}  // namespace

ModelPage::ModelPage(const Controls& controls) : QObject(controls.page), controls_(controls) {
    view_ = new ModelView(controls.picture);
    view_->show();
    background_ = new BackgroundView(controls.picture);
    background_->hide();

    bar_ = new QWidget(controls.page);
    bar_->setObjectName("frModelView");
    auto* layout = new QHBoxLayout(bar_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto toggle = [&](const char* name, const QString& caption, const QString& tip, ModelView::Option option) {
        auto* box = new QCheckBox(caption, bar_);
        box->setObjectName(name);
        box->setToolTip(tip);
        // Set before the connection is made, so that the first state is read from the view without
        // being sent back to it.
        box->setChecked(view_->OptionOn(option));
        connect(box, &QCheckBox::toggled, view_, [this, option](bool on) { view_->SetOption(option, on); });
        layout->addWidget(box);
    };
    toggle("chkModelTextures", "Textures", "Draw each mesh with its diffuse texture", ModelView::Option::Textures);
    toggle("chkModelWireframe", "Wireframe", "Draw only the triangles' edges", ModelView::Option::Wireframe);
    toggle("chkModelCulling", "Cull", "Back-face culling: leave out the faces seen from behind",
           ModelView::Option::Culling);

    auto* overlays = new QToolButton(bar_);
    overlays->setObjectName("cmdModelOverlays");
    overlays->setText("Show");
    overlays->setToolTip("What is drawn over the meshes, each in its own colour");
    overlays->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(overlays);
    for (const OverlayEntry& entry : kOverlayEntries) {
        // The swatch takes its colour from the table the renderer draws the overlays with, so the
        // menu serves as their legend.
        QAction* action = menu->addAction(Swatch(Palette::kOverlays[static_cast<size_t>(entry.overlay)]), entry.caption);
        action->setObjectName(entry.name);
        action->setCheckable(true);
        const Overlay overlay = entry.overlay;
        connect(action, &QAction::toggled, view_, [this, overlay](bool on) { view_->SetOverlay(overlay, on); });
    }
    overlays->setMenu(menu);
    layout->addWidget(overlays);
    layout->addStretch(1);
    // The page's font, which a window's style sheet does not hand down to
    // controls made after it was set.
    bar_->setFont(controls.page->font());
    // The search goes down through all levels, so the overlays' menu is reached as well.
    for (QWidget* child : bar_->findChildren<QWidget*>()) child->setFont(controls.page->font());

    if (controls.meshList)
        connect(controls.meshList, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* row) { MeshRowClicked(row); });
}

ModelPage::~ModelPage() = default;

void ModelPage::Show(const HodModel& model, const QString& lodText, const std::filesystem::path& hodPath,
                     bool keepCamera) {
    pickedRow_ = -1;
    const bool background = model.kind == HodKind::Background;
    background_->setVisible(background);
    view_->setVisible(!background);
    bar_->setVisible(!background);
    if (background) {
        // Emptied, not only hidden, so that the last model does not stay in it.
        view_->Clear();
        const std::filesystem::path lightsFile = LightsFileOf(hodPath);
        const std::shared_ptr<HodModel> lights = LoadLights(lightsFile);
        background_->ShowBackground(model, ChooseLevel(lodText.toStdString()).level, lights.get(),
                                    QString::fromStdString(lightsFile.filename().string()));
        background_->raise();
        if (controls_.polygons) controls_.polygons->setText(QString::number(background_->Scene().triangles));
        if (controls_.textures) controls_.textures->setText(QString::number(background_->Scene().starTextures.size()));
        return;
    }
    background_->Clear();
    const ModelView::Shown shown = view_->ShowModel(model, lodText, keepCamera);
    if (controls_.polygons) controls_.polygons->setText(QString::number(shown.triangles));
    if (controls_.textures) controls_.textures->setText(QString::number(shown.textures));
}

void ModelPage::Clear() {
    pickedRow_ = -1;
    view_->Clear();
    background_->Clear();
}

void ModelPage::MeshRowClicked(QTreeWidgetItem* row) {
    if (!row || !controls_.meshList) return;
    const int index = controls_.meshList->indexOfTopLevelItem(row);
    // A row that is not at the top level has index -1, the same as no pick, so with nothing picked
    // it also ends in ShowAll.
    if (index == pickedRow_) {
        ShowAll();
        return;
    }
    const int part = PartOfRow(row);
    // A row without a matching part leaves the earlier pick as it is.
    if (part < 0) return;
    pickedRow_ = index;
    view_->Pick(part);
}

void ModelPage::ShowAll() {
    pickedRow_ = -1;
    view_->Pick(-1);
}

// The k-th row of a name, level and type is the k-th part of them: the
// readers add a row for each level of each mesh, in file order.
int ModelPage::PartOfRow(QTreeWidgetItem* row) const {
    bool isLevel = false;
    const int32_t lod = row->text(1).toInt(&isLevel);
    // A level that is no number matches no part.
    if (!isLevel) return -1;
    const int index = controls_.meshList->indexOfTopLevelItem(row);
    // Rows that look alike are told apart by how many of them stand above this one, so the list
    // has to stay in the order of the scene's parts.
    int occurrence = 0;
    for (int i = 0; i < index; ++i) {
        const QTreeWidgetItem* other = controls_.meshList->topLevelItem(i);
        if (other->text(0) == row->text(0) && other->text(1) == row->text(1) && other->text(2) == row->text(2))
            ++occurrence;
    }
    const std::vector<ScenePart>& parts = view_->Scene().parts;
    for (size_t i = 0; i < parts.size(); ++i) {
        const ScenePart& part = parts[i];
        // The count goes down only when the level and both names match, as && stops before it:
        // with two like rows above, the first two matching parts take it from 2 to 0 and the third
        // is returned.
        if (part.lod == lod && FromCp1252(part.kind) == row->text(2) && FromCp1252(part.jointName) == row->text(0) &&
            occurrence-- == 0)
            return static_cast<int>(i);
    }
    return -1;
}

}  // namespace tessary::preview
