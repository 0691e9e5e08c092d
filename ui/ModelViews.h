#pragma once

#include <QModelIndex>
#include <QString>
#include <string>
#include <vector>

#include "edit/ModelEdit.h"
#include "model/Hierarchy.h"
#include "model/HodModel.h"

namespace Ui {
class frmHOD;
}
class QTreeWidgetItem;

// What the window shows of a model in its lists, its tree and the details of
// the tree's node: taken from the model (views/ModelLists.h) once a load has
// ended, and again when an option changes what they show.
class ModelViews {
public:
    explicit ModelViews(Ui::frmHOD& ui) : ui_(ui) {}

    // Empties the lists, the tree, its details and the two count boxes.
    void Clear();
    // The texture and mesh lists (a light file's lights go into the mesh
    // list, their kind under "Type"), with columns wide enough for the names.
    void ShowLists(const tessary::HodModel& model);
    // The tree, or no tree without `shown`: nodes marked expanded where the
    // load marked them.
    void ShowTree(const tessary::HodModel* model, bool shown);
    // The details of the node `item` of the tree shown; none for null.
    void ShowDetails(const tessary::HodModel* model, QTreeWidgetItem* item, const std::string& decimalPoint);
    // Selects the first node, in tree order, called `name`: its whole text, or
    // its name before the kind in brackets; false when there is none.
    bool SelectTreeNode(const QString& name);

    // What the tree's node `item` stands for; null when it stands for nothing.
    const tessary::HierarchyNode* EntryOf(const QTreeWidgetItem* item) const;

    // The edit that `text` typed into the details' value at `index` makes
    // (empty when it changes nothing); throws EditError when it does not fit.
    tessary::ModelEdit EditOfValue(const QModelIndex& index, const QString& text) const;
    // Why `text` does not fit there; empty when it fits.
    QString Refusal(const QModelIndex& index, const QString& text) const;

    // The tree shown again from the model after an edit: the nodes open and
    // the node chosen stay as they were (by their keys; a node whose key
    // changed, as a joint renamed, by its place in the tree).
    void ShowTreeAgain(const tessary::HodModel* model, bool shown);

    // The names F2 edits in place: a texture's in the texture list, a MULT
    // mesh's in the mesh list (the row shows its joint), a joint's in the tree.
    enum class NameList { Textures, Meshes, Tree };
    // The edit that `text` typed as the name at `index` of `list` makes
    // (empty when it changes nothing); throws EditError when it cannot be taken.
    tessary::ModelEdit EditOfName(NameList list, const QModelIndex& index, const QString& text) const;
    QString NameRefusal(NameList list, const QModelIndex& index, const QString& text) const;

    // The dock point (from 0) the details' row `row` belongs to; -1 for a row of none.
    int DockPointOfDetail(const QTreeWidgetItem* row) const;

private:
    Ui::frmHOD& ui_;
    // The model the lists and the tree show.
    const tessary::HodModel* listModel_ = nullptr;
    const tessary::HodModel* treeModel_ = nullptr;
    std::vector<tessary::HierarchyNode> entries_;
    // The details shown: of which model and node, their rows.
    const tessary::HodModel* detailModel_ = nullptr;
    tessary::HierarchyNode detailNode_;
    std::vector<tessary::DetailRow> detailRows_;
    std::string decimalPoint_ = ".";
};
