#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>

namespace tessary {

// The process's worker threads (one per core, 8 at most), shared by every load: a load
// hands them the parts of its exports that do not depend on one another (a
// texture's PNG image, a block of an OBJ file's lines) as tasks of a group,
// and waits for the group where it needs the results. A thread that waits
// runs its group's tasks that no worker has taken yet, so a group finishes
// even when every worker is busy, and waiting never hangs on tasks queued
// behind other loads'.
//
// The workers and the threads that hold a WorkPlace never run more tasks at
// once than there are cores: with as many files loading as cores (each
// thread of the batch holding a place), the workers wait, and they take up
// the tasks of the files still loading as the others end.
class TaskGroup {
public:
    TaskGroup() = default;
    ~TaskGroup();  // waits for the tasks still queued or running (their errors are dropped)
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    // Queues `task` for a worker (or a waiting thread of this group). An
    // exception it throws is kept for Wait(). `tag` names what the task
    // makes, for WaitUntil().
    void Run(std::function<void()> task, uint64_t tag = 0);

    // Until every task of the group has ended; the first exception a task
    // threw is thrown here (once).
    void Wait();

    // Until `done()` holds, which is asked again whenever a task of the group
    // ends or Notify() is called; meanwhile the group's queued tasks of
    // `tag` (any, for 0) run on this thread, so that a thread waiting for one
    // result does not take up another's work. `done` must not wait for
    // anything but this group's tasks of `tag`.
    void WaitUntil(const std::function<bool()>& done, uint64_t tag = 0);

    // Wakes the threads in WaitUntil() (a task's result made before its end).
    void Notify();

private:
    friend class WorkPoolImpl;
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t unfinished_ = 0;    // queued or running
    uint64_t generation_ = 0;  // counts the tasks ended and the calls of Notify()
    std::exception_ptr error_;
};

// Held by a thread that does work of its own beside the workers' tasks (a
// batch's thread while it loads a file): it counts as one of the cores the
// tasks may use. While such a thread waits for a group, its place is free.
class WorkPlace {
public:
    WorkPlace();
    ~WorkPlace();
    WorkPlace(const WorkPlace&) = delete;
    WorkPlace& operator=(const WorkPlace&) = delete;
};

// The number of cores the tasks use at once: the processors the system
// reports, at least 1.
unsigned WorkPoolSize();

}  // namespace tessary
