// The process's worker pool (base/WorkPool.h): what its users lean on when
// a task fails and when every core is taken.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/WorkPool.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tessary {
namespace {

TEST(WorkPool, ATaskThatFailsIsReportedOnceAndTheOthersAllRun) {
    std::atomic<int> ran{0};
    TaskGroup tasks;
    for (int i = 0; i < 64; ++i)
        tasks.Run([&, i] {
            if (i == 17) throw std::runtime_error("task 17 failed");
            ++ran;
        });
    try {
        tasks.Wait();
        ADD_FAILURE() << "the failure did not come out of Wait()";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "task 17 failed");
    }
    EXPECT_EQ(ran.load(), 63);
    EXPECT_NO_THROW(tasks.Wait());  // reported once
}

// Every core's place held (as a batch of as many files as cores holds them):
// the workers take nothing, and a group's tasks run on the thread that waits
// for them, without hanging and without a thread beyond the cores.
TEST(WorkPool, WithEveryPlaceHeldTheWaitingThreadRunsItsTasks) {
    const unsigned cores = WorkPoolSize();
    std::mutex mutex;
    std::condition_variable changed;
    unsigned holding = 0;
    bool release = false;
    std::vector<std::thread> holders;
    for (unsigned i = 0; i + 1 < cores; ++i)
        holders.emplace_back([&] {
            const WorkPlace place;
            std::unique_lock<std::mutex> lock(mutex);
            ++holding;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
        });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return holding + 1 == cores; });
    }
    std::set<std::thread::id> ranOn;
    {
        const WorkPlace place;
        TaskGroup tasks;
        for (int i = 0; i < 20; ++i)
            tasks.Run([&] {
                std::lock_guard<std::mutex> lock(mutex);
                ranOn.insert(std::this_thread::get_id());
            });
        tasks.Wait();
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    changed.notify_all();
    for (std::thread& t : holders) t.join();
    EXPECT_EQ(ranOn, std::set<std::thread::id>{std::this_thread::get_id()});
}

// A waiting thread that frees its place lets a worker run the task it waits
// for, also when that task is tagged for another result than it helps with.
TEST(WorkPool, AWaitForOneTagEndsWhenAWorkerRunsAnotherTagsTask) {
    TaskGroup tasks;
    std::atomic<bool> made{false};
    tasks.Run([&] { made = true; }, 2);
    const WorkPlace place;
    tasks.WaitUntil([&] { return made.load(); }, 1);
    EXPECT_TRUE(made.load());
    tasks.Wait();
}

#ifndef _WIN32
// A child that fork() makes after the parent's workers started (the tests
// that load a file in a child process): its tasks run on workers of its own
// and end, several times over, without waiting on the parent's workers.
TEST(WorkPool, AForkedChildRunsItsTasks) {
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "ThreadSanitizer starts no thread in a child of a process with threads";
#endif
    {
        // One worker, waiting for tasks when the process forks: the child
        // starts others beside the one it does not have.
        TaskGroup started;
        started.Run([] {});
        started.Wait();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (int child = 0; child < 4; ++child) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::alarm(5);  // a hang ends the child by its signal
            std::atomic<int> ran{0};
            for (int round = 0; round < 20; ++round) {
                TaskGroup tasks;
                for (int i = 0; i < 16; ++i) tasks.Run([&] { ++ran; });
                tasks.Wait();
            }
            ::_exit(ran.load() == 320 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << (WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status)) : "exit status");
    }
}
#endif

}  // namespace
}  // namespace tessary
