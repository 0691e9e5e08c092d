#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "load/LoadHOD.h"

namespace Ui {
class frmHOD;
}
namespace tessary {
class LoadWorker;
class LogFind;
}  // namespace tessary

// One load at a time on a thread of its own (LoadWorker), and what it shows
// while it runs: its log lines go into the log box in slices, so that the
// window keeps answering; its progress into the bar; its status text into
// the status bar. When it has ended, `finished` hands over its outcome.
class LoadSession : public QObject {
    Q_OBJECT

public:
    LoadSession(Ui::frmHOD& ui, tessary::LogFind& find);
    ~LoadSession() override;

    void Start(tessary::LoadRequest request, const tessary::LoadOptions& options);
    bool IsLoading() const { return worker_ != nullptr; }
    // Asks the running load to stop before its next chunk.
    void Cancel();
    // Cancels a load that runs and waits for it to end, showing nothing more
    // of it: the files it wrote stay whole.
    void Stop();

    // What the load's sink does on the window's thread.
    void ClearLog();
    void SetStatusText(std::string_view text);
    void ResetProgress();
    void SetProgress(int64_t walked, int64_t total);
    void LogLine(std::string_view line);
    // Puts log text handed over into the log box, up to about `budget` bytes
    // ending after a line break.
    void FlushLog(size_t budget = SIZE_MAX);

signals:
    // A load began and the window should forget what it showed of the last file.
    void outputsReset();
    void finished(tessary::LoadOutcome outcome);

private:
    void Drain();

    Ui::frmHOD& ui_;
    tessary::LogFind& find_;
    std::unique_ptr<tessary::LoadWorker> worker_;
    QTimer drainTimer_;
    // Log text handed over and not yet in the text box; it goes in by slices
    // that end after a line break.
    std::string logBatch_;
    size_t logLines_ = 0;
};
