#pragma once

#include <QString>
#include <string>
#include <vector>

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

private:
    Ui::frmHOD& ui_;
    std::vector<tessary::HierarchyNode> entries_;
};
