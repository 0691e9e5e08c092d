#pragma once

#include <atomic>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tessary {

struct LoadContext;

// A part of a load's log made on another thread (an export's files written
// by a worker): its lines, the files it put in place and the steps it leaves
// for the load's thread (a failure's report), kept until the load's thread
// gives them out where the part stands.
class LogPart {
public:
    // The lines and files of `ctx` (a task's context) go into this part.
    void Attach(LoadContext& ctx);
    void Line(std::string_view line);
    // `step` runs on the load's thread after the lines before it.
    void Then(std::function<void()> step);
    // Everything is in (from the part's thread): what follows may go out.
    void End() { ended_.store(true, std::memory_order_release); }
    bool Ended() const { return ended_.load(std::memory_order_acquire); }

private:
    friend class LogOrder;
    struct Entry {
        std::string line;
        std::function<void()> step;  // set: a step, not a line
    };
    bool Empty() const { return entries_.empty() && files_.empty(); }

    std::vector<Entry> entries_;
    std::vector<std::filesystem::path> files_;
    std::atomic<bool> ended_{false};
};

// The log of one load in its order while parts of it are made on other
// threads. Open() places a part where the log stands; what the load's thread
// logs after it (lines, files put in place, steps) is held, and Flush() gives
// out, on the load's thread, every part whose parts before it have ended. So
// the sink and the debug file get the lines, and the load's list the files,
// in the order a load writing everything itself gives them.
class LogOrder {
public:
    // Attaches to the load's context: its lines and files go through here.
    explicit LogOrder(LoadContext& ctx);
    LogOrder(const LogOrder&) = delete;
    LogOrder& operator=(const LogOrder&) = delete;

    // A part for another thread, after everything logged so far.
    std::shared_ptr<LogPart> Open();
    // From the load's thread: false when nothing is held, so the line goes out now.
    bool Hold(std::string_view line);
    // From the load's thread: `step` runs now when nothing is held, else in its place.
    void Then(std::function<void()> step);
    // From the load's thread: gives out the parts that may go.
    void Flush();
    // Drops what is held and leaves the context as it was (once; the context
    // is not touched again); the parts' threads must have ended.
    void Detach();

private:
    LoadContext* ctx_;  // none once detached
    std::vector<std::filesystem::path>* written_;  // the load's list of files
    // Parts in order; the last is the load's thread's own while any is open.
    std::deque<std::shared_ptr<LogPart>> parts_;
    bool givingOut_ = false;  // a part's steps run: their lines go out at once
};

// The log's order for a step of the load's thread: runs `step` now, or holds
// it behind the open parts of the context's log.
void InLogOrder(LoadContext& ctx, std::function<void()> step);
// Gives out what the context's log may give (nothing without one).
void FlushLog(LoadContext& ctx);

}  // namespace tessary
