#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace tessary {

// The search of the log box: a bar under the log with the text to find, the
// next and previous match, the number of matches; the matches in view are
// highlighted and the current one selected. The search ignores case.
class LogFind : public QObject {
    Q_OBJECT

public:
    LogFind(QPlainTextEdit* log, QWidget* bar, QLineEdit* text, QLabel* count);

    // Shows the bar and puts the focus into its text.
    void Open();
    void Close();
    bool IsOpen() const;
    // Selects the next (previous) match after (before) the log's cursor, from
    // the start (end) again past the last (first); false when there is none.
    bool Next();
    bool Previous();
    // The log's text grew (a load added lines), or was emptied.
    void LogChanged();
    void LogCleared();

    int MatchCount();
    // The 1-based number of the selected match, 0 when none is selected.
    int CurrentMatch() const { return current_ + 1; }

private:
    bool Step(bool forward);  // Next() or Previous()
    void Recount();
    void Select(int match);
    void Highlight();
    void ShowCount();

    QPlainTextEdit* log_;
    QWidget* bar_;
    QLineEdit* text_;
    QLabel* count_;
    QString searched_;
    std::vector<int> matches_;  // positions in the log's text
    bool stale_ = true;
    int current_ = -1;
    QTimer recount_;  // the count follows a growing log now and then, not at every line
};

}  // namespace tessary
