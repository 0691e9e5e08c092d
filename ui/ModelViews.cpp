#include "ui/ModelViews.h"

#include <QHeaderView>
#include <QTreeWidgetItemIterator>
#include <unordered_map>

#include "ui/WindowText.h"
#include "ui_frmHOD.h"
#include "views/ModelLists.h"

void ModelViews::Clear() {
    ui_.txtNoOfPolygons->clear();
    ui_.txtNoOfTextures->clear();
    ShowTree(nullptr, false);
    ui_.lstTextures->clear();
    ui_.lstMeshes->clear();
}

void ModelViews::ShowLists(const tessary::HodModel& model) {
    ui_.lstTextures->clear();
    ui_.lstMeshes->clear();
    for (const tessary::TextureRow& row : tessary::TextureRows(model))
        new QTreeWidgetItem(ui_.lstTextures, {FromCp1252(row.name), FromCp1252(row.type), FromCp1252(row.format),
                                              FromCp1252(row.size)});
    for (const tessary::MeshRow& row : tessary::MeshRows(model))
        new QTreeWidgetItem(ui_.lstMeshes, {FromCp1252(row.name), FromCp1252(row.lod), FromCp1252(row.type)});
    for (const tessary::LightRow& row : tessary::LightRows(model))
        new QTreeWidgetItem(ui_.lstMeshes, {FromCp1252(row.name), QString(), "Light (" + FromCp1252(row.kind) + ")"});
    ui_.lstTextures->header()->resizeSections(QHeaderView::ResizeToContents);
    ui_.lstMeshes->header()->resizeSections(QHeaderView::ResizeToContents);
}

void ModelViews::ShowTree(const tessary::HodModel* model, bool shown) {
    QTreeWidget* tree = ui_.tvwHOD;
    tree->clear();
    entries_.clear();
    ShowDetails(nullptr, nullptr, ".");
    if (!model || !shown) return;
    entries_ = tessary::HierarchyNodes(*model);
    // Each node under the node of its parent's key; one whose parent is not
    // in the tree at the top level.
    std::unordered_map<std::string, QTreeWidgetItem*> byKey;
    for (size_t i = 0; i < entries_.size(); ++i) {
        const tessary::TreeNode& node = entries_[i].node;
        const auto parent = node.parentKey.empty() ? byKey.end() : byKey.find(node.parentKey);
        QTreeWidgetItem* item = parent != byKey.end() ? new QTreeWidgetItem(parent->second, {FromCp1252(node.text)})
                                                      : new QTreeWidgetItem(tree, {FromCp1252(node.text)});
        item->setData(0, Qt::UserRole, qulonglong(i));
        byKey[node.key] = item;
    }
    // Marked expanded once every node is in, each on its own node.
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (const tessary::HierarchyNode* entry = EntryOf(*it); entry && entry->expanded) (*it)->setExpanded(true);
}

const tessary::HierarchyNode* ModelViews::EntryOf(const QTreeWidgetItem* item) const {
    const QVariant data = item ? item->data(0, Qt::UserRole) : QVariant();
    if (!data.isValid() || data.toULongLong() >= entries_.size()) return nullptr;
    return &entries_[size_t(data.toULongLong())];
}

void ModelViews::ShowDetails(const tessary::HodModel* model, QTreeWidgetItem* item, const std::string& decimalPoint) {
    QTreeWidget* table = ui_.tblDetails;
    table->clear();
    const tessary::HierarchyNode* entry = EntryOf(item);
    if (!entry || !model) {
        table->hide();
        return;
    }
    QTreeWidgetItem* group = nullptr;
    for (const tessary::DetailRow& r : tessary::NodeDetails(*model, *entry, decimalPoint)) {
        const QStringList cells{FromCp1252(r.field), FromCp1252(r.value)};
        if (r.depth > 0 && group)
            new QTreeWidgetItem(group, cells);
        else
            group = new QTreeWidgetItem(table, cells);
    }
    table->expandAll();
    if (!table->isVisible()) {
        table->show();
        const int total = ui_.splHierarchy->height();
        ui_.splHierarchy->setSizes({total * 11 / 20, total - total * 11 / 20});
    }
    // The node stays in view in the smaller tree.
    QTreeWidget* tree = ui_.tvwHOD;
    if (!tree->viewport()->rect().contains(tree->visualItemRect(item)))
        tree->scrollToItem(item, QAbstractItemView::PositionAtCenter);
}

bool ModelViews::SelectTreeNode(const QString& name) {
    QTreeWidget* tree = ui_.tvwHOD;
    const QString named = name + " (";
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        const QString text = (*it)->text(0);
        if (text == name || (text.startsWith(named) && text.endsWith(')'))) {
            tree->setCurrentItem(*it);
            tree->scrollToItem(*it, QAbstractItemView::PositionAtCenter);
            return true;
        }
    }
    return false;
}
