/*
 * Keeps a load's log in order while worker threads fill parts of it. Open queues a worker's part
 * followed by one for the load's thread, which then collects that thread's lines, steps and files.
 * Flush gives out ended parts from the front and stops at the first that has not ended. With
 * nothing queued, steps run at once.
 */
#include "base/LogOrder.h"

#include "base/DebugLog.h"
#include "base/LoadContext.h"

namespace tessary {

void LogPart::Attach(LoadContext& ctx) {
    ctx.logPart = this;
    ctx.logOrder = nullptr;
    ctx.debugFile = nullptr;
    ctx.written = &files_;
}

void LogPart::Line(std::string_view line) { entries_.push_back({std::string(line), {}}); }

void LogPart::Then(std::function<void()> step) { entries_.push_back({std::string(), std::move(step)}); }

LogOrder::LogOrder(LoadContext& ctx) : ctx_(&ctx), written_(ctx.written) { ctx.logOrder = this; }

std::shared_ptr<LogPart> LogOrder::Open() {
    auto part = std::make_shared<LogPart>();
    auto own = std::make_shared<LogPart>();
    own->End();
    if (!parts_.empty() && parts_.back()->Empty()) {
        // Nothing was logged since the last Open, so the load's thread's part stays last: two
        // calls in a row leave A, B, own.
        parts_.insert(parts_.end() - 1, part);
        return part;
    }
    parts_.push_back(part);
    parts_.push_back(own);
    ctx_->written = &own->files_;
    return part;
}

bool LogOrder::Hold(std::string_view line) {
    if (givingOut_ || parts_.empty()) return false;
    parts_.back()->Line(line);
    return true;
}

void LogOrder::Then(std::function<void()> step) {
    if (givingOut_ || parts_.empty())
        step();
    else
        parts_.back()->Then(std::move(step));
}

void LogOrder::Flush() {
    if (givingOut_ || !ctx_) return;
    while (!parts_.empty() && parts_.front()->Ended()) {
        const std::shared_ptr<LogPart> part = std::move(parts_.front());
        parts_.pop_front();
        // The context's list pointer led into the last part, which is about to be destroyed, so it
        // goes back to the load's list.
        if (parts_.empty()) ctx_->written = written_;
        struct GivingOut {
            bool& on;
            // While this is set, lines and steps bypass the queue and a nested Flush returns; the
            // destructor clears it even when a step throws.
            explicit GivingOut(bool& flag) : on(flag) { on = true; }
            ~GivingOut() { on = false; }
        } givingOut(givingOut_);
        if (written_) written_->insert(written_->end(), part->files_.begin(), part->files_.end());
        for (LogPart::Entry& e : part->entries_) {
            if (e.step)
                e.step();
            else
                GiveLine(*ctx_, e.line);
        }
    }
}

void LogOrder::Detach() {
    parts_.clear();
    if (!ctx_) return;
    ctx_->written = written_;
    if (ctx_->logOrder == this) ctx_->logOrder = nullptr;
    ctx_ = nullptr;
}

void InLogOrder(LoadContext& ctx, std::function<void()> step) {
    if (ctx.logOrder)
        ctx.logOrder->Then(std::move(step));
    else
        step();
}

void FlushLog(LoadContext& ctx) {
    if (ctx.logOrder) ctx.logOrder->Flush();
}

}  // namespace tessary
