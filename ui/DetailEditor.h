#pragma once

#include <QStyledItemDelegate>
#include <functional>

// The editor of a value in a node's details, or of a name in a list: a line
// of text that starts from the value as it stands. Each text typed is
// checked as it is typed; one that does not fit its field is refused there,
// with a plain sentence under the line, and is never taken: Enter keeps the
// line open, leaving it forgets the text. A text that fits is handed to
// `take` when the line is left with Enter or Tab, after the editor has
// closed.
class DetailEditor : public QStyledItemDelegate {
    Q_OBJECT

public:
    // Why a text does not fit the row at `index`; empty when it fits.
    using Check = std::function<QString(const QModelIndex& index, const QString& text)>;
    using Take = std::function<void(const QModelIndex& index, const QString& text)>;
    // `column`: the column whose cells are edited (the details' values; a
    // list's names).
    DetailEditor(Check check, Take take, QObject* parent = nullptr, int column = 1);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

    // The role of a value's text that its editor starts from.
    static constexpr int kEditTextRole = Qt::UserRole + 1;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    void Recheck(QWidget* editor) const;

    Check check_;
    Take take_;
    int column_ = 1;
};
