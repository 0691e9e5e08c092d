/*
 * Shows a model as the window's texture and mesh lists, its hierarchy tree and the detail table of
 * one node, and turns text typed into a row back into an edit. Rows that can be edited carry an
 * index in their item data; the edit methods follow it to the model, tree entries or detail rows
 * kept from the last showing. Those must therefore be replaced together with the rows. Edits are
 * returned to the caller or refused with an EditError; the model is not changed here.
 */
#include "ui/ModelViews.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTreeWidgetItemIterator>
#include <unordered_map>

#include "base/HodError.h"
#include "ui/DetailEditor.h"
#include "ui/WindowText.h"
#include "views/DetailEdits.h"
#include "ui_frmHOD.h"
#include "views/ModelLists.h"
#include "views/RecordEdits.h"

void ModelViews::Clear() {
    ui_.txtNoOfPolygons->clear();
    ui_.txtNoOfTextures->clear();
    // Without a model this also drops the tree's entries and empties and hides the detail table.
    ShowTree(nullptr, false);
    ui_.lstTextures->clear();
    ui_.lstMeshes->clear();
    listModel_ = nullptr;
}

void ModelViews::ShowLists(const tessary::HodModel& model) {
    ui_.lstTextures->clear();
    ui_.lstMeshes->clear();
    // EditOfName looks up the rows' indexes in this model. The pointer does not keep the model
    // alive, so the lists must be cleared or filled again before the model goes away.
    listModel_ = &model;
    const std::vector<tessary::TextureRow> textures = tessary::TextureRows(model);
    for (size_t t = 0; t < textures.size(); ++t) {
        const tessary::TextureRow& row = textures[t];
        auto* item = new QTreeWidgetItem(ui_.lstTextures, {FromCp1252(row.name), FromCp1252(row.type),
                                                           FromCp1252(row.format), FromCp1252(row.size)});
        // The texture's name in the file, of which the list shows the end.
        if (t < model.textures.LMIP.size()) {
            // A row beyond the end of LMIP gets neither the flag nor an index, and EditOfName then
            // refuses it.
            item->setFlags(item->flags() | Qt::ItemIsEditable);
            item->setData(0, Qt::UserRole, qulonglong(t));
            item->setData(0, DetailEditor::kEditTextRole, FromCp1252(model.textures.LMIP[t].sName));
            item->setToolTip(0, FromCp1252(model.textures.LMIP[t].sName) + "\nF2 renames it");
        }
    }
    for (const tessary::MeshRow& row : tessary::MeshRows(model)) {
        auto* item = new QTreeWidgetItem(ui_.lstMeshes, {FromCp1252(row.name), FromCp1252(row.lod), FromCp1252(row.type)});
        // A negative mult means that no MULT record stands behind the row, which stays read-only.
        // Otherwise the row stores the record's index in MULT, which need not be its place in the
        // list.
        if (row.mult >= 0) {
            const std::string& name = model.meshes.MULT[size_t(row.mult)].sMULTName;
            item->setFlags(item->flags() | Qt::ItemIsEditable);
            item->setData(0, Qt::UserRole, qulonglong(row.mult));
            item->setData(0, DetailEditor::kEditTextRole, FromCp1252(name));
            item->setToolTip(0, "The mesh " + FromCp1252(name) + " on the joint " + FromCp1252(row.name) +
                                    "\nF2 renames the mesh");
        }
    }
    // Lights get no index, so EditOfName refuses to rename them.
    for (const tessary::LightRow& row : tessary::LightRows(model))
        new QTreeWidgetItem(ui_.lstMeshes, {FromCp1252(row.name), QString(), "Light (" + FromCp1252(row.kind) + ")"});
    ui_.lstTextures->header()->resizeSections(QHeaderView::ResizeToContents);
    ui_.lstMeshes->header()->resizeSections(QHeaderView::ResizeToContents);
}

void ModelViews::ShowTree(const tessary::HodModel* model, bool shown) {
    QTreeWidget* tree = ui_.tvwHOD;
    tree->clear();
    entries_.clear();
    treeModel_ = nullptr;
    // The details describe a node of the entries just dropped, so they go too, even when a new
    // tree follows.
    ShowDetails(nullptr, nullptr, ".");
    if (!model || !shown) return;
    treeModel_ = model;
    entries_ = tessary::HierarchyNodes(*model);
    // Each node under the node of its parent's key; one whose parent is not
    // in the tree at the top level.
    std::unordered_map<std::string, QTreeWidgetItem*> byKey;
    // A parent is found only if it came earlier in entries_: a node listed before its parent lands
    // at the top level and stays there.
    for (size_t i = 0; i < entries_.size(); ++i) {
        const tessary::TreeNode& node = entries_[i].node;
        const auto parent = node.parentKey.empty() ? byKey.end() : byKey.find(node.parentKey);
        QTreeWidgetItem* item = parent != byKey.end() ? new QTreeWidgetItem(parent->second, {FromCp1252(node.text)})
                                                      : new QTreeWidgetItem(tree, {FromCp1252(node.text)});
        // The place in entries_, which EntryOf reads back; it holds until ShowTree fills entries_
        // again.
        item->setData(0, Qt::UserRole, qulonglong(i));
        if (entries_[i].kind == tessary::TreeNodeKind::Joint && entries_[i].index < model->structure.DTRM.HIER.size()) {
            item->setFlags(item->flags() | Qt::ItemIsEditable);
            item->setData(0, DetailEditor::kEditTextRole, FromCp1252(model->structure.DTRM.HIER[entries_[i].index].sName));
        }
        // If a key occurs twice, the later node takes it over, and children listed after that go
        // under the later one.
        byKey[node.key] = item;
    }
    // Marked expanded once every node is in, each on its own node.
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (const tessary::HierarchyNode* entry = EntryOf(*it); entry && entry->expanded) (*it)->setExpanded(true);
}

// Null for no item, an item without an index, or an index beyond the entries. The pointer is good
// only until ShowTree rebuilds entries_.
const tessary::HierarchyNode* ModelViews::EntryOf(const QTreeWidgetItem* item) const {
    const QVariant data = item ? item->data(0, Qt::UserRole) : QVariant();
    if (!data.isValid() || data.toULongLong() >= entries_.size()) return nullptr;
    return &entries_[size_t(data.toULongLong())];
}

void ModelViews::ShowDetails(const tessary::HodModel* model, QTreeWidgetItem* item, const std::string& decimalPoint) {
    QTreeWidget* table = ui_.tblDetails;
    table->clear();
    detailRows_.clear();
    detailModel_ = nullptr;
    const tessary::HierarchyNode* entry = EntryOf(item);
    if (!entry || !model) {
        table->hide();
        return;
    }
    detailModel_ = model;
    // Node and decimal point are kept beside the rows because EditOfValue must read a typed value
    // with the same ones that the rows were made with.
    detailNode_ = *entry;
    decimalPoint_ = decimalPoint;
    detailRows_ = tessary::NodeDetails(*model, *entry, decimalPoint);
    QTreeWidgetItem* group = nullptr;
    for (size_t i = 0; i < detailRows_.size(); ++i) {
        const tessary::DetailRow& r = detailRows_[i];
        const QStringList cells{FromCp1252(r.field), FromCp1252(r.value)};
        // The table has two levels at most: depths 0, 1, 2, 0 give a group with two children, then
        // a new group. A first row deeper than 0 has no group to go under, so it becomes one
        // itself.
        QTreeWidgetItem* row = r.depth > 0 && group ? new QTreeWidgetItem(group, cells) : new QTreeWidgetItem(table, cells);
        if (r.depth == 0 || !group) group = row;
        row->setData(1, Qt::UserRole, qulonglong(i));
        if (!r.edit.empty()) {
            row->setFlags(row->flags() | Qt::ItemIsEditable);
            // An empty editText means that the shown value is also the text to edit; EditOfValue
            // makes the same choice when it looks for a change, and the two must agree.
            row->setData(1, DetailEditor::kEditTextRole, FromCp1252(r.editText.empty() ? r.value : r.editText));
            row->setToolTip(1, "Double-click or press F2 to change it");
        }
    }
    table->expandAll();
    // The sizes are set only when the table comes out of hiding, so a split the user has dragged
    // survives going from node to node.
    if (!table->isVisible()) {
        table->show();
        const int total = ui_.splHierarchy->height();
        // The tree gets 11/20 of the height: of 401 pixels 220, and the table the remaining 181.
        // Subtracting keeps the sum exact where the division rounds down.
        ui_.splHierarchy->setSizes({total * 11 / 20, total - total * 11 / 20});
    }
    // The node stays in view in the smaller tree.
    QTreeWidget* tree = ui_.tvwHOD;
    if (!tree->viewport()->rect().contains(tree->visualItemRect(item)))
        tree->scrollToItem(item, QAbstractItemView::PositionAtCenter);
}

// Takes the first node in tree order whose text is the name alone or the name with a bracketed
// ending: "arm" finds "arm" or "arm (3)", but not "arm2 (3)".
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

tessary::ModelEdit ModelViews::EditOfValue(const QModelIndex& index, const QString& text) const {
    const QVariant row = index.siblingAtColumn(1).data(Qt::UserRole);
    if (!detailModel_ || !row.isValid() || row.toULongLong() >= detailRows_.size())
        throw tessary::EditError("This row cannot be edited.");
    // The file's texts are 8-bit (Windows-1252).
    const std::optional<std::string> bytes = tessary::Utf8ToCp1252(text.toStdString());
    if (!bytes) throw tessary::EditError("The text holds a character that the file's 8-bit texts cannot hold.");
    const tessary::DetailRow& detail = detailRows_[size_t(row.toULongLong())];
    // Compared in the file's bytes with the text that ShowDetails gave for editing; an untouched
    // value gives an empty edit and never reaches EditOfRow.
    const bool unchanged = *bytes == (detail.editText.empty() ? detail.value : detail.editText);
    if (unchanged) return {};
    return tessary::EditOfRow(*detailModel_, detailNode_, detail, *bytes, decimalPoint_);
}

// Builds the edit and throws it away, so the check follows the same rules as the edit itself. An
// empty string means the text is accepted; exceptions other than EditError pass through.
QString ModelViews::Refusal(const QModelIndex& index, const QString& text) const {
    try {
        EditOfValue(index, text);
        return {};
    } catch (const tessary::EditError& e) {
        return FromEditText(e.what());
    }
}

// Rebuilds the tree after an edit and puts back what was open, current and scrolled to. A node is
// recognised by its key first and by its place only when the key is new, so a renamed node at
// place 3 takes the open state of the old place 3.
void ModelViews::ShowTreeAgain(const tessary::HodModel* model, bool shown) {
    QTreeWidget* tree = ui_.tvwHOD;
    auto keyOf = [this](const QTreeWidgetItem* item) {
        const tessary::HierarchyNode* entry = EntryOf(item);
        return entry ? entry->node.key : std::string();
    };
    // Each node's key and place in tree order: an edit that adds or takes out
    // a node moves the places after it, one that renames a node its key.
    std::unordered_map<std::string, bool> openByKey;
    std::vector<bool> openByPlace;
    std::string currentKey;
    int current = -1, place = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it, ++place) {
        if (const std::string key = keyOf(*it); !key.empty()) openByKey[key] = (*it)->isExpanded();
        openByPlace.push_back((*it)->isExpanded());
        if (*it == tree->currentItem()) current = place, currentKey = keyOf(*it);
    }
    const int scrolled = tree->verticalScrollBar()->value();
    // Keeps the tree's own signals from going out while it is emptied and its current item set.
    // ShowTree has emptied the details meanwhile, so the caller has to show them again for the
    // current node.
    const QSignalBlocker quiet(tree);
    ShowTree(model, shown);
    QTreeWidgetItem* chosen = nullptr;
    QTreeWidgetItem* atPlace = nullptr;
    place = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it, ++place) {
        const std::string key = keyOf(*it);
        if (const auto was = key.empty() ? openByKey.end() : openByKey.find(key); was != openByKey.end())
            (*it)->setExpanded(was->second);
        else if (size_t(place) < openByPlace.size())
            (*it)->setExpanded(openByPlace[size_t(place)]);
        if (!currentKey.empty() && key == currentKey) chosen = *it;
        if (place == current) atPlace = *it;
    }
    // If nothing was current before, current is still -1, no place equals it, and nothing gets
    // chosen.
    if (!chosen) chosen = atPlace;
    if (chosen) tree->setCurrentItem(chosen);
    // Done last, since setCurrentItem can scroll the tree to the chosen node.
    tree->verticalScrollBar()->setValue(scrolled);
}

// The index is read from column 0 whichever cell was edited, and looked up in the model that the
// list in question was filled from.
tessary::ModelEdit ModelViews::EditOfName(NameList list, const QModelIndex& index, const QString& text) const {
    const QVariant at = index.siblingAtColumn(0).data(Qt::UserRole);
    const tessary::HodModel* model = list == NameList::Tree ? treeModel_ : listModel_;
    if (!model || !at.isValid()) throw tessary::EditError("This name cannot be changed here.");
    const std::optional<std::string> name = tessary::Utf8ToCp1252(text.toStdString());
    if (!name) throw tessary::EditError("The name holds a character that the file's 8-bit texts cannot hold.");
    const size_t n = size_t(at.toULongLong());
    switch (list) {
        case NameList::Textures: return tessary::RenameTexture(*model, n, *name);
        case NameList::Meshes: return tessary::RenameMesh(*model, n, *name);
        case NameList::Tree: {
            // In the tree n is a place in entries_, not a joint's number; the entry's index gives
            // the joint in HIER.
            if (n >= entries_.size() || entries_[n].kind != tessary::TreeNodeKind::Joint)
                throw tessary::EditError("Only a joint's name is changed in the tree; the others are in the details.");
            return tessary::RenameJoint(*model, entries_[n].index, *name);
        }
    }
    return {};
}

// Tries the rename without applying it, as Refusal does for values; empty means the name is
// accepted.
QString ModelViews::NameRefusal(NameList list, const QModelIndex& index, const QString& text) const {
    try {
        EditOfName(list, index, text);
        return {};
    } catch (const tessary::EditError& e) {
        return FromEditText(e.what());
    }
}

// Gives -1 for no row, or for a row whose index is absent or beyond the current details; otherwise
// the row's edit text decides.
int ModelViews::DockPointOfDetail(const QTreeWidgetItem* row) const {
    const QVariant at = row ? row->data(1, Qt::UserRole) : QVariant();
    if (!at.isValid() || at.toULongLong() >= detailRows_.size()) return -1;
    return tessary::DockPointOfRow(detailRows_[size_t(at.toULongLong())].edit);
}
