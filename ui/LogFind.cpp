/*
 * Searches the log's plain text and keeps the start positions of the matches, in ascending order,
 * as the one list that counting, stepping and highlighting share. The list is rebuilt lazily: a
 * change of the search text, or a short delay after the log grew, marks it stale, and Recount
 * refreshes it when it is next needed. Selecting a match moves the log's own text cursor, so
 * stepping goes on from wherever the user last clicked. Highlights are extra selections over the
 * part in view and leave the document unchanged.
 */
#include "ui/LogFind.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <algorithm>

namespace tessary {

namespace {

QColor MatchColour() { return QColor(255, 236, 140); }
QColor CurrentColour() { return QColor(255, 166, 60); }

}  // namespace

LogFind::LogFind(QPlainTextEdit* log, QWidget* bar, QLineEdit* text, QLabel* count)
    : QObject(log), log_(log), bar_(bar), text_(text), count_(count) {
    // LogChanged starts this only when it is not already running, so a steady stream of lines
    // gives a recount about every 250 ms instead of putting it off until the stream pauses.
    recount_.setSingleShot(true);
    recount_.setInterval(250);
    connect(&recount_, &QTimer::timeout, this, [this] {
        stale_ = true;
        ShowCount();
        Highlight();
    });
    connect(text_, &QLineEdit::textChanged, this, [this] {
        stale_ = true;
        // The index counts in the old match list, so it is dropped before the list is rebuilt.
        current_ = -1;
        // The first match from the top of what is in view.
        const int from = log_->cursorForPosition(QPoint(0, 0)).position();
        Recount();
        // With matches at 10, 50 and 90, a view that starts at 40 picks 50; one that starts at 95
        // finds none further down and goes round to 10.
        const auto it = std::lower_bound(matches_.begin(), matches_.end(), from);
        if (it != matches_.end())
            Select(int(it - matches_.begin()));
        else if (!matches_.empty())
            Select(0);
        ShowCount();
        Highlight();
    });
    connect(text_, &QLineEdit::returnPressed, this, [this] { Next(); });
    // Highlight marks just what is in view, so each scroll has to mark anew.
    connect(log_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { Highlight(); });
    connect(log_->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { Highlight(); });
}

void LogFind::Open() {
    bar_->show();
    text_->setFocus(Qt::ShortcutFocusReason);
    text_->selectAll();
    stale_ = true;
    ShowCount();
    Highlight();
}

void LogFind::Close() {
    bar_->hide();
    log_->setExtraSelections({});
    log_->setFocus(Qt::OtherFocusReason);
}

bool LogFind::IsOpen() const { return bar_->isVisible(); }

void LogFind::LogCleared() {
    stale_ = true;
    // Index and positions belong to text that is gone; kept, they could point past the end of the
    // new text.
    current_ = -1;
    matches_.clear();
    log_->setExtraSelections({});
    if (IsOpen()) ShowCount();
}

void LogFind::LogChanged() {
    // Nothing is searched while no result is shown; the flag alone makes the next Recount read the
    // log again.
    if (!IsOpen() || text_->text().isEmpty()) {
        stale_ = true;
        return;
    }
    if (!recount_.isActive()) recount_.start();
}

void LogFind::Recount() {
    if (!stale_ && searched_ == text_->text()) return;
    searched_ = text_->text();
    matches_.clear();
    stale_ = false;
    if (searched_.isEmpty()) {
        current_ = -1;
        return;
    }
    const QString text = log_->document()->toPlainText();
    // The search resumes behind each match, so matches do not overlap: "aa" in "aaaa" is found at
    // 0 and 2, not at 1.
    for (qsizetype at = text.indexOf(searched_, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(searched_, at + searched_.size(), Qt::CaseInsensitive))
        matches_.push_back(int(at));
    // Text added at the end leaves the earlier matches at their indexes, so the current one is
    // kept unless the list became too short for it.
    if (current_ >= int(matches_.size())) current_ = -1;
}

int LogFind::MatchCount() {
    Recount();
    return int(matches_.size());
}

void LogFind::Select(int match) {
    current_ = match;
    QTextCursor c(log_->document());
    c.setPosition(matches_[size_t(match)]);
    c.setPosition(matches_[size_t(match)] + int(searched_.size()), QTextCursor::KeepAnchor);
    // A match out of view comes to the middle of it.
    const bool inView = log_->viewport()->rect().contains(log_->cursorRect(c));
    // The view was tested before this call because setTextCursor itself scrolls to show the
    // cursor, after which the test would tell nothing.
    log_->setTextCursor(c);
    if (!inView) log_->centerCursor();
}

bool LogFind::Next() { return Step(true); }

bool LogFind::Previous() { return Step(false); }

bool LogFind::Step(bool forward) {
    if (!IsOpen()) Open();
    Recount();
    if (matches_.empty()) {
        ShowCount();
        return false;
    }
    // The first match after the selection's start, or the last before it;
    // round past either end.
    const QTextCursor c = log_->textCursor();
    // With matches at 10, 50 and 90 and the one at 50 selected, forward looks from 51 and takes
    // 90; backward finds 50 itself at index 1 and takes the one before it, 10.
    const int from = c.hasSelection() ? c.selectionStart() + (forward ? 1 : 0) : c.position();
    const auto it = std::lower_bound(matches_.begin(), matches_.end(), from);
    const int at = int(it - matches_.begin()), count = int(matches_.size());
    Select(forward ? (at == count ? 0 : at) : (at == 0 ? count - 1 : at - 1));
    ShowCount();
    Highlight();
    return true;
}

void LogFind::ShowCount() {
    Recount();
    if (text_->text().isEmpty())
        count_->clear();
    else if (matches_.empty())
        count_->setText("no match");
    else if (current_ >= 0)
        count_->setText(QString("%1 of %2").arg(current_ + 1).arg(matches_.size()));
    else
        count_->setText(QString("%1 found").arg(matches_.size()));
}

void LogFind::Highlight() {
    if (!IsOpen() || text_->text().isEmpty()) {
        log_->setExtraSelections({});
        return;
    }
    Recount();
    // Only the matches in view: a log of a large file holds many thousands.
    const int first = log_->cursorForPosition(QPoint(0, 0)).block().position();
    const QTextBlock lastBlock = log_->cursorForPosition(QPoint(0, log_->viewport()->height())).block();
    const int last = lastBlock.position() + lastBlock.length();
    // characterCount includes the closing paragraph separator, so one less is the last position a
    // cursor can take; a match reaching beyond it is not marked.
    const int end = log_->document()->characterCount() - 1;
    QList<QTextEdit::ExtraSelection> selections;
    for (auto it = std::lower_bound(matches_.begin(), matches_.end(), first);
         it != matches_.end() && *it <= last && *it + int(searched_.size()) <= end; ++it) {
        QTextEdit::ExtraSelection s;
        s.cursor = QTextCursor(log_->document());
        s.cursor.setPosition(*it);
        s.cursor.setPosition(*it + int(searched_.size()), QTextCursor::KeepAnchor);
        const bool current = current_ >= 0 && matches_[size_t(current_)] == *it;
        s.format.setBackground(current ? CurrentColour() : MatchColour());
        selections.push_back(s);
    }
    log_->setExtraSelections(selections);
}

}  // namespace tessary
