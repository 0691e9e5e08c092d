#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/LoadInterfaces.h"
#include "load/LoadHOD.h"

class QThread;

namespace tessary {

// What a load showed since the window last looked, in the order of its kinds:
// the resets come first in a load, then the log lines.
struct LoadBatch {
    bool resetOutputs = false;
    bool clearLog = false;
    bool resetProgress = false;
    std::optional<std::string> status;
    std::string log;  // the lines, each after a '\n' but the first of the load
    size_t logLines = 0;

    bool Empty() const;
    // Adds `later` after what this batch holds.
    void Append(LoadBatch&& later);
};

// One load on a thread of its own. What the load shows is gathered into a
// batch the window takes from its own thread (Take); the widgets are never
// touched from the load's thread. Destroying the worker cancels the load and
// waits for it to end.
class LoadWorker {
public:
    LoadWorker(LoadRequest request, LoadOptions options);
    ~LoadWorker();
    LoadWorker(const LoadWorker&) = delete;
    LoadWorker& operator=(const LoadWorker&) = delete;

    // Asks the load to stop before its next chunk.
    void Cancel() { cancel_.store(true); }
    bool CancelAsked() const { return cancel_.load(); }

    // What the load showed since the last call.
    LoadBatch Take();
    // Bytes walked and the file's size, as the load last said.
    int64_t Walked() const { return walked_.load(std::memory_order_relaxed); }
    int64_t Total() const { return total_.load(std::memory_order_relaxed); }
    // True once the load has ended and all it showed is in the batch.
    bool Finished() const;
    // The load's outcome, once Finished(); the thread is joined first.
    LoadOutcome TakeOutcome();

    // For tests: called on the load's thread at each progress report, once
    // what the load showed so far is handed over, with the bytes walked and
    // the load's cancel flag. It may hold the load there, e.g. until a cancel
    // is asked, so that a test acts while a load surely runs. Set it before a
    // load starts and clear it after the load has ended.
    static std::function<void(int64_t walked, const std::atomic<bool>& cancel)> progressHook;

private:
    class Sink;
    void Run();

    LoadRequest request_;
    const LoadOptions options_;
    std::atomic<bool> cancel_{false};
    std::atomic<int64_t> walked_{0};
    std::atomic<int64_t> total_{0};

    mutable std::mutex mutex_;
    LoadBatch batch_;           // guarded by mutex_
    bool finished_ = false;     // guarded by mutex_
    LoadOutcome outcome_;       // guarded by mutex_, written once at the end

    std::unique_ptr<QThread> thread_;
};

}  // namespace tessary
