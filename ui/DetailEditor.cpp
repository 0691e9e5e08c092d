/*
 * Edits one column of an item view in a line of text that is checked as it changes. createEditor
 * ties a line to its refusal note and its row, and Recheck stores the verdict on the line itself
 * as the "refusal" property. setModelData and eventFilter read that property to decide whether the
 * text may be taken, so the const delegate keeps no state per editor. Nothing is written to the
 * model here: a text that fits goes to the take callback.
 */
#include "ui/DetailEditor.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolTip>

namespace {

// The sentence of a refused text stands under its line, in the table.
QLabel* NoteOf(QWidget* editor) { return editor->property("refusalNote").value<QLabel*>(); }

}  // namespace

DetailEditor::DetailEditor(Check check, Take take, QObject* parent, int column)
    : QStyledItemDelegate(parent), check_(std::move(check)), take_(std::move(take)), column_(column) {}

QWidget* DetailEditor::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
    // Values are edited, never the fields' names.
    if (index.column() != column_) return nullptr;
    auto* line = new QLineEdit(parent);
    line->setObjectName("txtDetailValue");
    line->setFrame(false);
    // The sentence stands over the rows under the line; it goes with the line.
    auto* note = new QLabel(parent);
    note->setObjectName("lblRefusal");
    connect(line, &QObject::destroyed, note, &QObject::deleteLater);
    line->setProperty("refusalNote", QVariant::fromValue(note));
    note->setWordWrap(true);
    note->setMargin(4);
    note->setStyleSheet("QLabel { background: #fde4e2; border: 1px solid #c0392b; color: black; }");
    note->hide();
    // A persistent index follows its row when rows move. It is set before any text is, because
    // Recheck reads it.
    line->setProperty("detailRow", QVariant::fromValue(QPersistentModelIndex(index)));
    connect(line, &QLineEdit::textChanged, this, [this, line] { Recheck(line); });
    line->installEventFilter(const_cast<DetailEditor*>(this));
    return line;
}

void DetailEditor::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line) return;
    const QVariant start = index.data(kEditTextRole);
    // Setting the text fires textChanged and so Recheck, except when the start text is empty like
    // the new line: then "refusal" stays unset, which counts as fitting.
    line->setText(start.isValid() ? start.toString() : index.data(Qt::DisplayRole).toString());
    line->selectAll();
}

void DetailEditor::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const {
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line || !line->property("refusal").toString().isEmpty()) return;
    // Taken once the editor has closed: the edit shows the details again.
    const QPersistentModelIndex row(index);
    const QString text = line->text();
    // If the row is removed before the timer fires, the persistent index turns invalid and the
    // text is dropped; the same happens if the delegate is destroyed.
    QTimer::singleShot(0, this, [this, row, text] {
        if (row.isValid()) take_(row, text);
    });
}

void DetailEditor::Recheck(QWidget* editor) const {
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line) return;
    const QModelIndex index = line->property("detailRow").value<QPersistentModelIndex>();
    const QString why = check_(index, line->text());
    line->setProperty("refusal", why);
    line->setStyleSheet(why.isEmpty() ? QString() : QString("QLineEdit { background: #fde4e2; }"));
    QLabel* note = NoteOf(line);
    if (!note) return;
    if (why.isEmpty()) {
        note->hide();
        return;
    }
    note->setText(why);
    QWidget* area = note->parentWidget();
    const int left = std::max(0, std::min(line->x(), area->width() - 200));
    // The width comes first because the height of wrapped text depends on it. In an area 500 wide,
    // a line at x = 400 gets a note at 300, 196 wide.
    note->setFixedWidth(std::max(120, area->width() - left - 4));
    note->adjustSize();
    // Under the line, or over it where the rows end too soon for it.
    const int below = line->geometry().bottom() + 1;
    const int above = line->geometry().top() - note->height() - 1;
    note->move(left, below + note->height() > area->height() && above >= 0 ? above : below);
    note->raise();
    note->show();
}

bool DetailEditor::eventFilter(QObject* object, QEvent* event) {
    auto* line = qobject_cast<QLineEdit*>(object);
    if (line) {
        const bool refused = !line->property("refusal").toString().isEmpty();
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // A refused text is not taken: the line stays open to be put right.
            if (refused && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab ||
                            key == Qt::Key_Backtab))
                return true;
        } else if (event->type() == QEvent::FocusOut && refused) {
            // The event stops here, as the base class would commit the text on losing focus.
            if (QLabel* note = NoteOf(line)) note->hide();
            emit closeEditor(line, QAbstractItemDelegate::RevertModelCache);
            return true;
        } else if (event->type() == QEvent::Hide) {
            if (QLabel* note = NoteOf(line)) note->hide();
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}
