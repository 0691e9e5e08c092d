#include "base/WorkPool.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <thread>
#include <utility>

namespace tessary {

namespace {

// 1 while this thread counts among the cores in use: a worker running a
// task, a thread holding a WorkPlace.
thread_local int tCounted = 0;
thread_local int tPlaces = 0;              // WorkPlaces held, nested ones included
thread_local bool tPlaceCounted = false;  // the outermost one counts (not on a worker)

}  // namespace

// The one pool of the process. It is never destroyed: its workers wait for
// tasks until the process ends (no group leaves a task behind, each waits
// for its own).
class WorkPoolImpl {
public:
    static WorkPoolImpl& Get() {
        static WorkPoolImpl* pool = new WorkPoolImpl;
        return *pool;
    }

    void Push(TaskGroup* group, std::function<void()> task, uint64_t tag) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back({group, tag, std::move(task)});
            // A worker more while the queued tasks outnumber the idle ones, up to the most.
            if (idle_ < queue_.size() && workers_ < kMostWorkers && workers_ < limit_ && !failed_) {
                try {
                    std::thread([this] { Work(); }).detach();
                    ++workers_;
                    ++idle_;
                } catch (...) {
                    failed_ = true;  // these workers; the waiting threads run the rest
                }
            }
        }
        work_.notify_one();
    }

    // Takes the first queued task of `group` and `tag` (any tag for 0, or
    // when there are no workers); false when none is queued.
    bool Take(TaskGroup* group, uint64_t tag, std::function<void()>& task) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (workers_ == 0) tag = 0;  // no one else runs them
        for (auto it = queue_.begin(); it != queue_.end(); ++it)
            if (it->group == group && (tag == 0 || it->tag == tag)) {
                task = std::move(it->task);
                queue_.erase(it);
                return true;
            }
        return false;
    }

    // This thread's place among the cores given up (it waits) or taken again.
    void Leave() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            --busy_;
        }
        work_.notify_one();
    }
    void Enter() {
        std::lock_guard<std::mutex> lock(mutex_);
        ++busy_;
    }

    static void RunTask(TaskGroup* group, std::function<void()>& task) {
        try {
            task();
        } catch (...) {
            std::lock_guard<std::mutex> lock(group->mutex_);
            if (!group->error_) group->error_ = std::current_exception();
        }
        task = nullptr;  // what it holds goes before the group hears of its end
        // Notified under the lock: once a waiter sees the end, nothing here
        // touches the group again.
        std::lock_guard<std::mutex> lock(group->mutex_);
        --group->unfinished_;
        ++group->generation_;
        group->changed_.notify_all();
    }

private:
    struct Item {
        TaskGroup* group;
        uint64_t tag;
        std::function<void()> task;
    };

    WorkPoolImpl() : limit_(WorkPoolSize()) {}

    void Work() {
        tCounted = 1;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            work_.wait(lock, [&] { return !queue_.empty() && busy_ < limit_; });
            Item item = std::move(queue_.front());
            queue_.pop_front();
            ++busy_;
            --idle_;
            lock.unlock();
            RunTask(item.group, item.task);
            lock.lock();
            --busy_;
            ++idle_;
            if (!queue_.empty()) work_.notify_one();
        }
    }

    // At most 8 workers, as many threads as the exports used before the
    // pool: each thread that allocates takes an arena of the C library's
    // allocator, tens of megabytes of address space, which a process under a
    // limit of its address space cannot spare for every core. They start as
    // the tasks come, while the queued ones outnumber the idle workers.
    static constexpr unsigned kMostWorkers = 8;

    const unsigned limit_;
    std::mutex mutex_;
    std::condition_variable work_;
    std::deque<Item> queue_;
    unsigned busy_ = 0;  // tasks running on workers, and places held
    unsigned workers_ = 0;
    unsigned idle_ = 0;  // workers not running a task
    bool failed_ = false;  // a worker could not be started
};

TaskGroup::~TaskGroup() {
    try {
        Wait();
    } catch (...) {
        // dropped: the group's owner did not ask for it
    }
}

void TaskGroup::Run(std::function<void()> task, uint64_t tag) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++unfinished_;
    }
    try {
        WorkPoolImpl::Get().Push(this, std::move(task), tag);
    } catch (...) {
        std::lock_guard<std::mutex> lock(mutex_);
        --unfinished_;
        throw;
    }
}

void TaskGroup::Wait() {
    WaitUntil([this] {
        std::lock_guard<std::mutex> lock(mutex_);
        return unfinished_ == 0;
    });
    std::exception_ptr error;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        error = std::exchange(error_, nullptr);
    }
    if (error) std::rethrow_exception(error);
}

void TaskGroup::WaitUntil(const std::function<bool()>& done, uint64_t tag) {
    WorkPoolImpl& pool = WorkPoolImpl::Get();
    for (;;) {
        uint64_t seen;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            seen = generation_;
        }
        if (done()) return;
        std::function<void()> task;
        if (pool.Take(this, tag, task)) {
            WorkPoolImpl::RunTask(this, task);
            continue;
        }
        // Every task that could make `done` hold is running elsewhere: this
        // thread's core is free for other tasks meanwhile.
        const bool counted = tCounted > 0;
        if (counted) pool.Leave();
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return generation_ != seen; });
        }
        if (counted) pool.Enter();
    }
}

void TaskGroup::Notify() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++generation_;
    changed_.notify_all();
}

WorkPlace::WorkPlace() {
    if (tPlaces++ > 0 || tCounted > 0) return;
    tCounted = 1;
    tPlaceCounted = true;
    WorkPoolImpl::Get().Enter();
}

WorkPlace::~WorkPlace() {
    if (--tPlaces > 0 || !tPlaceCounted) return;
    tPlaceCounted = false;
    tCounted = 0;
    WorkPoolImpl::Get().Leave();
}

unsigned WorkPoolSize() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n;
}

}  // namespace tessary
