#include "ui/LoadWorker.h"

#include <QThread>
#include <exception>

namespace tessary {

bool LoadBatch::Empty() const {
    return !resetOutputs && !clearLog && !resetProgress && !status && logLines == 0;
}

void LoadBatch::Append(LoadBatch&& later) {
    resetOutputs = resetOutputs || later.resetOutputs;
    if (later.clearLog) {
        log.clear();
        logLines = 0;
        clearLog = true;
    }
    resetProgress = resetProgress || later.resetProgress;
    if (later.status) status = std::move(later.status);
    // The lines carry their breaks: every line of a load after its first
    // begins with one.
    log += later.log;
    logLines += later.logLines;
}

// The load's sink, called on the load's thread only: it gathers into a batch
// of its own and hands it over after each chunk (and when its log grows
// large), so that the lock is taken once a chunk, not once a line.
class LoadWorker::Sink : public LoadSink {
public:
    explicit Sink(LoadWorker& worker) : worker_(worker) {}

    void ResetOutputs() override { local_.Append(Reset()); }
    void ClearLog() override {
        LoadBatch b;
        b.clearLog = true;
        local_.Append(std::move(b));
        linesInLoad_ = 0;
    }
    void SetStatusText(std::string_view text) override { local_.status = std::string(text); }
    void ResetProgress() override { local_.resetProgress = true; }
    void LogLine(std::string_view line) override {
        if (linesInLoad_++ > 0) local_.log.push_back('\n');
        local_.log.append(line);
        ++local_.logLines;
        if (local_.log.size() >= kHandOverBytes) HandOver();
    }
    void SetProgress(int64_t walked, int64_t total) override {
        worker_.walked_.store(walked, std::memory_order_relaxed);
        worker_.total_.store(total, std::memory_order_relaxed);
        if (progressHook) {
            HandOver();
            progressHook(walked, worker_.cancel_);
        }
    }
    void ProcessEvents() override { HandOver(); }

    void HandOver() {
        if (local_.Empty()) return;
        std::lock_guard<std::mutex> lock(worker_.mutex_);
        worker_.batch_.Append(std::move(local_));
        local_ = LoadBatch();
    }

private:
    static constexpr size_t kHandOverBytes = size_t{1} << 16;
    static LoadBatch Reset() {
        LoadBatch b;
        b.resetOutputs = true;
        return b;
    }

    LoadWorker& worker_;
    LoadBatch local_;
    size_t linesInLoad_ = 0;
};

std::function<void(int64_t, const std::atomic<bool>&)> LoadWorker::progressHook;

LoadWorker::LoadWorker(LoadRequest request, LoadOptions options)
    : request_(std::move(request)), options_(std::move(options)) {
    request_.cancel = &cancel_;
    thread_.reset(QThread::create([this] { Run(); }));
    thread_->setObjectName("load");
    thread_->start();
}

LoadWorker::~LoadWorker() {
    Cancel();
    if (thread_) thread_->wait();
    // What the load's thread did before it ended comes before what is
    // destroyed here: its last step was under this lock.
    std::lock_guard<std::mutex> lock(mutex_);
}

void LoadWorker::Run() {
    Sink sink(*this);
    LoadOutcome outcome;
    try {
        outcome = LoadHOD(request_, options_, sink);
    } catch (const std::exception& e) {
        // LoadHOD reports its errors in the outcome; this is what is left.
        outcome.end = LoadEnd::Failed;
        outcome.error = std::string("the load stopped: ") + e.what();
    } catch (...) {
        outcome.end = LoadEnd::Failed;
        outcome.error = "the load stopped";
    }
    sink.HandOver();
    std::lock_guard<std::mutex> lock(mutex_);
    outcome_ = std::move(outcome);
    finished_ = true;
}

LoadBatch LoadWorker::Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    LoadBatch taken = std::move(batch_);
    batch_ = LoadBatch();
    return taken;
}

bool LoadWorker::Finished() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return finished_ && batch_.Empty();
}

LoadOutcome LoadWorker::TakeOutcome() {
    thread_->wait();
    std::lock_guard<std::mutex> lock(mutex_);
    return std::move(outcome_);
}

}  // namespace tessary
