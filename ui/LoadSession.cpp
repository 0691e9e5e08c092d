#include "ui/LoadSession.h"

#include <QElapsedTimer>
#include <QTextCursor>
#include <algorithm>
#include <climits>

#include "ui/LoadWorker.h"
#include "ui/LogFind.h"
#include "ui/WindowText.h"
#include "ui_frmHOD.h"

namespace {

// How often the window takes what the load handed over, and how much log
// text goes into the text box at each turn.
constexpr int kDrainMs = 20;
constexpr size_t kLogSlice = size_t{1} << 15;
constexpr qint64 kLogBudgetMs = 10;

}  // namespace

LoadSession::LoadSession(Ui::frmHOD& ui, tessary::LogFind& find) : ui_(ui), find_(find) {
    drainTimer_.setInterval(kDrainMs);
    connect(&drainTimer_, &QTimer::timeout, this, &LoadSession::Drain);
}

LoadSession::~LoadSession() {
    worker_.reset();  // cancels a load that still runs and waits for it
}

void LoadSession::Start(tessary::LoadRequest request, const tessary::LoadOptions& options) {
    if (worker_) return;
    worker_ = std::make_unique<tessary::LoadWorker>(std::move(request), options);
    drainTimer_.start();
}

void LoadSession::Cancel() {
    if (worker_) worker_->Cancel();
}

void LoadSession::Stop() {
    if (!worker_) return;
    worker_->Cancel();
    worker_.reset();
    drainTimer_.stop();
    logBatch_.clear();
}

void LoadSession::Drain() {
    if (!worker_) {
        drainTimer_.stop();
        return;
    }
    tessary::LoadBatch b = worker_->Take();
    if (b.resetOutputs) emit outputsReset();
    if (b.clearLog) ClearLog();
    if (b.status) SetStatusText(*b.status);
    if (b.resetProgress) ResetProgress();
    if (b.logLines > 0) {
        logBatch_ += b.log;
        logLines_ += b.logLines;
    }
    // Slices until the turn's time is used, so that the window keeps answering.
    QElapsedTimer turn;
    turn.start();
    do FlushLog(kLogSlice);
    while (!logBatch_.empty() && turn.elapsed() < kLogBudgetMs);
    SetProgress(worker_->Walked(), worker_->Total());
    if (!logBatch_.empty() || !worker_->Finished()) return;

    drainTimer_.stop();
    FlushLog();
    tessary::LoadOutcome outcome = worker_->TakeOutcome();
    worker_.reset();
    emit finished(std::move(outcome));
}

void LoadSession::ClearLog() {
    logBatch_.clear();
    logLines_ = 0;
    ui_.txtDebug->clear();
    find_.LogCleared();
}

void LoadSession::SetStatusText(std::string_view text) { ui_.barStatus->showMessage(FromPath(text)); }

void LoadSession::ResetProgress() {
    ui_.prgBar->setUpdatesEnabled(false);
    ui_.prgBar->setRange(0, 1);
    ui_.prgBar->setValue(0);
    ui_.prgBar->setUpdatesEnabled(true);
}

void LoadSession::SetProgress(int64_t walked, int64_t total) {
    if (total <= 0) return;
    // The bar counts bytes, in steps of a kilobyte for files of 2 GB or more.
    const int64_t scale = total > INT_MAX ? 1024 : 1;
    // The bar would paint itself at once as it moves, and with it the whole
    // window: it paints with the next turn of the event loop instead.
    ui_.prgBar->setUpdatesEnabled(false);
    ui_.prgBar->setRange(0, int(total / scale));
    ui_.prgBar->setValue(int(std::min(walked, total) / scale));
    ui_.prgBar->setUpdatesEnabled(true);
}

void LoadSession::LogLine(std::string_view line) {
    if (logLines_++ > 0) logBatch_.push_back('\n');
    logBatch_.append(line);
}

void LoadSession::FlushLog(size_t budget) {
    if (logBatch_.empty()) return;
    // A slice that ends after a line break, so that a line's bytes are shown together.
    size_t take = logBatch_.size();
    if (take > budget) {
        const size_t lastBreak = logBatch_.rfind('\n', budget);
        const size_t nextBreak = lastBreak == std::string::npos ? logBatch_.find('\n', budget) : lastBreak;
        take = nextBreak == std::string::npos ? logBatch_.size() : nextBreak + 1;
    }
    const QString text = LogDisplayText(std::string_view(logBatch_).substr(0, take));
    logBatch_.erase(0, take);
    // Appended with a cursor of its own, so the view stays where the user has
    // scrolled it.
    QTextCursor end(ui_.txtDebug->document());
    end.movePosition(QTextCursor::End);
    end.insertText(text);
    find_.LogChanged();
}
